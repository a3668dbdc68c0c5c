// .8bf filters through the tests' bridge in the real editor: their menus by category,
// a run as one undo step with the mask, the arguments the bridge receives, the folder
// and the floating-point environment given back on every path, the copy kernels
// against a plain reference.
#include <gtest/gtest.h>

#include <QMenu>
#include <cfenv>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "document/LayerOps.h"
#include "document/Undo.h"
#include "extensions/Plugin8bf.h"
#include "extensions/PluginTestSupport.h"
#include "pixel/ImgUtils.h"
#include "platform/texts/Format.h"
#include "support/ShellAccess.h"

using namespace qm;
using namespace qm::test;

namespace {

// Lists each .8bf entry as "Category/Name" in the host's own order, so one vector comparison
// checks the parsed fields and their sorting together.
std::vector<std::string> Filters(PluginEditor& e) {
  std::vector<std::string> f;
  for (const T8bfEntry& x : e.Host->Filters8bf()) f.push_back(x.Category + "/" + x.Name);
  return f;
}

// Finds a filter's menu action by name. It relies on Filter8bfItems being in the same order as
// Filters8bf, so index i of one is entry i of the other. When no name matches, it records a
// failure and returns nullptr. Callers trigger the result without checking, so each name passed
// must be one written with Write8bf.
QAction* Filter(PluginEditor& e, const std::string& name) {
  const auto& filters = e.Host->Filters8bf();
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i].Name == name) return Filter8bfItems(e.Commands())[i];
  ADD_FAILURE() << name;
  return nullptr;
}

// A background with a mask of three bands: shown (0), half (100), hidden (255).
TNewImgForm& MaskedDocument(PluginEditor& e) {
  // A 50x40 photo. The mask bands below cover rows 0–14 at 0, rows 15–24 at 100 and rows 25–39 at
  // 255.
  TNewImgForm& doc = e.OpenPicture(Photo(50, 40));
  TBitmap& mask = doc.Image().Layers[0].Mask;
  mask = TBitmap(50, 40, pf24bit, clBlack);
  mask.FillRect(TRect{0, 15, 50, 25}, RGB(100, 100, 100));
  mask.FillRect(TRect{0, 25, 50, 40}, RGB(255, 255, 255));
  // The 20x20 selection from (10, 10) to (30, 30) crosses all three mask bands. A filter's work
  // area therefore meets each mask value.
  doc.Selection().SetShape(ssRect);
  doc.Selection().SetSelectionRect(TRect{10, 10, 30, 30});
  doc.Selection().Show();
  // Called after the document and selection are set up, before the tests trigger any filter
  // command.
  e.Form->UpdateCommandStates();
  return doc;
}

}  // namespace

TEST(Plugin8bf, FiltersStandInTheirCategoriesSortedAlike) {
  PluginEditor e;
  e.InstallBridge();
  // The category is compared without case, so "Blur" and "blur" are expected side by side in the
  // list.
  e.Write8bf("filtres/a.8bf", "Blur|Flou doux|invert\n");
  e.Write8bf("filtres/b.8bf", "blur|Flou dur|mask\n");
  e.Write8bf("c.8bf", "|Sans catégorie|invert\n");
  // Spaces and tabs around each field are trimmed. One file may hold several lines, each its own
  // filter. The file sits two folders deep, so the search goes into sub-folders.
  e.Write8bf("filtres/sous/d.8bf", "\t Essais \t|  Rater |fail\nEssais|Sonde|probe\n");
  // Only files ending in .8bf are read, so this line gives no filter.
  e.Write8bf("ignore.txt", "Blur|Pas un filtre|invert\n");
  TMainForm& form = e.Start();
  ASSERT_TRUE(e.Host->Is8bfModulePresent());
  EXPECT_EQ(Filters(e), (std::vector<std::string>{"Blur/Flou doux", "blur/Flou dur", "Essais/Rater", "Essais/Sonde",
                                                  "/Sans catégorie"}));
  // "Blur" and "blur" sort alike but are two sub-menus; no category, no sub-menu.
  QMenu* menu = form.Commands().Menu("Menu8bfFiltre");
  std::vector<std::string> entries;
  // A "> " prefix marks an entry that opens a sub-menu, so a single list shows both the names and
  // the menu's shape.
  for (QAction* a : menu->actions()) entries.push_back((a->menu() ? "> " : "") + a->text().toStdString());
  EXPECT_EQ(entries, (std::vector<std::string>{"> Blur", "> blur", "> Essais", "Sans catégorie"}));
  // Index 2 is the "Essais" sub-menu. It holds both filters that d.8bf lists on its two lines.
  EXPECT_EQ(menu->actions()[2]->menu()->actions().size(), 2);
  EXPECT_TRUE(form.Commands().Action("Menu8bfFiltre")->isVisible());
}

TEST(Plugin8bf, WithoutTheBridgeNoMenu) {
  PluginEditor e;
  e.Write8bf("a.8bf", "Blur|Flou|invert\n");
  TMainForm& form = e.Start();
  // A .8bf file with no bridge installed gives no list and no menu. The counter below shows the
  // bridge was never loaded.
  EXPECT_FALSE(e.Host->Is8bfModulePresent());
  EXPECT_TRUE(e.Host->Filters8bf().empty());
  EXPECT_FALSE(form.Commands().Action("Menu8bfFiltre")->isVisible());
  EXPECT_EQ(Probe().BridgeLoads, 0);
}

TEST(Plugin8bf, ARunIsOneStepWithTheMaskAndFailuresLeaveNone) {
  PluginEditor e;
  e.InstallBridge();
  e.Write8bf("a.8bf", "Essais|Inverser|invert\n");
  e.Write8bf("b.8bf", "Essais|Masquer|mask\n");
  e.Write8bf("c.8bf", "Essais|Rater|fail\n");
  e.Start();
  TNewImgForm& doc = MaskedDocument(e);
  TLayerItem& layer = doc.Image().Layers[0];
  const LayerState before(layer);
  TShellServices& services = e.Services();

  Filter(e, "Inverser")->trigger();
  EXPECT_EQ(doc.History().GetUndoStepCount(), 1);
  EXPECT_EQ(doc.History().GetCurrentUndoStep()->Name, "Inverser");
  EXPECT_EQ(RepeatableCaption(services.Operations()), "Inverser");
  EXPECT_FALSE(services.IsBusy());
  // Point (12, 12) lies inside the selection, in the top band where the mask is 0, so its first
  // byte is inverted. before.Image is row-major, 50 pixels wide, 3 bytes each.
  EXPECT_EQ(layer.Image.ScanLine(12)[12 * 3], uint8_t(255 - before.Image[size_t(12 * 50 + 12) * 3]));
  EXPECT_EQ(layer.Image.ScanLine(5)[5 * 3], before.Image[size_t(5 * 50 + 5) * 3]);  // outside the selection
  EXPECT_EQ(Pixels(layer.Mask), before.Mask);  // 255 went as 254 and came back lower
  // One undo restores the image and the mask together, as LayerState compares both.
  services.UndoCommand(nullptr);
  EXPECT_TRUE(LayerState(layer) == before);

  // The mask takes the larger of its value and the filter's.
  Filter(e, "Masquer")->trigger();
  // The "mask" filter answers 200 here. For row 12, max(0, 200) = 200; for row 20, max(100, 200) =
  // 200; for row 27, max(255, 200) keeps 255. Point (5, 5), outside the selection, keeps 0.
  EXPECT_EQ(layer.Mask.ScanLine(12)[12 * 3], 200);
  EXPECT_EQ(layer.Mask.ScanLine(20)[12 * 3], 200);
  EXPECT_EQ(layer.Mask.ScanLine(27)[12 * 3], 255);
  EXPECT_EQ(layer.Mask.ScanLine(5)[5 * 3], 0);
  EXPECT_EQ(Pixels(layer.Image), before.Image);
  services.UndoCommand(nullptr);
  EXPECT_TRUE(LayerState(layer) == before);

  // A failure changes nothing, leaves no step and keeps the command repeated before.
  Filter(e, "Rater")->trigger();
  EXPECT_TRUE(LayerState(layer) == before);
  // After both undos nothing is left to point at, and the failed run added nothing.
  EXPECT_EQ(doc.History().GetCurrentUndoStep(), nullptr);
  EXPECT_FALSE(services.IsBusy());
  EXPECT_EQ(RepeatableCaption(services.Operations()), "Masquer");
}

// A bridge that faults in its run, or writes past the buffer it was given (which then
// faults at once), ends that run only: the layer as it was, no step, the user told, and
// the next filter runs.
TEST(Plugin8bf, AFaultInTheBridgeEndsItsRunOnly) {
  // Each name gets a fresh editor, so the second case does not start from what the first one left.
  for (const char* name : {"Planter", "Deborder"}) {
    SCOPED_TRACE(name);
    PluginEditor e;
    e.InstallBridge();
    e.Write8bf("a.8bf", "Essais|Inverser|invert\n");
    e.Write8bf("f.8bf", "Essais|Planter|fault\n");
    e.Write8bf("g.8bf", "Essais|Deborder|overrun\n");
    e.Start();
    TNewImgForm& doc = MaskedDocument(e);
    TLayerItem& layer = doc.Image().Layers[0];
    const LayerState before(layer);
    // Cleared so that only the message of this one run is counted.
    e.Messages.clear();
    Filter(e, name)->trigger();
    EXPECT_TRUE(LayerState(layer) == before);
    EXPECT_EQ(doc.History().GetCurrentUndoStep(), nullptr);
    EXPECT_FALSE(e.Services().IsBusy());
    ASSERT_EQ(e.Messages.size(), 1u);
    // Both cases name the bridge module 8bf.qxl with SIGSEGV, not the .8bf file that was run.
    EXPECT_EQ(e.Messages[0], Format(TextId::GetTrDlgPluginFault, {"8bf.qxl", "SIGSEGV"}));
    // The bridge is still usable after the fault: the next filter runs and makes its single step.
    Filter(e, "Inverser")->trigger();
    EXPECT_EQ(doc.History().GetUndoStepCount(), 1);
  }
}

TEST(Plugin8bf, TheBridgeGetsItsArgumentsAndEveryPathGivesTheFolderAndFloatingPointBack) {
  PluginEditor e;
  e.InstallBridge();
  e.Write8bf("filtres/p.8bf", "Essais|Sonde|probe\n");
  e.WriteSettings("[Tools]\nColor1=#102030\nColor2=#A0B0C0\n");
  e.Start();
  TNewImgForm& doc = MaskedDocument(e);
  TLayerItem& layer = doc.Image().Layers[0];
  const LayerState before(layer);
  // Taken before the run, to check that the working folder comes back after it.
  const std::filesystem::path home = std::filesystem::current_path();
  // Made canonical so that the path compares equal inside the callback whatever links the
  // temporary folder goes through.
  const std::string folder = std::filesystem::canonical(e.Folder + "/filtres").string();

  // A flag left pending before the run (INEXACT) must still be pending after it, while the
  // filter's own flags are cleared.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_INEXACT);
  bool ran = false;
  Probe().Run8bf = [&](const Qxl8bfImage* in, Qxl8bfImage* out, const char* file, Qxl8bfAbortFn abort,
                       Qxl8bfProgressFn progress, uint64_t window, uint32_t background, uint32_t foreground,
                       Qxl8bfPickColorFn pick, const intptr_t reserved[6], int32_t rgba) -> int32_t {
    ran = true;
    // The work area is the 20x20 selection. RowPixels 20 means the rows are packed with no
    // padding.
    EXPECT_EQ(in->Width, 20);
    EXPECT_EQ(in->Height, 20);
    EXPECT_EQ(in->RowPixels, 20);
    EXPECT_EQ(out->Width, 20);
    EXPECT_TRUE(std::all_of(out->Pixels, out->Pixels + 20 * 20 * 4, [](uint8_t v) { return v == 0; }));
    const uint8_t* p = in->Pixels;  // (10, 10) of the layer, its mask 0
    // Byte 30 of row 10 is the first channel of pixel (10, 10): 10 pixels × 3 bytes.
    EXPECT_EQ(p[0], layer.Image.ScanLine(10)[30]);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(in->Pixels[(17 * 20) * 4 + 3], 254);  // (10, 27): 255 sent as 254
    // Area row 7 is layer row 17, inside the band whose mask is 100.
    EXPECT_EQ(in->Pixels[(7 * 20) * 4 + 3], 100);
    // The bridge gets the .8bf path, and the working folder is that file's folder for the length
    // of the run.
    EXPECT_EQ(std::filesystem::canonical(file).string(), folder + "/p.8bf");
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()).string(), folder);
    // abort answers 0 when nothing has asked for the run to be cancelled.
    EXPECT_EQ(abort(), 0);
    EXPECT_EQ(window, 0u);  // no X11 window here
    // Color1 of the settings is sent as the foreground and Color2 as the background, both as
    // 0xRRGGBB.
    EXPECT_EQ(foreground, 0x102030u);
    EXPECT_EQ(background, 0xA0B0C0u);
    EXPECT_TRUE(pick);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reserved[i], 0) << i;
    // With no 8bfMode setting the mask goes out in the fourth byte (rgba 1); 8bfMode=0 sends 0 in
    // the next test.
    EXPECT_EQ(rgba, 1);
    // Every exception masked and none pending.
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
#if defined(__GLIBC__)
    // fegetexcept is a glibc extension that answers which exceptions trap; here none may.
    EXPECT_EQ(fegetexcept(), 0);
#endif
    // Progress below its total marks the editor busy, and reaching the total clears it.
    progress(0, 1);
    EXPECT_TRUE(e.Services().IsBusy());
    progress(1, 1);
    EXPECT_FALSE(e.Services().IsBusy());
    // What a filter may leave behind.
    std::feraiseexcept(FE_DIVBYZERO);
    std::filesystem::current_path("/");
    std::copy(in->Pixels, in->Pixels + 20 * 20 * 4, out->Pixels);
    return 0;
  };
  QAction* probe = Filter(e, "Sonde");
  probe->trigger();
  ASSERT_TRUE(ran);
  // Three things come back after the run: the folder, the cleared DIVBYZERO flag the filter
  // raised, and the INEXACT flag pending before it.
  EXPECT_EQ(std::filesystem::current_path(), home);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);
  EXPECT_NE(std::fetestexcept(FE_INEXACT), 0);
  EXPECT_TRUE(LayerState(layer) == before);  // the pixels came back as they went
  // A run that leaves the pixels unchanged still makes one step.
  EXPECT_EQ(doc.History().GetUndoStepCount(), 1);

  // A bridge that throws: the folder and the environment come back all the same, no step.
  Probe().Run8bf = [&](const Qxl8bfImage*, Qxl8bfImage*, const char*, Qxl8bfAbortFn, Qxl8bfProgressFn, uint64_t,
                       uint32_t, uint32_t, Qxl8bfPickColorFn, const intptr_t*, int32_t) -> int32_t {
    std::feraiseexcept(FE_OVERFLOW);
    std::filesystem::current_path("/");
    throw std::runtime_error("le filtre a échoué");
  };
  // The action found earlier is triggered again; only the probe's body has changed.
  probe->trigger();
  EXPECT_EQ(std::filesystem::current_path(), home);
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
  EXPECT_EQ(doc.History().Current(), 0);
  // The exception reaches the user as a message instead of ending the editor.
  EXPECT_FALSE(e.Messages.empty());
  EXPECT_FALSE(e.Services().IsBusy());
  // Clears the environment so the flags raised here do not carry into later tests.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(Plugin8bf, WithoutRgbaTheMaskStaysHomeAndAWorkAreaOffTheLayerLoadsNothing) {
  PluginEditor e;
  e.InstallBridge();
  e.Write8bf("p.8bf", "Essais|Sonde|probe\n");
  // 8bfMode=0 sends the mask nowhere: rgba becomes 0 and every fourth byte is 0.
  e.WriteSettings("[Plugins]\n8bfMode=0\n");
  e.Start();
  TNewImgForm& doc = MaskedDocument(e);
  int32_t sent = -1;
  Probe().Run8bf = [&](const Qxl8bfImage* in, Qxl8bfImage*, const char*, Qxl8bfAbortFn, Qxl8bfProgressFn, uint64_t,
                       uint32_t, uint32_t, Qxl8bfPickColorFn, const intptr_t*, int32_t rgba) -> int32_t {
    sent = rgba;
    // Row 7 of the work area lies in the 255 band. If the mask were sent, this byte would be 254.
    EXPECT_EQ(in->Pixels[(17 * 20) * 4 + 3], 0);
    return 0;
  };
  Filter(e, "Sonde")->trigger();
  EXPECT_EQ(sent, 0);
  ASSERT_EQ(doc.History().GetUndoStepCount(), 1);
  // The step records only the work rectangle.
  EXPECT_EQ(GetUndoStepParam(*doc.History().GetCurrentUndoStep(), upKind), ukWorkRect);

  // A small layer the selection misses: nothing to run on, the bridge not even loaded.
  TBitmap small(10, 8);
  // A 10x8 layer at (0, 0) covers columns 0–9. The selection starts at column 10, so it meets none
  // of the layer.
  ASSERT_GE(AddLayerFromBitmap(e.Services().LayerHost(), "#1", small, nullptr, TPoint{0, 0}), 1);
  e.Form->UpdateCommandStates();
  // Counts before the second trigger. Equal counts after it show the bridge was not loaded and no
  // step was made.
  const int loads = Probe().BridgeLoads;
  const int steps = doc.History().GetUndoStepCount();
  sent = -1;
  Filter(e, "Sonde")->trigger();
  EXPECT_EQ(sent, -1);
  EXPECT_EQ(Probe().BridgeLoads, loads);
  EXPECT_EQ(doc.History().GetUndoStepCount(), steps);
}

TEST(Plugin8bf, TheCopiesMatchAPlainReference) {
  // A fixed seed, so every round is the same on each run.
  std::mt19937 random(45);
  for (int round = 0; round < 20; ++round) {
    const int w = 1 + int(random() % 40), h = 1 + int(random() % 30);
    TBitmap layer(w, h), mask(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x) {
        layer.ScanLine(y)[x] = uint8_t(random());
        mask.ScanLine(y)[x] = uint8_t(random() % 3 == 0 ? 255 : random());
      }
    const int l = int(random() % w), t = int(random() % h);
    // l lies in 0..w-1 and Right in l+1..w, so the rectangle is never empty and never leaves the
    // bitmap; the same holds for the rows.
    const TRect r{l, t, l + 1 + int(random() % (w - l)), t + 1 + int(random() % (h - t))};
    const bool withMask = round % 2 == 0;
    // Filled with 99 so that a byte the copy misses shows up as a wrong value.
    std::vector<uint8_t> buffer(size_t(r.Width()) * r.Height() * 4, 99);
    Copy8bfIn(layer, withMask ? &mask : nullptr, r, buffer.data());
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const uint8_t* b = &buffer[(size_t(y - r.Top) * r.Width() + (x - r.Left)) * 4];
        for (int c = 0; c < 3; ++c) ASSERT_EQ(b[c], layer.ScanLine(y)[x * 3 + c]);
        // The mask goes out capped at 254, so 255 becomes 254. Without a mask the fourth byte is
        // 0.
        ASSERT_EQ(b[3], withMask ? std::min<int>(mask.ScanLine(y)[x * 3], 254) : 0);
      }
    // Back: the colours as the filter left them, the mask raised to the fourth byte.
    for (uint8_t& v : buffer) v = uint8_t(random());
    // Clones, so that layer and mask stay the reference for what lies outside the rectangle.
    TBitmap layerBack = layer.Clone(), maskBack = mask.Clone();
    Copy8bfOut(buffer.data(), layerBack, withMask ? &maskBack : nullptr, r);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = PtInRect(r, TPoint{x, y});
        const uint8_t* b = inside ? &buffer[(size_t(y - r.Top) * r.Width() + (x - r.Left)) * 4] : nullptr;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(layerBack.ScanLine(y)[x * 3 + c], inside ? b[c] : layer.ScanLine(y)[x * 3 + c]);
        const uint8_t m = mask.ScanLine(y)[x * 3];
        // The mask only rises: inside the rectangle and with a mask, it takes b[3] where that is
        // larger, else it keeps m.
        const uint8_t expected = inside && withMask && m < b[3] ? b[3] : m;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(maskBack.ScanLine(y)[x * 3 + c], expected == m ? mask.ScanLine(y)[x * 3 + c] : expected);
      }
  }
}
