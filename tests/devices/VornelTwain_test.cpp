// The driver over our data source manager and SANE's real test device: what a scan
// delivers is compared with scanimage's output for the same device and options.
#include "devices/VornelTwain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/qt/QtBitmap.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/UiTexts.h"
#include "support/QtTestApp.h"
#include "support/SaneTestDevice.h"
#include "support/TextTable.h"

using namespace qm;
using namespace qm::twain;

namespace {

std::string Folder(const std::string& name) {
  const char* base = std::getenv("QM_TEST_TMP");
  return std::string(base ? base : "tmp") + "/twain_" + name + "_" + std::to_string(::getpid());
}

// A driver over our manager, and what its events delivered.
struct TScan {
  TVornelTwain Twain;
  std::vector<TBitmap> Images;
  std::vector<std::pair<int, int>> Errors;
  int Cancels = 0;
  int CancelAt = 0;  // the image (counted from 1) whose handler sets Cancel

  TScan() {
    test::App();
    Twain.LibraryFolder = QM_TWAIN_DSM_FOLDER;
    Twain.OnTwainAcquire = [this](TVornelTwain&, int, TBitmap& image, bool& cancel) {
      Images.push_back(std::move(image));
      // cancel is set only when the count just reached CancelAt; since the count is at least 1
      // after the push, the default CancelAt of 0 never cancels. With CancelAt = 1 the first page
      // gives size 1 and cancels the series.
      cancel = int(Images.size()) == CancelAt;
    };
    // The file is read into a bitmap inside the handler, because the file-transfer case later
    // checks that no .bmp is left in the folder once the handler has returned.
    Twain.OnSourceFileTransfer = [this](TVornelTwain&, int, const std::string& file, TTwainFormat format, bool&) {
      EXPECT_EQ(format, tfBMP);
      Images.push_back(BitmapFromQImage(QImage(QString::fromStdString(file))));
    };
    // Each error is kept as (code, additional) in arrival order, so a case can compare the whole
    // list at once, as FeederSeries does.
    Twain.OnAcquireError = [this](TVornelTwain&, int, int code, int additional) { Errors.emplace_back(code, additional); };
    Twain.OnAcquireCancel = [this](TVornelTwain&, int) { ++Cancels; };
    // LibraryFolder must already be set here: with the default folder the library does not load
    // (see the first test), and then the manager load finds no sources.
    Twain.SetLibraryLoaded(true);
    Twain.SetSourceManagerLoaded(true);
  }

  // Opens the default source and enables it as the scanning command does, and waits
  // until the source is disabled again.
  TTwainSource* Acquire(TTwainTransferMode mode = ttmMemory) {
    // Index -1 gives the default source, which follows SANE_DEFAULT_DEVICE or the chooser's last
    // choice. A null result means the manager offered no source.
    TTwainSource* s = Twain.GetTwainSource(-1);
    if (!s) return nullptr;
    // The transfer mode is set before the source is loaded and enabled, so the series that starts
    // on enabling uses it.
    s->TransferMode = mode;
    s->SetTwainSourceLoaded(true);
    s->SetTwainSourceEnabled(true);
    // With QM_TWAIN_AUTOSCAN set, enabling runs a whole series without the options dialog, and the
    // source disables itself when the series ends. Returning only after that lets callers inspect
    // Images, Errors and Cancels.
    WaitDisabled(*s);
    return s;
  }

  // qWait runs the event loop while it sleeps, so the driver's events and handlers are delivered
  // during the poll. If the deadline expires the loop simply stops, so callers still check
  // Enabled() themselves.
  static void WaitDisabled(TTwainSource& s) {
    QDeadlineTimer deadline(60000);  // a guard against a hang, not a timing
    while (s.Enabled() && !deadline.hasExpired()) QTest::qWait(2);
  }
};

// The variable is process-wide, so each test sets it at its start rather than relying on what an
// earlier test left.
void AutoScan(bool on) {
  if (on)
    setenv("QM_TWAIN_AUTOSCAN", "1", 1);
  else
    unsetenv("QM_TWAIN_AUTOSCAN");
}

// The colour scanimage gives at (x, y).
TColor PnmColor(const test::TPnm& p, int x, int y) {
  // Each row starts RowBytes() apart, so any padding at the end of a row is skipped.
  const uint8_t* row = p.Data.data() + size_t(y) * p.RowBytes();
  // 1-bit rows pack the leftmost pixel in the high bit, and a set bit is black. For x = 10 that is
  // byte 1, shifted by 7 - 2 = 5.
  if (p.Bits) return (row[x / 8] >> (7 - x % 8)) & 1 ? clBlack : clWhite;
  // Channel samples sit SampleBytes apart, so taking offsets 0, SampleBytes and 2·SampleBytes
  // reads each sample's first byte. For 16-bit colour these are bytes 0, 2 and 4.
  const uint8_t* s = row + size_t(x) * p.Channels * p.SampleBytes;  // 16-bit samples: high byte first
  // A grey sample is repeated into all three channels so it compares equal to a grey pixel of the
  // bitmap.
  return p.Channels == 3 ? RGB(s[0], s[p.SampleBytes], s[2 * p.SampleBytes]) : RGB(s[0], s[0], s[0]);
}

::testing::AssertionResult SameAsPnm(const TBitmap& b, const test::TPnm& p) {
  // Heights must match exactly, but the bitmap may be narrower. In the ppl-loss cases the device
  // drops pixels at the end of each line, while scanimage runs with ppl-loss 0, so only the
  // bitmap's own columns are compared.
  if (b.Height() != p.Height || b.Width() > p.Width)
    return ::testing::AssertionFailure() << b.Width() << "x" << b.Height() << " vs " << p.Width << "x" << p.Height;
  // The scan stops at the first differing pixel and reports its position and both colours. The
  // colours are printed in hex.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.GetPixel(x, y) != PnmColor(p, x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << std::hex << b.GetPixel(x, y)
                                             << " vs " << PnmColor(p, x, y);
  return ::testing::AssertionSuccess();
}

// ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on, and
// only the recorded failure marks it as failed.
void WriteSetting(const std::string& folder, const std::string& section, const std::string& key,
                  const std::string& value) {
  TIniFile ini(folder + "/Twain.ini");
  ini.WriteString(section, key, value);
  ASSERT_TRUE(ini.Save());
}

}  // namespace

// The real manager is planted in the current folder and in TMPDIR to show that the driver looks
// for it only in LibraryFolder.
TEST(Twain, TheManagerLoadsOnlyFromTheLibraryFolder) {
  test::App();
  const std::string folder = Folder("planted");
  std::filesystem::create_directories(folder);
  // The real manager planted in the current and the temporary folder is not taken.
  const std::string real = std::string(QM_TWAIN_DSM_FOLDER) + "/" + kTwainManagerFileName;
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The current folder is restored at the end of the test. Every check in between is an EXPECT, so
  // nothing returns early and skips the restore.
  std::filesystem::current_path(folder);
  std::filesystem::copy_file(real, folder + "/" + kTwainManagerFileName);
  setenv("TMPDIR", folder.c_str(), 1);
  {
    // The test program's folder holds no manager: the default is the installation's
    // library folder, which does not exist here.
    TVornelTwain twain;
    EXPECT_EQ(twain.LibraryFolder, DefaultTwainLibraryFolder());
    EXPECT_TRUE(twain.LibraryFolder.ends_with("/lib/quillomatic")) << twain.LibraryFolder;
    twain.SetLibraryLoaded(true);
    EXPECT_FALSE(twain.LibraryLoaded());
    twain.SetSourceManagerLoaded(true);
    // With no manager loaded, the source count is 0, there is no default source, and the chooser
    // reports -1.
    EXPECT_EQ(twain.SourceCount(), 0);
    EXPECT_EQ(twain.GetTwainSource(-1), nullptr);
    EXPECT_EQ(twain.SelectTwainSource(), -1);
  }
  {
    // A file of that name that is no library.
    std::filesystem::create_directories(folder + "/fake");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // LoadTwainLibrary reads it.
    std::ofstream(folder + "/fake/" + kTwainManagerFileName) << "not a library";
    TVornelTwain twain;
    twain.LibraryFolder = folder + "/fake";
    EXPECT_FALSE(twain.LoadTwainLibrary());
  }
  // Both are restored so that later tests resolve paths and temporary files as before.
  unsetenv("TMPDIR");
  std::filesystem::current_path(cwd);
}

TEST(Twain, TwelveSourcesEnumerateAndTheDefaultFollowsTheChooser) {
  test::TSaneTestDevice device;
  // The variable is set before the driver loads, so the manager sees it when it picks the default
  // source.
  setenv("SANE_DEFAULT_DEVICE", "test:4", 1);
  {
    TScan scan;
    ASSERT_TRUE(scan.Twain.LibraryLoaded());
    ASSERT_TRUE(scan.Twain.SourceManagerLoaded());
    // The test device offers twelve sources, named test:0 to test:11 with matching Index values,
    // as the loop checks.
    ASSERT_EQ(scan.Twain.SourceCount(), 12);
    for (int i = 0; i < 12; ++i) {
      TTwainSource* s = scan.Twain.GetTwainSource(i);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Index, i);
      EXPECT_EQ(s->ProductName(), "test:" + std::to_string(i));
      EXPECT_EQ(s->Manufacturer(), "Noname");
      EXPECT_EQ(s->ProductFamily(), "frontend-tester");
    }
    EXPECT_EQ(scan.Twain.GetTwainSource(12), nullptr);
    EXPECT_EQ(scan.Twain.GetTwainSource(-1)->Index, 4);  // SANE_DEFAULT_DEVICE

    // The handler is registered before SelectTwainSource, whose modal chooser it drives.
    test::WhenModal([](QWidget* chooser) {
      EXPECT_EQ(chooser->windowTitle(), "Sélectionner la source");
      chooser->findChild<QListWidget*>("LstSources")->setCurrentRow(7);
      QTest::mouseClick(chooser->findChild<QPushButton*>("BtnSelect"), Qt::LeftButton);
    });
    EXPECT_EQ(scan.Twain.SelectTwainSource(), 7);
    EXPECT_EQ(scan.Twain.GetTwainSource(-1)->Index, 7);

    test::WhenModal([](QWidget* chooser) {
      EXPECT_EQ(chooser->findChild<QListWidget*>("LstSources")->currentRow(), 7);
      QTest::mouseClick(chooser->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
    });
    // Cancelling returns -1 and keeps the earlier choice: the next driver still gets index 7 as
    // its default.
    EXPECT_EQ(scan.Twain.SelectTwainSource(), -1);
  }
  TScan again;  // the choice outlives the manager
  EXPECT_EQ(again.Twain.GetTwainSource(-1)->Index, 7);
  // Closing the manager with false succeeds and leaves no sources behind.
  EXPECT_TRUE(again.Twain.CloseTwainSourceManager(false));
  EXPECT_FALSE(again.Twain.SourceManagerLoaded());
  EXPECT_EQ(again.Twain.SourceCount(), 0);
  unsetenv("SANE_DEFAULT_DEVICE");
}

TEST(Twain, PagesArriveAsScanimageWritesThem) {
  using Options = std::map<std::string, std::string>;
  const Options grey157 = {{"resolution", "157"}, {"br_x", "25.5"}, {"br_y", "20"}};
  const Options colour = {{"mode", "Color"}};
  const Options black = {{"depth", "1"}, {"test-picture", "\"Solid black\""}};
  // File transfers come back through QImage, so their pixel format is not compared (see below);
  // only their pixels are.
  const struct {
    const char* what;
    Options options;
    TTwainTransferMode mode;
    TPixelFormat format;  // of memory and native transfers
    std::vector<std::string> reference;  // scanimage's options where they differ from ours
  } cases[] = {
      {"grey rows of 157 pixels", grey157, ttmMemory, pf8bit, {}},
      {"grey rows of 157 pixels, native", grey157, ttmNative, pf8bit, {}},
      {"grey rows of 157 pixels, file", grey157, ttmFile, pf24bit, {}},
      {"colour", colour, ttmMemory, pf24bit, {}},
      {"colour, native", colour, ttmNative, pf24bit, {}},
      {"colour, file", colour, ttmFile, pf24bit, {}},
      {"1-bit solid black", black, ttmMemory, pf1bit, {}},
      {"1-bit solid black, native", black, ttmNative, pf1bit, {}},
      {"16-bit colour", {{"mode", "Color"}, {"depth", "16"}}, ttmMemory, pf24bit, {}},
      {"16-bit grey", {{"depth", "16"}}, ttmMemory, pf8bit, {}},
      {"three-pass colour", {{"mode", "Color"}, {"three-pass", "true"}, {"three-pass-order", "GBR"}}, ttmMemory,
       pf24bit, {}},
      {"pixels lost at the end of colour lines", {{"mode", "Color"}, {"ppl-loss", "7"}}, ttmMemory, pf24bit,
       {"--ppl-loss", "0"}},
      {"pixels lost at the end of grey lines", {{"ppl-loss", "3"}, {"br_x", "25.5"}, {"resolution", "157"}},
       ttmMemory, pf8bit, {"--ppl-loss", "0"}},
      {"a hand scanner's unknown height", {{"mode", "Color"}, {"hand-scanner", "true"}}, ttmMemory, pf24bit, {}},
  };
  AutoScan(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TSaneTestDevice device(c.options);
    // TMPDIR points into the case's device folder, which is the folder the final loop searches for
    // leftover .bmp files.
    setenv("TMPDIR", device.Folder().c_str(), 1);
    // The reference is scanimage's PNM of the same device with the same options, plus the case's
    // reference arguments. For example, "--ppl-loss 0" makes scanimage return full lines, so the
    // width check turns into "narrower than".
    std::vector<std::string> args = {"-d", "test:0", "--format=pnm"};
    args.insert(args.end(), c.reference.begin(), c.reference.end());
    test::TPnm expected;
    ASSERT_TRUE(test::RunScanimage(args, device.Folder() + "/reference.pnm"));
    ASSERT_TRUE(test::ReadPnm(device.Folder() + "/reference.pnm", expected));

    TScan scan;
    TTwainSource* source = scan.Acquire(c.mode);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->Enabled());
    EXPECT_TRUE(scan.Errors.empty());
    ASSERT_EQ(scan.Images.size(), 1u);
    const TBitmap& image = scan.Images[0];
    if (c.mode != ttmFile) {
      EXPECT_EQ(image.PixelFormat(), c.format);
    }
    EXPECT_TRUE(SameAsPnm(image, expected));
    if (c.reference.empty()) {
      EXPECT_EQ(image.Width(), expected.Width);
    } else {
      EXPECT_LT(image.Width(), expected.Width);
    }
    // For 157 dpi, XPelsPerMeter = lround(157 · 100 / 2.54) = lround(6181.1) = 6181. When no
    // resolution option is given, the resolution is 50.
    if (c.mode == ttmMemory) {
      EXPECT_EQ(int(source->ImageInfo.ImageWidth), image.Width());
      EXPECT_EQ(Fix32ToFloat(source->ImageInfo.XResolution), std::stod(c.options.count("resolution") ? c.options.at("resolution") : "50"));
      EXPECT_EQ(source->XPelsPerMeter, int(std::lround(Fix32ToFloat(source->ImageInfo.XResolution) * 100 / 2.54)));
    }
    // The file of a file transfer is gone once its handler returned.
    for (const auto& entry : std::filesystem::directory_iterator(device.Folder()))
      EXPECT_NE(entry.path().extension(), ".bmp") << entry.path();
  }
  unsetenv("TMPDIR");
}

TEST(Twain, BlackAndWhiteIsVanillaAndReadsTheUnitsInInches) {
  AutoScan(true);
  test::TSaneTestDevice device(test::TSaneOptions{{"depth", "1"}, {"test-picture", "\"Solid black\""}});
  TScan scan;
  TTwainSource* source = scan.Acquire();
  ASSERT_EQ(scan.Images.size(), 1u);
  // A 1-bit page carries a two-entry palette, white at index 0 and black at index 1. The
  // solid-black picture therefore reads black at (0, 0).
  EXPECT_EQ(scan.Images[0].Palette(), (std::vector<TColor>{clWhite, clBlack}));
  EXPECT_EQ(scan.Images[0].GetPixel(0, 0), clBlack);
  uint8_t offered = 0;
  TTwainUnit unit = tuOther;
  EXPECT_EQ(source->GetUnitsCapability(cmGetCurrent, offered, unit), crSuccess);
  EXPECT_EQ(unit, tuInches);
  // offered is a bit mask of the units; here exactly the inches bit is set.
  EXPECT_EQ(offered, 1u << TWUN_INCHES);
  TTwainEnumeration e;
  EXPECT_EQ(source->GetEnumerationCapability(ICAP_PIXELFLAVOR, cmGet, e), crSuccess);
  EXPECT_EQ(int(e.ItemType), TWTY_UINT16);
  EXPECT_EQ(e.Items, std::vector<std::string>{"1"});  // vanilla: the device scans 1-bit pages
  EXPECT_EQ(source->GetEnumerationCapability(ICAP_BITDEPTH, cmGet, e), crUnsupported);
  // Once the source is unloaded, capability queries answer crInvalidState instead of a value.
  source->SetTwainSourceLoaded(false);
  EXPECT_EQ(source->GetEnumerationCapability(ICAP_UNITS, cmGet, e), crInvalidState);
}

TEST(Twain, FeederSeries) {
  const struct {
    const char* what;
    std::string readStatus;
    int cancelAt;
    size_t images;
    std::vector<std::pair<int, int>> errors;
    int cancels;
  } cases[] = {
      {"ten pages, then the feeder is empty", "Default", 0, 10, {}, 0},
      {"the handler cancels the first page", "Default", 1, 1, {}, 0},
      {"every page jams; the series goes on", "SANE_STATUS_JAMMED", 0, 0,
       std::vector<std::pair<int, int>>(10, {TWRC_FAILURE, TWCC_PAPERJAM}), 0},
      {"the device cancels the page", "SANE_STATUS_CANCELLED", 0, 0, {}, 1},
  };
  AutoScan(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // read-status-code selects what the device reports for each page: jammed pages produce one
    // (TWRC_FAILURE, TWCC_PAPERJAM) error each, with the series going on through all ten, while a
    // cancelled page yields one cancel event.
    test::TSaneTestDevice device(test::TSaneOptions{{"read-status-code", c.readStatus}});
    // The feeder is chosen in the device folder's Twain.ini before the driver and source are
    // opened.
    WriteSetting(device.Folder(), "test:0", "source", "Automatic Document Feeder");
    TScan scan;
    scan.CancelAt = c.cancelAt;
    TTwainSource* source = scan.Acquire();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(scan.Images.size(), c.images);
    EXPECT_EQ(scan.Errors, c.errors);
    EXPECT_EQ(scan.Cancels, c.cancels);
    EXPECT_FALSE(source->Enabled());
    EXPECT_TRUE(source->Loaded());  // disabled, not closed for want of it
    // The source takes a second series.
    if (c.cancelAt == 1) {
      scan.Images.clear();
      scan.CancelAt = 0;
      source->SetTwainSourceEnabled(true);
      TScan::WaitDisabled(*source);
      // The device holds ten sheets. The cancelled series delivered one page but had already read
      // the next one, so 10 - 2 = 8 remain.
      EXPECT_EQ(scan.Images.size(), 8u);  // the first series fed two sheets
    }
  }
}

// The next sheet is read while a page is taken: a handler that closes the source
// meanwhile stops that read, and the device takes the next series.
TEST(Twain, ClosingTheSourceWhileAPageIsTakenStopsTheNextSheet) {
  AutoScan(true);
  test::TSaneTestDevice device;
  WriteSetting(device.Folder(), "test:0", "source", "Automatic Document Feeder");
  TScan scan;
  TTwainSource* source = scan.Twain.GetTwainSource(-1);
  ASSERT_NE(source, nullptr);
  // The handler is replaced after construction so that it can unload the source in the middle of
  // the series, at the first page.
  scan.Twain.OnTwainAcquire = [&scan, source](TVornelTwain&, int, TBitmap& image, bool&) {
    scan.Images.push_back(std::move(image));
    if (scan.Images.size() == 1) source->SetTwainSourceLoaded(false);
  };
  source->SetTwainSourceLoaded(true);
  source->SetTwainSourceEnabled(true);
  TScan::WaitDisabled(*source);
  // Only the first page arrives; the sheet being read at that moment is dropped.
  EXPECT_EQ(scan.Images.size(), 1u);
  EXPECT_FALSE(source->Loaded());
  scan.Twain.OnTwainAcquire = [&scan](TVornelTwain&, int, TBitmap& image, bool&) {
    scan.Images.push_back(std::move(image));
  };
  // Reloading reopens the device with its feeder refilled, so the second series delivers ten pages
  // on top of the first one.
  source->SetTwainSourceLoaded(true);
  source->SetTwainSourceEnabled(true);
  TScan::WaitDisabled(*source);
  // the test device, opened again, has its ten sheets again
  EXPECT_EQ(scan.Images.size(), 11u);
  for (const TBitmap& page : scan.Images) EXPECT_FALSE(page.Empty());
}

// A colour page the handler leaves behind, whatever it then holds, lends its memory to
// the next page of the series, which arrives whole.
TEST(Twain, APageGivenBackTakesTheNextOne) {
  AutoScan(true);
  test::TSaneTestDevice device(test::TSaneOptions{{"mode", "Color"}});
  WriteSetting(device.Folder(), "test:0", "source", "Automatic Document Feeder");
  test::TPnm expected;
  ASSERT_TRUE(test::RunScanimage({"-d", "test:0", "--format=pnm"}, device.Folder() + "/reference.pnm"));
  ASSERT_TRUE(test::ReadPnm(device.Folder() + "/reference.pnm", expected));
  TScan scan;
  std::vector<const uint8_t*> memory;
  scan.Twain.OnTwainAcquire = [&scan, &memory](TVornelTwain&, int, TBitmap& image, bool&) {
    // The clone is taken before the page is overwritten, so Images keeps each page as it was
    // delivered.
    scan.Images.push_back(image.Clone());
    memory.push_back(image.Bits());
    // Filling the page and setting Transparent tests that the next page overwrites the whole
    // buffer and clears Transparent: each clone must still match the reference and must not be
    // transparent.
    image.FillRect(TRect{0, 0, image.Width(), image.Height()}, RGB(255, 0, 255));
    image.Transparent = true;
  };
  scan.Acquire();
  ASSERT_EQ(scan.Images.size(), 10u);
  for (size_t i = 0; i < scan.Images.size(); ++i) {
    EXPECT_TRUE(SameAsPnm(scan.Images[i], expected)) << "page " << i + 1;
    EXPECT_FALSE(scan.Images[i].Transparent) << "page " << i + 1;
    // Every page arrives in the memory of the first page.
    if (i > 0) EXPECT_EQ(memory[i], memory[0]) << "page " << i + 1;
  }
}

TEST(Twain, EnablingOnTheEmptyFeederLeavesTheSourceDisabled) {
  AutoScan(true);
  test::TSaneTestDevice device;
  WriteSetting(device.Folder(), "test:0", "source", "Automatic Document Feeder");
  TScan scan;
  scan.CancelAt = 9;  // the tenth sheet is fed to learn that there is one, then dropped
  TTwainSource* source = scan.Acquire();
  ASSERT_EQ(scan.Images.size(), 9u);
  // No wait is needed here: on the empty feeder, enabling returns already disabled, the source
  // stays loaded and nothing is delivered.
  source->SetTwainSourceEnabled(true);
  EXPECT_FALSE(source->Enabled());
  EXPECT_TRUE(source->Loaded());
  EXPECT_EQ(scan.Images.size(), 9u);
}

TEST(TwainDialog, TheUserChoosesTheFeederScansAndCloses) {
  // Without autoscan, enabling the source opens the options dialog and waits for the user.
  AutoScan(false);
  test::TSaneTestDevice device;
  // The dialog is found among visible top-level widgets by its object name, because a closed
  // dialog may stay hidden rather than be destroyed.
  auto findDialog = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TScanOptionsDialog" && w->isVisible()) return w;
    return nullptr;
  };
  {
    TScan scan;
    TTwainSource* source = scan.Twain.GetTwainSource(-1);
    source->SetTwainSourceLoaded(true);
    source->SetTwainSourceEnabled(true);
    ASSERT_TRUE(source->Enabled());
    QWidget* dialog = findDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->windowTitle().startsWith("Options de numérisation"));
    EXPECT_EQ(dialog->findChild<QLabel*>("LblMode")->text(), "Mode :");
    EXPECT_EQ(dialog->findChild<QLabel*>("LblResolution")->text(), "Résolution :");
    EXPECT_EQ(dialog->findChild<QPushButton*>("BtnClose")->text(), "Fermer");
    auto* sourceBox = dialog->findChild<QComboBox*>("CmbSource");
    auto* modeBox = dialog->findChild<QComboBox*>("CmbMode");
    EXPECT_EQ(dialog->findChild<QComboBox*>("CmbDepth")->currentText(), "8 bits");
    EXPECT_EQ(dialog->findChild<QComboBox*>("CmbResolution")->currentText(), "50 ppp");
    EXPECT_EQ(modeBox->currentText(), "Niveaux de gris");
    // The entries are chosen by their displayed French texts: the feeder as source and colour as
    // mode.
    sourceBox->setCurrentIndex(sourceBox->findText("Chargeur de documents"));
    modeBox->setCurrentIndex(modeBox->findText("Couleur"));
    auto* scanButton = dialog->findChild<QPushButton*>("BtnScan");
    EXPECT_EQ(scanButton->text(), "Numériser");
    QTest::mouseClick(scanButton, Qt::LeftButton);
    TScan::WaitDisabled(*source);
    EXPECT_EQ(scan.Images.size(), 10u);
    for (const TBitmap& image : scan.Images) EXPECT_EQ(image.PixelFormat(), pf24bit);
    // After a series started from the dialog, the dialog closes by itself once the events have
    // run.
    QTest::qWait(10);
    EXPECT_EQ(findDialog(), nullptr);

    // Closing the dialog asks for the source to be closed: nothing is scanned.
    scan.Images.clear();
    // A second enabling shows the dialog again with colour still selected, so the choices carry
    // over within the device.
    source->SetTwainSourceEnabled(true);
    dialog = findDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QComboBox*>("CmbMode")->currentText(), "Couleur");
    QTest::mouseClick(dialog->findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
    TScan::WaitDisabled(*source);
    EXPECT_FALSE(source->Enabled());
    // Closing the dialog counts as one cancel and delivers no image.
    EXPECT_EQ(scan.Cancels, 1);
    EXPECT_TRUE(scan.Images.empty());
  }
  // The options chosen are kept for the device.
  AutoScan(true);
  // A fresh driver scanning automatically still gets ten pages, so the feeder choice made in the
  // dialog was stored for the device.
  TScan scan;
  scan.Acquire();
  EXPECT_EQ(scan.Images.size(), 10u);
  AutoScan(false);
}

// The manager's windows read the program's one text table: under a translation they
// speak its language.
TEST(TwainDialog, TheDialogSpeaksTheProgramsLanguage) {
  AutoScan(false);
  test::TSaneTestDevice device;
  // The table is reset before filling, so only the three filled texts are translated and the
  // others keep their built-in French.
  ResetTextTable();
  FillTextByName("GetTrLblTwainOptions", "Scan options");
  FillTextByName("GetTrLblTwainMode", "Mode:");
  FillTextByName("GetTrBtnTwainScan", "Scan");
  {
    TScan scan;
    TTwainSource* source = scan.Twain.GetTwainSource(-1);
    source->SetTwainSourceLoaded(true);
    source->SetTwainSourceEnabled(true);
    QWidget* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TScanOptionsDialog" && w->isVisible()) dialog = w;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->windowTitle().startsWith("Scan options"));
    EXPECT_EQ(dialog->findChild<QLabel*>("LblMode")->text(), "Mode:");
    EXPECT_EQ(dialog->findChild<QPushButton*>("BtnScan")->text(), "Scan");
    EXPECT_EQ(dialog->findChild<QPushButton*>("BtnClose")->text(), "Fermer");  // not translated: built in
    // The QPointer turns null if the dialog is deleted, so the wait below accepts either a deleted
    // or a hidden dialog.
    QPointer<QWidget> shown(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>("BtnClose"), Qt::LeftButton);
    TScan::WaitDisabled(*source);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }));
  }
  // The manager's windows are gone with it, before the next test looks for one.
  EXPECT_TRUE(QTest::qWaitFor([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TScanOptionsDialog" && w->isVisible()) return false;
    return true;
  }));
  // Reset again so that later tests see the built-in texts.
  ResetTextTable();
}

TEST(TwainDialog, ClosingDuringAScanStopsItAndKeepsTheDialog) {
  AutoScan(false);
  // A slow device: a fifth of a second between buffers.
  test::TSaneTestDevice device(test::TSaneOptions{{"read-delay", "true"}, {"read-delay-duration", "200000"}});
  TScan scan;
  TTwainSource* source = scan.Twain.GetTwainSource(-1);
  source->SetTwainSourceLoaded(true);
  source->SetTwainSourceEnabled(true);
  QWidget* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "TScanOptionsDialog" && w->isVisible()) dialog = w;
  ASSERT_NE(dialog, nullptr);
  auto* scanButton = dialog->findChild<QPushButton*>("BtnScan");
  auto* closeButton = dialog->findChild<QPushButton*>("BtnClose");
  auto* status = dialog->findChild<QLabel*>("LblStatus");
  QTest::mouseClick(scanButton, Qt::LeftButton);
  // While a scan runs, the scan button is disabled and the status label reports progress.
  EXPECT_FALSE(scanButton->isEnabled());
  EXPECT_EQ(status->text(), "Numérisation en cours…");
  QTest::qWait(50);
  QTest::mouseClick(closeButton, Qt::LeftButton);  // stops the scan
  // Both are checked right after the click: stopping takes effect at once, without waiting for the
  // device's next buffer.
  EXPECT_TRUE(scanButton->isEnabled());
  EXPECT_TRUE(status->text().isEmpty());
  // Waiting longer than the device's delay shows that the stopped scan delivers nothing, leaves
  // the source enabled, and raises no cancel event.
  QTest::qWait(300);
  EXPECT_TRUE(source->Enabled());
  EXPECT_TRUE(scan.Images.empty());
  EXPECT_EQ(scan.Cancels, 0);
  QTest::mouseClick(closeButton, Qt::LeftButton);  // closes the dialog
  TScan::WaitDisabled(*source);
  EXPECT_FALSE(source->Enabled());
  // Only the second click, which closes the dialog, disables the source and counts one cancel.
  EXPECT_EQ(scan.Cancels, 1);
}
