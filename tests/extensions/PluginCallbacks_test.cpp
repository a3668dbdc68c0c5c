// The host record and its callbacks, driven from inside real modules (the probes hand
// the record to the test) in the real editor: what each callback answers and changes,
// its refusals, and that whatever a run writes is what its one undo step gives back.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <stdexcept>

#include "document/LayerOps.h"
#include "document/Undo.h"
#include "extensions/PluginTestSupport.h"
#include "views/SelectionControl.h"

using namespace qm;
using namespace qm::test;

namespace {

// A bitmap of the plug-in's own memory.
struct PluginBitmap {
  // Holds width × height × 3 bytes plus one extra byte. Comparisons such as the one in the display
  // test drop that last byte. Negative sizes count as 0.
  std::vector<uint8_t> Pixels;
  QxlBitmap B{};
  PluginBitmap(int w, int h, uint8_t fill = 0) : Pixels(size_t(std::max(w, 0)) * std::max(h, 0) * 3 + 1, fill) {
    B.Size = sizeof B;
    B.Width = w;
    B.Height = h;
    // The rows are packed with no padding, so At() can compute any pixel's address.
    B.Stride = w * 3;
    B.Bits = Pixels.data();
  }
  // Overloaded so that &b hands the callbacks the QxlBitmap record instead of the wrapper's
  // address.
  QxlBitmap* operator&() { return &B; }
  // Points at the first of the pixel's three bytes. Later tests read it as blue.
  uint8_t* At(int x, int y) { return Pixels.data() + size_t(y) * B.Stride + size_t(x) * 3; }
};

// Runs a plug-in from its menu item with the body as its Execute; false when it did
// not run.
bool Drive(PluginEditor& e, const std::string& command, std::function<int32_t(QxlPluginHost*)> body) {
  bool ran = false;
  // The lambda holds ran and body by reference, so it is valid only while Drive is running.
  Probe().Execute = [&](QxlPluginHost* host, const std::string&) {
    ran = true;
    return body(host);
  };
  QAction* item = e.Item(command);
  EXPECT_TRUE(item) << command;
  if (item) item->trigger();
  // Reset before returning, so no later run can reach this function's dead locals.
  Probe().Execute = {};
  return ran;
}

constexpr const char* kProbe = "Sonder l'image";
constexpr const char* kTool = "Sonder sans image";

}  // namespace

TEST(PluginCallbacks, TheRecordCarriesTheDocumentTheLevelAndTheLanguage) {
  PluginEditor e;
  e.Install({"probe", "level1", "nolevel", "tool", "fulltexts"});
  TMainForm& form = e.Start();
  // Without a document: a tool runs; nothing of an image.
  ASSERT_TRUE(Drive(e, kTool, [&](QxlPluginHost* h) {
    // Without a document the flags are 0 and the counts and queries give their empty answers: −1
    // colours, 0 resolution, no transparent colour.
    EXPECT_EQ(h->ImageOpen, 0);
    EXPECT_EQ(h->Image.Width, 0);
    EXPECT_EQ(h->DocumentCount, 0);
    EXPECT_EQ(h->GetColorCount(h), -1);
    EXPECT_EQ(h->GetResolution(h), 0);
    EXPECT_EQ(h->GetImageKind(h), 0);
    EXPECT_EQ(h->GetTransparentColor(h), QXL_NO_COLOR);
    PluginBitmap b(4, 4);
    EXPECT_EQ(h->GetWorkArea(h, &b), QXL_REFUSED);
    EXPECT_EQ(h->SetImageFileName(h, "x.bmp"), QXL_REFUSED);
    return 0;
  }));

  TNewImgForm& doc = e.OpenPicture(Photo(200, 150));
  doc.Selection().SetShape(ssRect);
  doc.Selection().SetSelectionRect(TRect{20, 10, 120, 90});
  doc.Selection().Show();
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // The record states its own size and the API version, so a module can tell which fields it may
    // read.
    EXPECT_EQ(h->Size, sizeof(QxlPluginHost));
    EXPECT_EQ(h->Version, uint32_t(QXL_PLUGIN_API_VERSION));
    EXPECT_EQ(h->Level, 4);
    // True flags are −1 and false ones 0.
    EXPECT_EQ(h->ImageOpen, -1);
    EXPECT_EQ(h->SelectionActive, -1);
    // WorkRect is the selection as left, top, right, bottom; ImageRect is the whole 200x150
    // picture.
    EXPECT_EQ(std::vector<int32_t>(h->WorkRect, h->WorkRect + 4), (std::vector<int32_t>{20, 10, 120, 90}));
    EXPECT_EQ(std::vector<int32_t>(h->ImageRect, h->ImageRect + 4), (std::vector<int32_t>{0, 0, 200, 150}));
    EXPECT_EQ(h->MainWidget, static_cast<void*>(&form));
    // The language of the translation the tests install, by code and by name.
    EXPECT_STREQ(h->LanguageCode, "FR");
    EXPECT_STREQ(h->LanguageName, "Français");
    EXPECT_EQ(h->DocumentCount, 1);
    EXPECT_TRUE(h->ShowPluginWindow && h->GetWorkAreaMask && h->GetLayerPosition);
    return 0;
  }));
  // A plug-in of level 1, or without the entry that says, sees nothing above level 1.
  ASSERT_TRUE(Drive(e, "Test", [&](QxlPluginHost* h) {
    EXPECT_EQ(h->Level, 1);
    EXPECT_TRUE(h->ShowBusy && h->EnumImages);
    for (const void* above : {(const void*)h->ShowPluginWindow, (const void*)h->GetBitmapScanLine,
                              (const void*)h->GetWorkAreaMask, (const void*)h->GetSelectionPoints,
                              (const void*)h->GetLayerRect, (const void*)h->GetLayerPosition})
      EXPECT_EQ(above, nullptr);
    return 0;
  }));
  // Every one of the five modules loads, the ones of level 1 included.
  EXPECT_EQ(e.Host->Plugins().size(), 5u);

  // Texts that fill their fields are read within them, never half a character.
  for (const TPluginEntry& p : e.Host->Plugins())
    if (p.NameText == "Textes pleins|Test") {
      std::string x64;
      for (int i = 0; i < 8; ++i) x64 += "abcdefgh";
      // 8 × "abcdefgh" gives 64 characters, filling the version field. The author and comment
      // lengths show the other texts also stay within their fields.
      EXPECT_EQ(p.VersionText, x64);
      EXPECT_EQ(p.Author.size(), 63u);
      EXPECT_EQ(p.Comment.size(), 256u);
    }
}

TEST(PluginCallbacks, TextsFitTheirBuffersAndPointsTheirArray) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(80, 60));
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // At most size - 1 bytes and the terminator: the byte after the buffer stays.
    char buffer[9];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(h->SetImageFileName(h, "ab/é-long.bmp"), QXL_DONE);
    // Size 8 leaves room for 7 bytes and the terminator: a, b, /, the two bytes of é, "-" and "l"
    // make "ab/é-l".
    EXPECT_EQ(h->GetImageFileName(h, buffer, 8), buffer);
    EXPECT_STREQ(buffer, "ab/é-l");
    EXPECT_EQ(buffer[8], '#');
    // With size 5 only 4 bytes fit. The fourth would be the first half of é, so the copy stops
    // after "ab/".
    EXPECT_EQ(h->GetImageFileName(h, buffer, 5), buffer);  // "é" would be cut in two
    EXPECT_STREQ(buffer, "ab/");
    EXPECT_EQ(h->GetImageFileName(h, buffer, 1), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(h->GetImageFileName(h, nullptr, 8), nullptr);
    // An empty name is refused, so the document keeps the name set above.
    EXPECT_EQ(h->SetImageFileName(h, ""), QXL_REFUSED);
    char folder[4096];
    EXPECT_EQ(std::string(h->GetPluginFolder(h, folder, sizeof folder)), e.Folder + "/");
    EXPECT_EQ(std::string(h->GetSettingsFileName(h, folder, sizeof folder)), e.SettingsFile());
    // Each folder the host hands out ends in '/', so a module can append a file name directly.
    for (auto get : {h->GetProgramFolder, h->GetOpenFolder, h->GetPluginFolder})
      EXPECT_EQ(std::string(get(h, folder, sizeof folder)).back(), '/');
    return 0;
  }));
  // The name set during the run stays on the document afterwards.
  EXPECT_EQ(doc.FileName(), "ab/é-long.bmp");

  // The points of a polygon: as many as the array holds, the count answered.
  TSelectionControl& sel = doc.Selection();
  sel.Shape.Clear();
  sel.Shape.Points = {{0, 0}, {30, 0}, {30, 20}, {15, 30}, {0, 20}};
  sel.SetShape(ssPolygon);
  sel.SetSelectionRect(TRect{10, 10, 41, 41});
  sel.Show();
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    int32_t points[10];
    std::fill(std::begin(points), std::end(points), -7);
    // Room for 3 points means 6 integers. The answer is the full count, 5, and points[6] is never
    // written.
    EXPECT_EQ(h->GetSelectionPoints(h, points, 3), 5);
    EXPECT_EQ(std::vector<int32_t>(points, points + 6), (std::vector<int32_t>{0, 0, 30, 0, 30, 20}));
    EXPECT_EQ(points[6], -7);
    EXPECT_EQ(h->GetSelectionPoints(h, nullptr, 0), 5);
    return 0;
  }));
  sel.SetShape(ssEllipse);
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // An ellipse has no points to give and answers −2, while a hidden selection answers 0.
    EXPECT_EQ(h->GetSelectionPoints(h, nullptr, 0), -2);
    return 0;
  }));
  sel.Hide();
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    EXPECT_EQ(h->GetSelectionPoints(h, nullptr, 0), 0);
    return 0;
  }));
}

TEST(PluginCallbacks, TheWorkAreaIsClippedToAnOffsetSmallerLayer) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(200, 150));
  TLayerHost& host = e.Services().LayerHost();
  TBitmap mask(60, 30, pf24bit, clBlack);
  mask.FillRect(TRect{0, 0, 10, 30}, RGB(255, 255, 255));
  // The 60x30 layer sits at (170, 130), so it reaches past the 200x150 picture. Its mask hides the
  // left 10 columns (255).
  ASSERT_GE(AddLayerFromBitmap(host, "#1", Photo(60, 30), &mask, TPoint{170, 130}), 1);
  // The selection reaches past the layer on every side but one.
  doc.Selection().SetShape(ssRect);
  doc.Selection().SetSelectionRect(TRect{150, 120, 200, 150});
  doc.Selection().Show();
  e.Form->UpdateCommandStates();
  TLayerItem& layer = *doc.Image().GetActiveLayer();
  const LayerState before(layer);
  const int steps = doc.History().GetUndoStepCount();
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // The selection (150, 120)–(200, 150) meets the layer on (170, 130)–(200, 150). In layer
    // coordinates that is (0, 0)–(30, 20).
    EXPECT_EQ(std::vector<int32_t>(h->WorkRect, h->WorkRect + 4), (std::vector<int32_t>{0, 0, 30, 20}));
    PluginBitmap unclipped(50, 30), area(30, 20), mask(30, 20);
    // A bitmap the size of the unclipped selection, 50x30, is refused. Only the clipped 30x20 size
    // is taken.
    EXPECT_EQ(h->GetWorkArea(h, &unclipped), QXL_REFUSED);
    EXPECT_EQ(h->GetWorkArea(h, &area), QXL_DONE);
    EXPECT_EQ(*area.At(29, 19), layer.Image.ScanLine(19)[29 * 3]);
    for (uint8_t& v : area.Pixels) v = uint8_t(255 - v);
    EXPECT_EQ(h->SetWorkArea(h, &area, 1), QXL_DONE);
    EXPECT_EQ(h->GetWorkAreaLayerMask(h, &mask), QXL_DONE);
    EXPECT_EQ(*mask.At(0, 0), 0);  // 255 hides: the plug-ins see it inverted
    // Column 20 lies past the hidden band, where the stored mask is 0, so the module sees 255.
    EXPECT_EQ(*mask.At(20, 0), 255);
    std::fill(mask.Pixels.begin(), mask.Pixels.end(), 128);
    // 128 written in the module's terms is stored inverted, as 255 − 128 = 127.
    EXPECT_EQ(h->SetWorkAreaLayerMask(h, &mask), QXL_DONE);
    int32_t r[4], p[2];
    h->GetLayerRect(h, r);
    // The layer's rectangle in picture coordinates: (170, 130) plus 60x30.
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{170, 130, 230, 160}));
    EXPECT_EQ(h->GetLayerPosition(h, p), QXL_DONE);
    EXPECT_EQ(p[0], 170);
    EXPECT_EQ(h->GetImageKind(h), 3);
    // Returning 1 lets the run keep its writes as one undo step; the tool test further down
    // returns 0.
    return 1;
  }));
  EXPECT_EQ(layer.Image.ScanLine(19)[29 * 3], uint8_t(255 - before.Image[size_t(19 * 60 + 29) * 3]));
  EXPECT_EQ(layer.Mask.ScanLine(0)[0], 127);
  // Row 25 lies below the work area's 20 rows, so it keeps its 255.
  EXPECT_EQ(layer.Mask.ScanLine(25)[0], 255);  // outside the work area
  ASSERT_EQ(doc.History().GetUndoStepCount(), steps + 1);
  e.Services().UndoCommand(nullptr);
  EXPECT_TRUE(LayerState(layer) == before);
}

TEST(PluginCallbacks, WritesBeyondTheWorkAreaStayWhatUndoGivesBack) {
  PluginEditor e;
  e.Install({"probe", "compat71"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(90, 70));
  TLayerItem& background = doc.Image().Layers[0];
  background.Mask = TBitmap(90, 70, pf24bit, clBlack);
  background.Mask.FillRect(TRect{0, 0, 90, 10}, RGB(40, 40, 40));
  doc.Selection().SetShape(ssRect);
  doc.Selection().SetSelectionRect(TRect{30, 20, 50, 40});
  doc.Selection().Show();
  const LayerState before(background);
  const int steps = e.Services().GetActiveHistory()->GetUndoStepCount();
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // Bitmaps covering the whole 90x70 layer, larger than the 20x20 selection the run's step was
    // taken for.
    PluginBitmap whole(90, 70, 9), mask(90, 70, 200), other(40, 40);
    EXPECT_EQ(h->SetLayerBitmap(h, &whole), QXL_DONE);
    EXPECT_EQ(h->SetLayerMask(h, &mask), QXL_DONE);
    EXPECT_EQ(h->BlendWithBackup(h, 50), QXL_DONE);
    EXPECT_EQ(h->StrokeSelection(h, 3, RGB(255, 0, 0), 1), QXL_DONE);
    int32_t out[4];
    // The rectangle (−10, −10)–(10, 10) comes back clipped to the picture: (0, 0)–(10, 10).
    h->ResnapUndoArea(h, out, -10, -10, 10, 10);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{0, 0, 10, 10}));
    // Refused: a rectangle step cannot give back another size, an alpha channel's
    // neither, nor a bad percent.
    EXPECT_EQ(h->SetImage(h, &other), QXL_REFUSED);
    EXPECT_EQ(h->BlendWithBackup(h, 101), QXL_REFUSED);
    return 1;
  }));
  EXPECT_FALSE(LayerState(background) == before);
  ASSERT_EQ(e.Services().GetActiveHistory()->GetUndoStepCount(), steps + 1);
  e.Services().UndoCommand(nullptr);
  // The undo step gives back everything written, even beyond the selection.
  EXPECT_TRUE(LayerState(background) == before);

  // An image plug-in's step holds the whole background: it may take another size.
  background.Mask = TBitmap();
  doc.Selection().Hide();
  e.Form->UpdateCommandStates();
  const LayerState opaque(background);
  ASSERT_TRUE(Drive(e, "Test", [&](QxlPluginHost* h) {
    PluginBitmap other(40, 30, 77);
    EXPECT_EQ(h->SetImage(h, &other), QXL_DONE);
    return 1;
  }));
  // The background takes the 40x30 bitmap, and the picture's rectangle follows it.
  EXPECT_EQ(background.Image.Width(), 40);
  EXPECT_EQ(doc.Image().ImageRect(), (TRect{0, 0, 40, 30}));
  e.Services().UndoCommand(nullptr);
  EXPECT_EQ(background.Image.Width(), 90);
  EXPECT_TRUE(LayerState(background) == opaque);
}

TEST(PluginCallbacks, ImagePropertiesAndTheirRefusals) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  // A count the photo's colours exceed is not taken: the count follows what it holds.
  e.OpenPicture(Photo(50, 40));
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // The photo holds more than 256 colours, so the call keeps and answers the true-colour count.
    EXPECT_EQ(h->SetColorCount(h, 256), 16777216);
    return 0;
  }));
  // A picture of exactly two colours, so a count of 256 can hold it.
  TBitmap few(50, 40, pf24bit, RGB(90, 40, 20));
  few.FillRect(TRect{0, 0, 20, 20}, RGB(10, 200, 30));
  TNewImgForm& doc = e.OpenPicture(few, "few.bmp");
  doc.Image().ResolutionX = doc.Image().ResolutionY = 96;
  doc.Image().ColorCount = 16777216;
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    EXPECT_EQ(h->SetColorCount(h, 300), 16777216);
    EXPECT_EQ(h->SetColorCount(h, 1), 16777216);
    // 300 and 1 are both refused above, with the current count given back. 256 is taken.
    EXPECT_EQ(h->SetColorCount(h, 256), 256);
    EXPECT_EQ(h->GetColorCount(h), 256);
    EXPECT_EQ(h->GetImageKind(h), 1);
    // A resolution printing and the image information divide by: refused at 0 or less.
    EXPECT_EQ(h->GetResolution(h), 96000);
    EXPECT_EQ(h->SetResolution(h, 0), 0);
    EXPECT_EQ(h->SetResolution(h, -300), 0);
    EXPECT_EQ(h->GetResolution(h), 96000);
    EXPECT_EQ(h->SetResolution(h, 300500), 300500);
    EXPECT_EQ(h->GetTransparentColor(h), QXL_NO_COLOR);
    EXPECT_EQ(h->SetTransparentColor(h, RGB(1, 2, 3)), QXL_DONE);
    EXPECT_EQ(h->GetTransparentColor(h), RGB(1, 2, 3));
    // A state out of range, 7 or −1, answers −1.
    EXPECT_EQ(h->SetMainWindowState(h, 7), -1);
    EXPECT_EQ(h->SetMainWindowState(h, -1), -1);
    // A native window that is not shown (modal 0, and no X11 here): the lock alone.
    h->ShowPluginWindow(h, 0x1234, 1, 1, 0);
    // While the module's window is up the shell is locked to the main form, which stays enabled;
    // the lock is gone once the run ends.
    EXPECT_EQ(e.Services().ShellLock(), e.Form.get());
    EXPECT_TRUE(e.Form->isEnabled());
    EXPECT_EQ(h->DetachBitmapHandle(h, nullptr), 0);
    // Bitmaps the host makes.
    QxlBitmap made{};
    made.Size = sizeof made;
    made.Width = 10;
    made.Height = 5;
    // CreateBitmap may pad the rows, so Stride is at least 10 × 3 = 30. Row starts at row 0.
    EXPECT_EQ(h->CreateBitmap(h, &made), 1);
    EXPECT_GE(made.Stride, 30);
    EXPECT_EQ(made.Row, made.Bits);
    // Asking for a row moves Row to it. Row 5 of a bitmap 5 rows high is out of range and gives
    // nullptr.
    EXPECT_EQ(h->GetBitmapScanLine(h, &made, 4), made.Bits + 4 * made.Stride);
    EXPECT_EQ(made.Row, made.Bits + 4 * made.Stride);
    EXPECT_EQ(h->GetBitmapScanLine(h, &made, 5), nullptr);
    EXPECT_EQ(h->FreeBitmap(h, &made), 1);
    EXPECT_EQ(made.Host, nullptr);
    // A second free of the same bitmap answers 0, and a width of 0 cannot be created.
    EXPECT_EQ(h->FreeBitmap(h, &made), 0);
    made.Width = 0;
    EXPECT_EQ(h->CreateBitmap(h, &made), 0);
    return 1;
  }));
  EXPECT_EQ(e.Services().ShellLock(), nullptr);
  EXPECT_EQ(doc.Image().ColorCount, 256);
  EXPECT_EQ(doc.Image().ResolutionX, 300.5);
  EXPECT_TRUE(doc.Image().Layers[0].Image.Transparent);
  // One undo brings back the colour count, the resolution and the transparency together.
  e.Services().UndoCommand(nullptr);
  EXPECT_EQ(doc.Image().ColorCount, 16777216);
  EXPECT_EQ(doc.Image().ResolutionX, 96);
  EXPECT_FALSE(doc.Image().Layers[0].Image.Transparent);

  // With a second layer: neither the colour count nor the transparent colour.
  e.AddLayer(30);
  doc.Image().SetActiveLayerIndex(0);
  e.Form->UpdateCommandStates();
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    // With two layers the colour count answers 0 and the transparent colour is refused.
    EXPECT_EQ(h->SetColorCount(h, 16), 0);
    EXPECT_EQ(h->SetTransparentColor(h, RGB(1, 2, 3)), QXL_REFUSED);
    return 0;
  }));
}

TEST(PluginCallbacks, SelectionsToAndFromMasks) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(80, 60));
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    PluginBitmap mask(80, 60), area(80, 60);
    EXPECT_EQ(h->GetSelectionMask(h, &mask), QXL_DONE);  // no selection: all selected
    EXPECT_EQ(*mask.At(79, 59), 255);
    EXPECT_EQ(h->GetWorkAreaMask(h, &area), QXL_DONE);
    // A block of the plug-in's mask becomes a traced selection; its bitmap stays as it is.
    PluginBitmap from(80, 60);
    // Fills the block x 30–49, y 40–49 with 255, which becomes the selection's rectangle (30,
    // 40)–(50, 50).
    for (int y = 40; y < 50; ++y) std::memset(from.At(30, y), 255, 20 * 3);
    const std::vector<uint8_t> sent = from.Pixels;
    EXPECT_EQ(h->SetSelectionFromMask(h, &from, 0), QXL_DONE);
    EXPECT_EQ(from.Pixels, sent);
    PluginBitmap empty(80, 60);
    // An empty mask and a mask of the wrong size are both refused.
    EXPECT_EQ(h->SetSelectionFromMask(h, &empty, 0), QXL_REFUSED);
    PluginBitmap small(10, 10);
    EXPECT_EQ(h->SetSelectionFromMask(h, &small, 0), QXL_REFUSED);
    return 0;
  }));
  TSelectionControl& sel = doc.Selection();
  EXPECT_TRUE(sel.Visible);
  EXPECT_EQ(sel.ShapeKind, ssMultiPoints);
  EXPECT_EQ(sel.SelRect, (TRect{30, 40, 50, 50}));
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    PluginBitmap mask(80, 60);
    EXPECT_EQ(h->GetSelectionMask(h, &mask), QXL_DONE);
    EXPECT_EQ(*mask.At(35, 45), 255);
    EXPECT_EQ(*mask.At(5, 5), 0);
    EXPECT_EQ(h->GetSelectionPoints(h, nullptr, 0), 0);  // a traced outline has no points to give
    return 0;
  }));
}

TEST(PluginCallbacks, DisplayOnlyShowsThePluginsPictureUntilItEnds) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(30, 20));
  const std::vector<uint8_t> layer = Pixels(doc.Image().Layers[0].Image);
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    h->SetDisplayOnly(h, 1);
    PluginBitmap shown(30, 20, 50), composed(30, 20);
    EXPECT_EQ(h->SetImage(h, &shown), QXL_DONE);
    // The composed view shows the module's picture, with every byte 50.
    EXPECT_EQ(Pixels(doc.Image().ComposedBitmap()), std::vector<uint8_t>(30 * 20 * 3, 50));
    EXPECT_EQ(h->GetImage(h, &composed), QXL_DONE);  // the layers, not what is shown
    // The trailing extra byte of PluginBitmap is dropped before the comparison.
    EXPECT_EQ(std::vector<uint8_t>(composed.Pixels.begin(), composed.Pixels.end() - 1), layer);
    PluginBitmap other(10, 10);
    // A picture of another size cannot be displayed this way.
    EXPECT_EQ(h->SetImage(h, &other), QXL_REFUSED);
    return 0;  // left on: the run's end switches it off
  }));
  // The run's end switches display-only off, leaves the layer as it was and shows the layers' own
  // composition again.
  EXPECT_FALSE(doc.Image().SuspendComposition);
  EXPECT_EQ(Pixels(doc.Image().Layers[0].Image), layer);
  EXPECT_EQ(Pixels(doc.Image().UpdatedComposition()), layer);
}

TEST(PluginCallbacks, OtherDocumentsNewOnesAndThumbnails) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  e.OpenPicture(Photo(30, 20), "un.bmp");
  e.OpenPicture(Photo(40, 25), "deux.bmp");
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    std::vector<std::string> seen;
    auto collect = [](void* user, const char* file, int32_t w, int32_t hh, int32_t colours, uint32_t key) -> int32_t {
      auto* s = static_cast<std::vector<std::string>*>(user);
      s->push_back(std::string(file).substr(std::string(file).rfind('/') + 1) + " " + std::to_string(w) + "x" +
                   std::to_string(hh) + " " + std::to_string(colours) + (key == QXL_NO_COLOR ? "" : " key"));
      // Returning nonzero asks for the next image, so both of the two open documents are seen.
      return s->size() < 5;
    };
    EXPECT_EQ(h->EnumImages(h, collect, &seen), QXL_DONE);
    EXPECT_EQ(seen, (std::vector<std::string>{"un.bmp 30x20 16777216", "deux.bmp 40x25 16777216"}));
    auto stop = [](void*, const char*, int32_t, int32_t, int32_t, uint32_t) -> int32_t { return 0; };
    // A callback answering 0 stops the listing, and EnumImages then answers 0 too.
    EXPECT_EQ(h->EnumImages(h, stop, nullptr), 0);
    PluginBitmap first(30, 20), wrong(40, 25), cell(64, 48);
    const std::string un = e.Home.File("un.bmp");
    EXPECT_EQ(h->GetImageByName(h, &first, un.c_str()), QXL_DONE);
    EXPECT_EQ(*first.At(3, 2), 15);  // blue of (3, 2)
    // The bitmap must match the document's size: 40x25 is refused for the 30x20 "un.bmp", as is a
    // name no document has.
    EXPECT_EQ(h->GetImageByName(h, &wrong, un.c_str()), QXL_REFUSED);
    EXPECT_EQ(h->GetImageByName(h, &first, "absent.bmp"), QXL_REFUSED);
    int32_t drawn[4] = {};
    // The thumbnail is drawn into the 64x48 cell, and drawn receives the rectangle it took, within
    // that cell.
    EXPECT_EQ(h->DrawNamedImageThumbnail(h, &cell, un.c_str(), RGB(255, 255, 255), 4, 2, RGB(0, 0, 0), drawn), QXL_DONE);
    EXPECT_GT(drawn[2] - drawn[0], 0);
    EXPECT_LE(drawn[2], 64);
    // A new document on a copy, 2 to 256 colours as asked, true colour otherwise.
    PluginBitmap made(12, 8, 90);
    EXPECT_EQ(h->NewImage(h, &made, "nouveau.bmp", 0, 16, QXL_NO_COLOR), QXL_DONE);
    EXPECT_EQ(h->DocumentCount, 2);  // the record is a snapshot taken at the start
    return 0;
  }));
  TShellServices& s = e.Services();
  // The two open pictures and the new one. The new one comes last in the list.
  ASSERT_EQ(s.Windows().Count(), 3);
  TNewImgForm& made = *s.Windows().Windows().back();
  EXPECT_EQ(made.Image().ColorCount, 16);
  EXPECT_EQ(made.Image().Layers[0].Image.Width(), 12);
}

TEST(PluginCallbacks, AFailureOrAHiddenWindowEndsWithEverythingGivenBack) {
  PluginEditor e;
  e.Install({"probe"});
  TMainForm& form = e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(40, 30));
  const std::vector<uint8_t> original = Pixels(doc.Image().Layers[0].Image);
  QWidget window;
  // The form is disabled only in mode 0. In every mode the lock, the busy state and the window
  // state must come back after the throw.
  for (int mode : {0, 1, 2}) {
    ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) -> int32_t {
      h->ShowBusy(h, "Travail du module", 1);
      h->ShowPluginForm(h, &window, mode, 1, 0);
      EXPECT_NE(e.Services().ShellLock(), nullptr);
      EXPECT_EQ(form.isEnabled(), mode != 0);
      // Mode 1 asks for state 0 and the others for state 3. Either way the form ends neither
      // hidden nor minimised.
      EXPECT_EQ(h->SetMainWindowState(h, mode == 1 ? 0 : 3), mode == 1 ? 0 : 3);
      PluginBitmap area(40, 30, 1);
      h->SetWorkArea(h, &area, 0);
      // The throw ends the run after its writes. Those writes must be rolled back, leaving no
      // step.
      throw std::runtime_error("le module a échoué");
    }));
    EXPECT_FALSE(e.Services().IsBusy()) << mode;
    EXPECT_EQ(e.Services().ShellLock(), nullptr);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(e.Host->IsPluginLoaded());
    EXPECT_EQ(Pixels(doc.Image().Layers[0].Image), original);
    EXPECT_EQ(doc.History().GetUndoStepCount(), 0);
  }
}

TEST(PluginCallbacks, ClosesWaitForThePluginToReturn) {
  PluginEditor e;
  e.Install({"probe"});
  TMainForm& form = e.Start();
  QPointer<TNewImgForm> doc = &e.OpenPicture(Photo(40, 30));
  ASSERT_TRUE(Drive(e, kProbe, [&](QxlPluginHost* h) {
    h->ShowBusy(h, nullptr, 0);
    h->HideBusy(h);  // whatever busy state it shows
    // Closes asked for during the run wait: the document and the form are still there until the
    // module returns.
    doc->close();
    form.close();
    QTest::qWait(10);
    EXPECT_FALSE(doc.isNull());
    EXPECT_EQ(e.Services().Windows().Count(), 1);
    EXPECT_TRUE(form.isVisible());
    return 0;
  }));
  // Once the module has returned, the closes that waited take place.
  EXPECT_EQ(e.Services().Windows().Count(), 0);
  EXPECT_FALSE(form.isVisible());
}

// A tool runs without an undo step: whatever it writes, through a callback or into the
// rows lent to it, and whatever it returns, stays and marks the document changed.
TEST(PluginCallbacks, AToolsWritesStayWithoutAStepAndMarkTheDocumentChanged) {
  PluginEditor e;
  e.Install({"tool"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(40, 30));
  ASSERT_FALSE(doc.IsImageModified());
  // Reading changes nothing.
  ASSERT_TRUE(Drive(e, kTool, [](QxlPluginHost* h) {
    PluginBitmap b(40, 30);
    // Reading the work area leaves the document unmodified.
    EXPECT_EQ(h->GetWorkArea(h, &b), QXL_DONE);
    return QXL_DONE;
  }));
  EXPECT_FALSE(doc.IsImageModified());
  const struct {
    const char* Way;
    std::function<void(QxlPluginHost*)> Write;
  } writes[] = {
      {"rows", [](QxlPluginHost* h) { h->Image.Row(h->Image.Context, 3)[0] ^= 0xFF; }},
      {"work area", [](QxlPluginHost* h) {
         PluginBitmap b(40, 30, 7);
         EXPECT_EQ(h->SetWorkArea(h, &b, 0), QXL_DONE);
       }},
      {"resolution", [](QxlPluginHost* h) { EXPECT_EQ(h->SetResolution(h, 123000), 123000); }},
  };
  for (const auto& w : writes) {
    // Marked as saved each round, so the modified flag can only come from this write.
    doc.MarkImageWindowSaved();
    const std::vector<uint8_t> before = Pixels(doc.Image().Layers[0].Image);
    ASSERT_TRUE(Drive(e, kTool, [&](QxlPluginHost* h) {
      w.Write(h);
      return 0;  // "changed nothing": a tool's writes stay all the same
    }));
    EXPECT_TRUE(doc.IsImageModified()) << w.Way;
    EXPECT_EQ(doc.History().GetUndoStepCount(), 0) << w.Way;
    // The resolution changes no pixel, so only the other two ways are compared.
    if (std::string(w.Way) != "resolution") {
      EXPECT_NE(Pixels(doc.Image().Layers[0].Image), before) << w.Way;
    }
  }
}
