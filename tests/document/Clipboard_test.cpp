#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <cstdio>

#include "document/LayerHost.h"
#include "document/LayerOps.h"
#include "document/Undo.h"
#include "document/qt/Clipboard.h"
#include "document/qt/SelectionLayerOps.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "platform/core/Messages.h"
#include "support/GuiTestApp.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    ResetClipboardData(record);
  }
  // a copy's PNG is written beside the work: done before the process (whose application
  // is never destroyed) tears the toolkit down
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
  void Select(TStandaloneDocument& d, TMyShape kind, TRect r, bool inverted = false) {
    d.Selection.Visible = true;
    d.Selection.SetShape(kind);
    d.Selection.SetSelectionRect(r);
    d.Selection.SetOutlineInset(inverted);
  }
  TClipboardData record;
};

// Another program's picture on the clipboard.
void ForeignCopy(const QImage& img) {
  auto* data = new QMimeData;
  data->setImageData(img);
  QGuiApplication::clipboard()->setMimeData(data);
}

int CountBetween(const TBitmap& mask, int lo, int hi) {
  int n = 0;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) n += mask.ScanLine(y)[3 * x] >= lo && mask.ScanLine(y)[3 * x] <= hi;
  return n;
}

}  // namespace

TEST_F(ClipboardTest, EllipticalCopyPastesWithItsRampAndForeignPicturesWithout) {
  TStandaloneDocument d;
  const TBitmap photo = RandomBitmap(200, 150, 3);
  AddFirstLayer(d, photo);
  const TRect ellipse{20, 30, 180, 130};
  Select(d, ssEllipse, ellipse);
  ASSERT_TRUE(CopySelection(d, record));
  EXPECT_TRUE(IsOwnClipboard(record));
  d.HideSelection();
  const int i = PasteAsNewLayer(d, record, MakeNewLayerName(d));
  ASSERT_EQ(i, 1);
  const TLayerItem& l = d.Image.Layers[1];
  ASSERT_EQ(l.Image.Width(), 160);
  ASSERT_EQ(l.Mask.Width(), 160);
  // The ellipse's corners are hidden, its middle shown, its edge ramped.
  EXPECT_EQ(l.Mask.ScanLine(0)[0], 255);
  EXPECT_EQ(l.Mask.ScanLine(50)[80 * 3], 0);
  EXPECT_GT(CountBetween(l.Mask, 1, 254), 100);
  // The pixels are the photo's.
  TBitmap part;
  CopyBitmapRegion(photo, part, ellipse);
  EXPECT_TRUE(SameBitmaps(l.Image, part));
  // Centred in the visible part of the image.
  EXPECT_EQ(l.Left, 20);
  EXPECT_EQ(l.Top, 25);

  // Another program copies: its picture pastes without our mask, and the record goes.
  QObject watcher;
  WatchClipboard(record, &watcher);
  QImage foreign(40, 30, QImage::Format_RGB32);
  foreign.fill(qRgb(10, 20, 30));
  ForeignCopy(foreign);
  EXPECT_FALSE(IsOwnClipboard(record));
  EXPECT_FALSE(record.Valid);
  TBitmap picture, mask;
  GetClipboardImageAndMask(record, picture, mask);
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.GetPixel(5, 5), RGB(10, 20, 30));
  EXPECT_TRUE(mask.Empty());
  const int k = PasteAsNewLayer(d, record, MakeNewLayerName(d));
  EXPECT_TRUE(MaskRectEquals(d.Image.Layers[k].Mask, 0, UnboundedRect));  // the strip's default mask
  // A translucent foreign picture is laid over white.
  QImage translucent(4, 4, QImage::Format_ARGB32);
  translucent.fill(qRgba(0, 0, 0, 0));
  ForeignCopy(translucent);
  GetClipboardImageAndMask(record, picture, mask);
  EXPECT_EQ(picture.GetPixel(1, 1), clWhite);
}

// Another program's picture: one larger than a picture may be is refused with that
// reason (it came whole), in a whole type or not; bytes that do not read say the
// transfer was not whole.
TEST_F(ClipboardTest, AForeignPictureTooLargeIsRefusedWithItsSize) {
  // a picture's file with the size its header declares (the writers refuse the sizes
  // refused here)
  auto fileOf = [](const char* format, int w, int h) {
    QImage img(std::min(w, 8), std::min(h, 8), QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    auto put = [&bytes](qsizetype at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bytes[at + i] = char(v >> (8 * (n - 1 - i)));
    };
    if (QByteArray(format) == "PNG") {
      put(16, uint32_t(w), 4);
      put(20, uint32_t(h), 4);
    } else {
      const qsizetype frame = bytes.indexOf("\xFF\xC0");
      put(frame + 5, uint32_t(h), 2);
      put(frame + 7, uint32_t(w), 2);
    }
    return bytes;
  };
  const struct {
    const char* Type;
    QByteArray Bytes;
    int Width;  // pasted, 0 for nothing
    const char* Said;
  } cases[] = {
      {"image/png", fileOf("PNG", 3, 2), 3, ""},
      {"image/png", fileOf("PNG", 2, kMaxBitmapSide + 10), 0, "1048576 pixels de côté"},
      {"image/png", fileOf("PNG", 3, 2).left(40), 0, "n'a pas pu être transmise entière"},
      {"image/jpeg", fileOf("JPEG", 5, 4), 5, ""},
      {"image/jpeg", fileOf("JPEG", 65000, 65000), 0, "1048576 pixels de côté"},
  };
  std::vector<std::string> said;
  SetMessageHandler([&said](const std::string& text, int, int, const std::string&) {
    said.push_back(text);
    return int(mrOk);
  });
  for (const auto& c : cases) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(c.Type), c.Bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    said.clear();
    TBitmap picture;
    ReadClipboardImage(record, picture, false);
    EXPECT_EQ(picture.Width(), c.Width) << c.Type << " " << c.Said;
    if (*c.Said) {
      ASSERT_EQ(said.size(), 1u) << c.Said;
      EXPECT_NE(said[0].find(c.Said), std::string::npos) << said[0];
    } else {
      EXPECT_TRUE(said.empty());
    }
  }
  SetMessageHandler({});
}

TEST_F(ClipboardTest, WholeLayerCopyCarriesTheLayerMaskAndTransparency) {
  TStandaloneDocument d;
  AddFirstLayer(d, RandomBitmap(50, 40, 1));
  const TBitmap layerMask = RandomMask(20, 10, 4);
  AddLayerFromBitmap(d, "#1", RandomBitmap(20, 10, 2), &layerMask, TPoint{5, 6});
  ASSERT_TRUE(CopySelection(d, record));
  TBitmap picture, mask;
  GetClipboardImageAndMask(record, picture, mask);
  EXPECT_TRUE(SameBitmaps(mask, layerMask));
  // A transparent bitmap records its key as a mask and comes back transparent.
  TBitmap keyed = RandomBitmap(8, 8, 5);
  keyed.FillRect(TRect{0, 0, 4, 8}, RGB(1, 2, 3));
  keyed.Transparent = true;
  keyed.TransparentColor = RGB(1, 2, 3);
  CopyBitmapWithMask(record, &keyed, nullptr);
  GetClipboardImageAndMask(record, picture, mask);
  EXPECT_TRUE(picture.Transparent);
  EXPECT_EQ(picture.TransparentColor, RGB(1, 2, 3));
  EXPECT_EQ(CountBetween(mask, 255, 255), 32);
  // An empty bitmap empties the clipboard and the record.
  CopyBitmapWithMask(record, nullptr, nullptr);
  EXPECT_FALSE(ClipboardHasImage());
  EXPECT_FALSE(record.Valid);
}

TEST_F(ClipboardTest, PasteIntoSelectionCentresOrFits) {
  for (bool fit : {false, true}) {
    SCOPED_TRACE(fit);
    TStandaloneDocument d;
    AddFirstLayer(d, TBitmap(120, 100, pf24bit, clWhite));
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ForeignCopy(red);
    // A selection larger than the image.
    Select(d, ssRect, TRect{-40, 10, 160, 90});
    ASSERT_TRUE(PasteIntoSelection(d, record, fit));
    TRect painted;
    FindTrimRect(d.Image.Layers[0].Image, 0, clWhite, painted);
    if (fit) {
      // 20 x 10 fitted to 200 x 80: 160 x 80, centred on the selection, cut to the image.
      EXPECT_EQ(painted, (TRect{0, 10, 120, 90}));
    } else {
      EXPECT_EQ(painted, (TRect{50, 45, 70, 55}));
    }
    EXPECT_EQ(d.Image.Layers[0].Image.GetPixel(60, 50), RGB(255, 0, 0));
  }
  // An elliptical selection keeps the picture inside its feathered edge.
  TStandaloneDocument d;
  AddFirstLayer(d, TBitmap(100, 100, pf24bit, clWhite));
  QImage red(100, 100, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ForeignCopy(red);
  Select(d, ssEllipse, TRect{0, 0, 100, 100});
  ASSERT_TRUE(PasteIntoSelection(d, record, false));
  EXPECT_EQ(d.Image.Layers[0].Image.GetPixel(0, 0), clWhite);
  EXPECT_EQ(d.Image.Layers[0].Image.GetPixel(50, 50), RGB(255, 0, 0));
}

TEST_F(ClipboardTest, PasteVariants) {
  TStandaloneDocument d;
  AddFirstLayer(d, TBitmap(60, 40, pf24bit, clWhite));
  // Left half the picture, right half its mask.
  QImage halves(20, 6, QImage::Format_RGB32);
  halves.fill(qRgb(0, 0, 200));
  for (int y = 0; y < 6; ++y)
    for (int x = 10; x < 20; ++x) halves.setPixel(x, y, x < 15 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  ForeignCopy(halves);
  int i = PasteWithMask(d, record, "#1");
  ASSERT_GE(i, 0);
  EXPECT_EQ(d.Image.Layers[i].Image.Width(), 10);
  EXPECT_EQ(d.Image.Layers[i].Mask.ScanLine(0)[0], 0);
  EXPECT_EQ(d.Image.Layers[i].Mask.ScanLine(0)[3 * 9], 255);
  // The foreground colour through the picture as a mask.
  d.Foreground = RGB(0, 128, 0);
  i = PasteWithMask2(d, record, "#2");
  EXPECT_EQ(d.Image.Layers[i].Image.GetPixel(3, 3), RGB(0, 128, 0));
  EXPECT_EQ(d.Image.Layers[i].Mask.ScanLine(0)[3 * 19], 255);
  // The picture as the active layer's mask: inverted grey, fitted to the layer.
  ASSERT_TRUE(PasteAsAlpha(d, record));
  EXPECT_EQ(d.Image.Layers[i].Mask.Width(), 20);
  EXPECT_EQ(d.Image.Layers[i].Mask.ScanLine(0)[3 * 19], 0);
  // As a new image: a masked copy is laid over the background colour.
  Select(d, ssEllipse, TRect{0, 0, 60, 40});
  d.Image.SetActiveLayerIndex(0);
  ASSERT_TRUE(CopySelection(d, record));
  d.Background = RGB(9, 9, 9);
  ASSERT_TRUE(PasteAsNewImage(d, record));
  ASSERT_EQ(d.Opened.size(), 1u);
  EXPECT_EQ(d.Opened[0].ColorCount, 16777216);
  EXPECT_EQ(d.Opened[0].Image.GetPixel(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(d.Opened[0].Image.GetPixel(30, 20), clWhite);
}

TEST_F(ClipboardTest, CropsToTheSelection) {
  TStandaloneDocument d;
  AddFirstLayer(d, RandomBitmap(80, 60, 1));
  AddLayerFromBitmap(d, "#1", RandomBitmap(10, 10, 2), nullptr, TPoint{30, 25});
  Select(d, ssRect, TRect{20, 15, 70, 45});
  // Without an undo step the crop still happens and records nothing.
  ASSERT_TRUE(CropAllLayers(d));
  EXPECT_EQ(d.Image.Layers[0].Image.Width(), 50);
  EXPECT_EQ(d.Image.Layers[1].Left, 10);
  EXPECT_EQ(d.Image.Layers[1].Top, 10);
  // With one, the shift is its parameters 5 and 6.
  d.History.AddUndoLayerStep(d.Image.Layers[0], uwImageAndMask, "Recadrer");
  Select(d, ssEllipse, TRect{5, 5, 45, 25});
  d.Image.SetActiveLayerIndex(0);
  ASSERT_TRUE(CropAllLayers(d));
  EXPECT_EQ(GetUndoStepParam(*d.History.GetCurrentUndoStep(), 5), -5);
  EXPECT_EQ(GetUndoStepParam(*d.History.GetCurrentUndoStep(), 6), -5);
  EXPECT_EQ(d.Image.Layers[0].Image.Width(), 40);
  EXPECT_EQ(d.Image.Layers[0].Image.GetPixel(0, 0), d.Background);  // outside the ellipse
  // Undone and redone as the shell does it: the snapshot, then the other layers.
  const uint64_t cropped = Checksum(d.Image.Layers[0].Image);
  TUndoLayerItem* step = d.History.GetCurrentUndoStep();
  d.History.UndoStep();
  ReplayAllLayerChange(d, *step, true);
  EXPECT_EQ(d.Image.Layers[0].Image.Width(), 50);
  EXPECT_EQ(d.Image.Layers[1].Left, 10);
  d.History.RedoStep();
  ReplayAllLayerChange(d, *step, false);
  EXPECT_EQ(d.Image.Layers[1].Left, 5);
  EXPECT_EQ(Checksum(d.Image.Layers[0].Image), cropped);
  // The active layer cut to an ellipse: its mask hides the corners.
  d.Image.SetActiveLayerIndex(1);
  Select(d, ssEllipse, TRect{5, 5, 15, 15});
  ASSERT_TRUE(CropActiveLayerToSelection(d));
  const TLayerItem& l = d.Image.Layers[1];
  EXPECT_EQ(Bounds(l.Left, l.Top, l.Image.Width(), l.Image.Height()), (TRect{5, 5, 15, 15}));
  EXPECT_EQ(l.Mask.ScanLine(0)[0], 255);
  // The selection made a layer, turned a quarter clockwise, at the selection's place.
  Select(d, ssRect, TRect{2, 3, 12, 7});
  d.Image.SetActiveLayerIndex(0);
  const int t = TransformSelectionLayer(d, "#3", 3);
  ASSERT_GE(t, 0);
  EXPECT_EQ(d.Image.Layers[t].Image.Width(), 4);
  EXPECT_EQ(d.Image.Layers[t].Image.Height(), 10);
  EXPECT_EQ(d.Image.Layers[t].Left, 2);
  EXPECT_FALSE(d.Selection.Visible);
  // The selection's content as the fill pattern.
  Select(d, ssEllipse, TRect{0, 0, 20, 20});
  d.Image.SetActiveLayerIndex(0);
  ASSERT_TRUE(DefinePatternFromSelection(d));
  EXPECT_EQ(d.FillPattern.Width(), 20);
  EXPECT_EQ(d.FillPattern.GetPixel(0, 0), d.Background);
}

// --- Between two processes ---------------------------------------------------------------

namespace {

// A photograph's worth of pixels: smooth, with some grain.
TBitmap Photograph(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t grain = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 28;
      row[3 * x] = uint8_t(x * 255 / w + grain);
      row[3 * x + 1] = uint8_t(y * 255 / h + grain);
      row[3 * x + 2] = uint8_t((x + y) & 255);
    }
  }
  return b;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A process of this test program on the X server given, playing a part.
struct Part {
  QProcess Process;
  QByteArray Out;
  Part(const char* part, const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_CLIPBOARD_PART", part);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    // libxkbcommon-x11 hands strndup a buffer without an ending zero, which strndup
    // allows: the sanitizer's strict string checks would end the part as it connects
    if (env.contains("ASAN_OPTIONS")) env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    Process.setProcessEnvironment(env);
    Process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Clipboard.Part")});
  }
  // The line that starts with word, once the process says it.
  std::string Line(const char* word) {
    const QByteArray start = QByteArray(word) + ' ';
    for (;;) {
      for (const QByteArray& l : Out.split('\n'))
        if (l.startsWith(start)) return l.mid(start.size()).toStdString();
      if (!Process.waitForReadyRead(120000)) return "(none) " + Out.toStdString();
      Out += Process.readAllStandardOutput();
    }
  }
};

}  // namespace

// Not a test of its own: a part the processes of the test below play.
TEST(Clipboard, Part) {
  const QByteArray part = qgetenv("QM_CLIPBOARD_PART");
  if (part.isEmpty()) return;
  EnsureGuiApp();
  SetMessageHandler([](const std::string& text, int, int, const std::string&) {
    Say("message " + text);
    return int(mrOk);
  });
  if (part == "copy") {
    // copies, says so, and serves the clipboard until its input ends
    TBitmap picture = Photograph(6000, 4000);
    const uint64_t sum = Checksum(picture);
    CopyBitmapWithMask(ClipboardData(), std::move(picture), TBitmap());
    Say("copied " + std::to_string(sum));
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
  } else if (part == "paste") {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    Say("offered " + (data ? data->formats().join(' ').toStdString() : std::string()));
    TBitmap picture;
    ReadClipboardImage(ClipboardData(), picture, false);
    Say("pasted " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " " +
        std::to_string(picture.Empty() ? 0 : Checksum(picture)));
    // as another program takes it: the PNG's bytes (asked again while the copy, busy
    // writing them, answers too late), read by the PNG library
    QImageReader::setAllocationLimit(0);
    QByteArray bytes;
    for (int i = 0; i < 3 && data && bytes.isEmpty(); ++i) bytes = data->data(QStringLiteral("image/png"));
    const QImage png = QImage::fromData(bytes, "PNG");
    Say("png " + std::to_string(png.width()) + "x" + std::to_string(png.height()));
  }
}

// A 24-megapixel picture copied in one process of the program is pasted whole in
// another: the copy offers only types that carry it whole (no icon, which holds 256
// pixels at most), and the paste takes one of those. Two processes need a real X
// server: one of Xvfb's, when it is installed.
TEST(Clipboard, APhotographCopiedInOneProcessIsPastedWholeInAnother) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb: two processes need an X server to share a clipboard";
  EnsureGuiApp();
  // a display of its own: the server picks a free number and writes it once it takes
  // connections
  QProcess server;
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForStarted(10000));
  QByteArray number;
  for (int i = 0; i < 300 && !number.endsWith('\n') && server.state() == QProcess::Running; ++i) {
    server.waitForReadyRead(100);
    number += server.readAllStandardOutput();
  }
  bool started = false;
  const int displayNumber = number.trimmed().toInt(&started);
  ASSERT_TRUE(started && number.endsWith('\n')) << "Xvfb did not start";
  const QString display = QStringLiteral(":%1").arg(displayNumber);

  Part copy("copy", display);
  const std::string sum = copy.Line("copied");
  ASSERT_EQ(sum.find("(none)"), std::string::npos) << sum;
  Part paste("paste", display);
  const std::string offered = paste.Line("offered");
  EXPECT_NE(offered.find("image/png"), std::string::npos) << offered;
  EXPECT_NE(offered.find("image/bmp"), std::string::npos) << offered;
  for (const char* reduced : {"image/x-icon", "image/vnd.microsoft.icon", "image/ico", "image/cur", "image/jpeg"})
    EXPECT_EQ(offered.find(reduced), std::string::npos) << offered;
  EXPECT_EQ(paste.Line("pasted"), "6000x4000 " + sum) << paste.Out.toStdString();
  EXPECT_EQ(paste.Line("png"), "6000x4000") << paste.Out.toStdString();
  EXPECT_EQ(paste.Out.indexOf("message "), -1) << paste.Out.toStdString();
  ASSERT_TRUE(paste.Process.waitForFinished(60000));
  copy.Process.write("end\n");
  ASSERT_TRUE(copy.Process.waitForFinished(60000));
  server.terminate();
  server.waitForFinished(10000);
}
