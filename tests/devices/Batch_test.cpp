// The batch automation as a user runs it in the real editor: the Tools menu's window,
// its pages, a run over a folder of real files (pictures, a JPEG with EXIF data,
// damaged files, a text file) on one and on several threads, its report, its titles,
// its abort by a key, the main window's close and a signal during a run (the editor in
// a process of its own), a disk that fills up; and the chain it runs, against the
// engine's kernels applied one after the other.
#include "devices/batch/AutoForm.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "controls/ColorEditor.h"
#include "controls/SpinEdit.h"
#include "devices/batch/BatchPipeline.h"
#include "dialogs/command/CommandControls.h"
#include "document/LayeredImage.h"
#include "imagefiles/FormatProbes.h"
#include "pixel/Blend.h"
#include "pixel/ColorAdjust.h"
#include "pixel/Composite.h"
#include "pixel/Convolution.h"
#include "pixel/ImgUtils.h"
#include "pixel/Rotation.h"
#include "pixel/Shadow.h"
#include "platform/core/EndRequest.h"
#include "platform/core/Numeric.h"
#include "platform/core/Random.h"
#include "platform/texts/Format.h"
#include "platform/texts/IniFile.h"
#include "shell/main/Termination.h"
#include "shell/services/FileUtils.h"
#include "shell/services/MsgDlg.h"
#include "support/ExifFiles.h"
#include "support/MainFormFixture.h"
#include "support/ProgramStart.h"
#include "support/TestImages.h"
#include "support/DeviceAccess.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Every file of the folder, hidden ones included.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

int ColorCount(const TBitmap& b) {
  std::set<TColor> colors;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) colors.insert(b.GetPixel(x, y));
  return int(colors.size());
}

// The editor with its batch window open over a source and an export folder.
struct BatchEditor : test::Editor {
  test::TempFolder Source{"batchsrc"}, Export{"batchout"};
  TAutoForm* Dialog = nullptr;

  explicit BatchEditor(const std::string& settings = {}) {
    Options = test::ProgramStartOptions();
    if (!settings.empty()) WriteSettings(settings);
    Start();
  }
  TAutoForm& Open() {
    EXPECT_TRUE(Form->Commands().Trigger("MenuAutomatisation"));
    Dialog = Form->findChild<TAutoForm*>();
    EXPECT_TRUE(Dialog && Dialog->isVisible());
    Dialog->SetSourceFolder(Source.Path.string());
    Dialog->SetExportFolder(Export.Path.string());
    return *Dialog;
  }
  std::string In(const std::string& name) const { return Source.File(name); }
  std::string Out(const std::string& name) const { return Export.File(name); }
  // The Action page's Ok on that many workers.
  const TBatchReport& Run(int threads = 0) {
    Dialog->Threads = threads;
    // The Ok is enabled each time the page shows.
    if (Dialog->CurrentPage() == bpActions) ChangePage(*Dialog, bpFiles);
    EXPECT_TRUE(ChangePage(*Dialog, bpActions));
    QTest::mouseClick(Dialog->BtnAction, Qt::LeftButton);
    return LastReport(*Dialog);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const QString& l : Dialog->MemRapport->toPlainText().split('\n')) lines.push_back(l.toStdString());
    return lines;
  }
};

// The fixture: a PNG, a JPEG with EXIF data, a BMP, a truncated JPEG, an empty PNG and
// a text file, in the list's order (the text file is not listed).
void WriteFixture(const BatchEditor& e) {
  test::WritePicture(e.In("a_ciel.png"), test::Picture(120, 60, 10));
  test::WritePicture(e.In("b_photo.jpg"), test::Picture(96, 64, 90));
  test::WriteExifData(e.In("b_photo.jpg"), {{"Exif.Image.Model", "Testeur"}});
  test::WritePicture(e.In("c_coupe.jpg"), test::Picture(200, 100, 30));
  std::vector<uint8_t> bytes = test::ReadFileBytes(e.In("c_coupe.jpg"));
  bytes.resize(bytes.size() / 2);
  test::WriteFileBytes(e.In("c_coupe.jpg"), bytes);
  test::WritePicture(e.In("d_plan.bmp"), test::Picture(70, 90, 160));
  e.Source.Write("e_vide.png", "");
  e.Source.Write("notes.txt", "pas une image");
}

// Every step of the chain on, and BMP output (what is written is what was computed).
void EveryStep(TAutoForm& d) {
  d.CmbFormatExport->setCurrentIndex(bfBmp);
  d.ChkRedim->setChecked(true);
  d.CmbUnite->setCurrentIndex(1);
  d.SELargeurImage->SetValue(50);
  d.TrbGamma->setValue(15), d.CBCoucheGam->setCurrentIndex(1);
  d.TrbSaturation->setValue(30), d.CBCoucheSat->setCurrentIndex(2);
  d.TrbLuminosite->setValue(10);
  d.TrbContraste->setValue(20), d.CBCoucheCtr->setCurrentIndex(3);
  d.ChkFiltre->setChecked(true), d.ChkInverserFiltre->setChecked(true), d.TrbOpaciteFiltre->setValue(40);
  for (QCheckBox* b : {d.ChkAdoucir, d.ChkDurcir, d.ChkFlou, d.ChkRelief, d.ChkBruit, d.ChkScanlines, d.ChkFlouInt,
                       d.ChkContoursNet, d.ChkNegatif})
    b->setChecked(true);
  d.ChkCadre->setChecked(true), d.SELargeurCadre->SetValue(5), d.CBExterieur->setChecked(true);
  d.ColorEditCadre->SetColor(RGB(10, 200, 30));
  d.ChkZoneTravail->setChecked(true), d.ChkOmbre->setChecked(true), d.ColorEditFond->SetColor(RGB(250, 240, 0));
  d.ChkRotation->setChecked(true);
  d.ChkSymetrie->setChecked(true), d.RdbSymetrie2->setChecked(true);
}

// What EveryStep asks for, kernel after kernel, written out here.
TBitmap EveryStepByHand(const std::string& file, int index) {
  TBitmap b = LoadPicture(file, TLoadRequest{}).Bitmap;
  b.SetPixelFormat(pf24bit);
  RandSeed(BatchNoiseSeed(index));
  const TRect all = UnboundedRect;
  TBitmap r;
  EXPECT_TRUE(Resample(b, RoundHalfEven(b.Width() / 2.0), RoundHalfEven(b.Height() / 2.0), TResampleFilter::Lanczos, r));
  b = std::move(r);
  GammaChannelsRect(b, all, 1.5, 1, 1);
  SaturationChannelsRect(b, 0, 30, 0, all);
  LightenDarkenChannelsRect(b, 10, 10, 10, all);
  ContrastChannelsRect(b, 0, 0, 20, all);
  TintRect(b, RGB(128, 0, 0), -40, all);
  ApplyConvolutionPresetInPlace(b, 1, all);
  ApplyConvolutionPresetInPlace(b, 2, all);
  BoxBlur3x3Rect(b, all);
  ApplyConvolutionPresetInPlace(b, 6, all);
  AddMonoNoiseRect(b, 15, all);
  for (int y = 0; y < b.Height(); y += 2) TintRect(b, clBlack, 40, TRect{0, y, b.Width(), y + 1});
  BlurThroughMask(b, b.Clone(), all);
  FilterSharpEdges(b, b.Clone(), all);
  InvertRect(b, all);
  AddImageBorder(b, 5, RGB(10, 200, 30), true);
  TBitmap canvas(b.Width() + 7, b.Height() + 7, pf24bit, RGB(250, 240, 0));
  CopyBitmap24At(b, canvas, 0, 0);
  DrawBitmapShadow(canvas, TRect{0, 0, b.Width(), b.Height()}, 7, 70, true);
  RotateBitmap90(canvas, true);
  FlipBitmapHorizontal(canvas);
  return canvas;
}

}  // namespace

TEST(BatchRun, EachOutputIsTheKernelsInTheirOrderAndTheDamagedFilesAreListed) {
  BatchEditor e;
  WriteFixture(e);
  TAutoForm& d = e.Open();
  EXPECT_EQ(d.FileListBox->count(), 5);  // the text file is not an image
  EveryStep(d);
  const TBatchReport& report = e.Run();
  EXPECT_EQ(report.Saved, (std::vector<std::string>{"a_ciel.png", "b_photo.jpg", "d_plan.bmp"}));
  EXPECT_EQ(report.Failed, (std::vector<std::string>{"c_coupe.jpg", "e_vide.png"}));
  EXPECT_TRUE(report.Completed);
  const std::pair<const char*, int> files[] = {{"a_ciel", 1}, {"b_photo", 2}, {"d_plan", 4}};
  for (const auto& [name, index] : files) {
    const std::string source = e.In(std::string(name) + (index == 1 ? ".png" : index == 2 ? ".jpg" : ".bmp"));
    EXPECT_TRUE(test::SameBitmaps(test::ReadPicture(e.Out(std::string(name) + ".bmp")), EveryStepByHand(source, index)))
        << name;
  }
  EXPECT_EQ(FilesIn(e.Export.Path.string()), (std::set<std::string>{"a_ciel.bmp", "b_photo.bmp", "d_plan.bmp"}));
  // The report: the summary, the files saved, the failed ones, and a failure is said.
  const std::vector<std::string> lines = e.Lines();
  const std::vector<std::string> tail(lines.end() - 10, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Fichiers traités :", "  - a_ciel.png", "  - b_photo.jpg", "  - d_plan.bmp", "",
                                            "Fichiers en erreur :", "  - c_coupe.jpg", "  - e_vide.png", "",
                                            "Traitement terminé avec des erreurs !"}));
  // The window shows the last output under its name, the run's own.
  TNewImgForm* shown = RunDocument(d);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->FileName(), e.Out("d_plan.bmp"));
  EXPECT_TRUE(test::SameBitmaps(shown->Image().Layers[0].Image, test::ReadPicture(e.Out("d_plan.bmp"))));
  EXPECT_EQ(e.Form->windowTitle().toStdString(), "Quillomatic Morvek");
  EXPECT_TRUE(d.isVisible());
}

TEST(BatchRun, OneAndEightThreadsWriteTheSameFilesAndTheSameReport) {
  BatchEditor e;
  WriteFixture(e);
  for (int i = 0; i < 9; ++i) test::WritePicture(e.In("f" + std::to_string(i) + ".png"), test::Picture(80 + i, 50, 20 * i));
  TAutoForm& d = e.Open();
  EveryStep(d);
  d.ChkSequence->setChecked(true);
  const TBatchReport one = e.Run(1);
  const std::string first = e.Export.Path.string() + "-1";
  fs::rename(e.Export.Path, first);
  fs::create_directories(e.Export.Path);
  const TBatchReport eight = e.Run(8);
  EXPECT_EQ(one.Saved, eight.Saved);
  EXPECT_EQ(one.Failed, eight.Failed);
  EXPECT_EQ(one.Saved.size(), 12u);
  const std::set<std::string> names = FilesIn(e.Export.Path.string());
  EXPECT_EQ(names, FilesIn(first));
  EXPECT_TRUE(names.count("Image001.bmp") && names.count("Image014.bmp") && !names.count("Image003.bmp"));
  for (const std::string& name : names)
    EXPECT_EQ(test::ReadFileBytes(e.Out(name)), test::ReadFileBytes(first + "/" + name)) << name;
  fs::remove_all(first);
}

TEST(BatchRun, TheSizesAfterEachGeometricStep) {
  TBatchSettings s;
  TBitmap b = test::Picture(120, 60, 40);
  const auto run = [&b](const TBatchSettings& settings) {
    EXPECT_TRUE(RunBatchChain(b, settings, TBatchPattern{}, [] { return false; }));
    return TBatchSize{b.Width(), b.Height()};
  };
  s.Resize = true, s.Percent = true, s.Width = s.Height = 50;
  EXPECT_EQ(run(s), (TBatchSize{60, 30}));
  s = {}, s.Frame = true, s.FrameWidth = 5, s.FrameOutside = true;
  EXPECT_EQ(run(s), (TBatchSize{70, 40}));
  s = {}, s.Canvas = true, s.Shadow = true, s.ShadowWidth = 7;
  EXPECT_EQ(run(s), (TBatchSize{77, 47}));
  s = {}, s.Rotate = true;
  EXPECT_EQ(run(s), (TBatchSize{47, 77}));
  // An inner frame, a canvas of the image's own size and a mirror keep it.
  s = {}, s.Frame = true, s.Canvas = true, s.Flip = true;
  EXPECT_EQ(run(s), (TBatchSize{47, 77}));

  // Percents round halves to even, pixels truncate, nothing becomes one pixel.
  const struct {
    bool Percent, Keep;
    double W, H;
    int w, h;
    TBatchSize Expected;
  } sizes[] = {{true, true, 50, 50, 5, 7, {2, 4}},      {true, false, 10, 10, 4, 4, {1, 1}},
               {true, false, 150, 30, 3, 5, {4, 2}},   {false, false, 640.9, 480.99, 10, 10, {640, 480}},
               {false, true, 100, 100, 400, 200, {100, 50}}, {false, true, 640, 480, 10, 10, {480, 480}}};
  for (const auto& c : sizes) {
    s = {}, s.Percent = c.Percent, s.KeepProportions = c.Keep, s.Width = c.W, s.Height = c.H;
    EXPECT_EQ(BatchTargetSize(s, c.w, c.h), c.Expected) << c.W << " x " << c.H;
  }
  // The B-spline only beyond twice the size.
  EXPECT_EQ(ChooseResampleFilter(100, 100, 50, 50), TResampleFilter::Lanczos);
  EXPECT_EQ(ChooseResampleFilter(100, 100, 200, 100), TResampleFilter::Lanczos);
  EXPECT_EQ(ChooseResampleFilter(100, 100, 201, 100), TResampleFilter::BSpline);
  EXPECT_EQ(ChooseResampleFilter(100, 100, 50, 201), TResampleFilter::BSpline);
  EXPECT_EQ(ChooseResampleFilter(100, 100, 150, 50), TResampleFilter::Lanczos);

  // A size larger than a picture may be fails the file with the picture's own
  // refusal, before anything is made; the image is as it was.
  b = test::Picture(300000, 1, 9);
  const uint64_t before = test::Checksum(b);
  s = {}, s.Resize = true, s.Percent = true, s.Width = s.Height = 500;
  EXPECT_THROW(RunBatchChain(b, s, TBatchPattern{}, [] { return false; }), EPictureTooLarge);
  EXPECT_EQ(test::Checksum(b), before);

  // Scan lines darken rows 0, 2, 4...
  b = TBitmap(5, 5, pf24bit, clWhite);
  s = {}, s.Scanlines = true;
  ASSERT_TRUE(RunBatchChain(b, s, TBatchPattern{}, [] { return false; }));
  for (int y = 0; y < 5; ++y) EXPECT_EQ(b.GetPixel(2, y), y % 2 ? clWhite : RGB(153, 153, 153)) << y;

  // The names: the listed name's extension replaced, or the sequence on three digits.
  s = {}, s.OutputFormat = bfTif;
  EXPECT_EQ(BatchOutputName(s, "vue.du.port.JPG", 3), "vue.du.port.tif");
  EXPECT_EQ(BatchOutputName(s, "sans_extension", 3), "sans_extension.tif");
  s.Sequence = true, s.OutputFormat = bfJpeg;
  EXPECT_EQ(BatchOutputName(s, "x.png", 7), "Image007.jpg");
  EXPECT_EQ(BatchOutputName(s, "x.png", 1000), "Image1000.jpg");
  const char* extensions[] = {".jpg", ".bmp", ".gif", ".tga", ".png", ".tif"};
  for (int i = 0; i < kBatchFormatCount; ++i) EXPECT_EQ(GetOutputExtension(i), extensions[i]);
}

TEST(BatchRun, ColourCountsFollowTheFormatAndJpegIsNeverReduced) {
  BatchEditor e;
  test::WritePicture(e.In("photo.png"), test::Picture(120, 60, 70));
  TAutoForm& d = e.Open();
  d.CmbFormatExport->setCurrentIndex(bfPng);
  d.CmbNbCouleurs->setCurrentIndex(bc16);
  e.Run();
  TLoadResult png = LoadPicture(e.Out("photo.png"), TLoadRequest{});
  EXPECT_EQ(png.SourceColors, 16);
  EXPECT_LE(ColorCount(png.Bitmap), 16);
  d.CmbFormatExport->setCurrentIndex(bfBmp);
  d.CmbNbCouleurs->setCurrentIndex(bcDithered);
  e.Run();
  const std::vector<uint8_t> bmp = test::ReadFileBytes(e.Out("photo.bmp"));
  ASSERT_GT(bmp.size(), 30u);
  EXPECT_EQ(bmp[28], 1);  // bits per pixel
  // The colour count stays hidden for JPEG, and is not applied though it says 16.
  ChangePage(d, bpFiles);
  d.CmbFormatExport->setCurrentIndex(bfJpeg);
  d.CmbNbCouleurs->setCurrentIndex(bc16);
  EXPECT_FALSE(d.CmbNbCouleurs->isVisibleTo(&d));
  EXPECT_TRUE(d.TrbCompress->isVisibleTo(&d));
  e.Run();
  EXPECT_GT(ColorCount(test::ReadPicture(e.Out("photo.jpg"))), 200);
  // The run's window shows the last output in 24 bits.
  EXPECT_EQ(RunDocument(d)->Image().Layers[0].Image.PixelFormat(), pf24bit);
}

TEST(BatchRun, TheSourcesExifDateAndAForcedResolutionAreKept) {
  BatchEditor e("[Params]\nPreserveFileDate=1\nPreserveExif=1\n");
  test::WritePicture(e.In("photo.jpg"), test::Picture(96, 64, 50));
  // A camera's picture: 300 dpi in its EXIF data.
  test::WriteExifData(e.In("photo.jpg"), {{"Exif.Image.Model", "Testeur"},
                                          {"Exif.Image.XResolution", "300/1"},
                                          {"Exif.Image.YResolution", "300/1"},
                                          {"Exif.Image.ResolutionUnit", "2"}});
  const std::time_t then = 981158400;
  ASSERT_TRUE(SetFileDateByName(e.In("photo.jpg"), then));
  TAutoForm& d = e.Open();
  d.ChkDpi->setChecked(true);
  d.SEDpi->SetValue(72);
  d.ChkDurcir->setChecked(true);
  e.Run();
  auto image = Exiv2::ImageFactory::open(e.Out("photo.jpg"));
  image->readMetadata();
  const auto model = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Model"));
  ASSERT_NE(model, image->exifData().end());
  EXPECT_EQ(model->toString(), "Testeur");
  // The forced resolution in the JFIF header and in the EXIF data alike.
  EXPECT_EQ(GetFileResolution(e.Out("photo.jpg")), 72);
  const auto x = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
  ASSERT_NE(x, image->exifData().end());
  EXPECT_EQ(x->toString(), "72/1");
  EXPECT_EQ(GetFileDateByName(e.Out("photo.jpg")), then);
  EXPECT_EQ(RunDocument(d)->Image().ResolutionX, 72);
}

// An RGBA PNG sent to JPEG: the batch flattens it on white as the editor composes it,
// never keeping the colours under transparent pixels.
TEST(BatchRun, TransparentPixelsAreFlattenedAsTheEditorFlattensThem) {
  BatchEditor e("[Params]\nJpgCompression=90\n");
  TBitmap rgba(64, 40, pf32bit, RGB(255, 0, 0));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) rgba.ScanLine(y)[4 * x + 3] = uint8_t(x < 20 ? 0 : x < 40 ? 128 : 255);
  test::WritePicture(e.In("logo.png"), rgba);
  TAutoForm& d = e.Open();
  d.CmbFormatExport->setCurrentIndex(bfJpeg);
  e.Run();
  const TBitmap& flattened = RunDocument(d)->Image().Layers[0].Image;
  // The editor opens the same file: its composition is what the batch wrote.
  e.Form->OpenImageFile(e.In("logo.png"));
  TNewImgForm* w = e.Services().GetActiveImgForm();
  ASSERT_EQ(w->FileName(), e.In("logo.png"));
  EXPECT_TRUE(test::SameBitmaps(w->Image().UpdatedComposition(), flattened));
  EXPECT_EQ(flattened.GetPixel(5, 5), clWhite);
  EXPECT_EQ(flattened.GetPixel(60, 5), RGB(255, 0, 0));
  const TBitmap jpeg = test::ReadPicture(e.Out("logo.jpg"));
  EXPECT_GT(GetGValue(jpeg.GetPixel(5, 20)), 240);
  EXPECT_GT(GetBValue(jpeg.GetPixel(5, 20)), 240);
}

TEST(BatchRun, TheTenthFailureStopsTheRunAndLeavesNoFileBehind) {
  BatchEditor e;
  for (int i = 0; i < 12; ++i) e.Source.Write("casse" + std::to_string(10 + i) + ".jpg", "pas un JPEG");
  e.Open();
  const TBatchReport& report = e.Run(8);
  EXPECT_EQ(report.Failed.size(), 10u);
  EXPECT_TRUE(report.Saved.empty());
  EXPECT_FALSE(report.Completed);
  const std::vector<std::string> lines = e.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  - ", 0) == 0; }), 10);
  EXPECT_EQ(lines.back(), "Traitement interrompu !");
  EXPECT_TRUE(FilesIn(e.Export.Path.string()).empty());
  EXPECT_FALSE(RunDocument(*e.Dialog));
}

TEST(BatchRun, TheTitlesCountTheFilesAndAKeyStopsTheRun) {
  BatchEditor e;
  for (const char* name : {"un.png", "deux.png", "trois.png"}) test::WritePicture(e.In(name), test::Picture(60, 40, 5));
  TAutoForm& d = e.Open();
  d.ChkSequence->setChecked(true);
  // The titles the main window shows, each once.
  struct TitleWatch : QObject {
    std::vector<std::string> Titles;
    std::function<void(const std::string&)> Seen;
    bool eventFilter(QObject* o, QEvent* ev) override {
      if (ev->type() == QEvent::WindowTitleChange) {
        const std::string t = static_cast<QWidget*>(o)->windowTitle().toStdString();
        if (Titles.empty() || Titles.back() != t) Titles.push_back(t);
        if (Seen) Seen(t);
      }
      return false;
    }
  } watch;
  e.Form->installEventFilter(&watch);
  e.Run(8);
  EXPECT_EQ(watch.Titles, (std::vector<std::string>{"Quillomatic Morvek - 1/3 (33%)", "Quillomatic Morvek - 2/3 (66%)",
                                                    "Quillomatic Morvek - 3/3 (100%)", "Quillomatic Morvek"}));
  // A key while the second file is awaited: asked, confirmed, the run stops there.
  for (const auto& f : fs::directory_iterator(e.Export.Path)) fs::remove(f.path());
  watch.Seen = [&e](const std::string& title) {
    if (title.find("2/3") != std::string::npos)
      QCoreApplication::postEvent(e.Form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
  };
  e.Messages.clear();
  const TBatchReport& report = e.Run(8);
  e.Form->removeEventFilter(&watch);
  EXPECT_TRUE(e.Said(TextId::GetTrDlgBatch4));
  EXPECT_EQ(report.Saved, std::vector<std::string>{"deux.png"});
  EXPECT_FALSE(report.Completed);
  EXPECT_EQ(e.Lines().back(), "Traitement interrompu !");
  // Nothing of the files after the stop: not written, not shown, not named.
  EXPECT_EQ(FilesIn(e.Export.Path.string()), std::set<std::string>{"Image001.jpg"});
  EXPECT_EQ(RunDocument(d)->FileName(), e.Out("Image001.jpg"));
  EXPECT_FALSE(d.IsBatchRunning());
}

// A stop confirmed as soon as a large picture's run starts cuts its load, kernels,
// resampling or save short: nothing of it is written, named or shown, the source and
// the run's document stay as they were, and the report says the run was stopped.
TEST(BatchRun, AStopAtTheStartOfALargePictureLeavesNothingOfIt) {
  BatchEditor e;
  test::WritePicture(e.In("petit.bmp"), test::Picture(60, 40, 5));
  TAutoForm& d = e.Open();
  d.CmbFormatExport->setCurrentIndex(bfPng);
  ASSERT_EQ(e.Run(2).Saved, std::vector<std::string>{"petit.bmp"});
  TNewImgForm* shown = RunDocument(d);
  ASSERT_TRUE(shown);
  const TBitmap shownBefore = shown->Image().Layers[0].Image.Clone();
  fs::remove(e.In("petit.bmp"));
  for (const auto& f : fs::directory_iterator(e.Export.Path)) fs::remove(f.path());

  // Every slow step on, and a size three times as large.
  test::WritePicture(e.In("grand.bmp"), test::Picture(2400, 1600, 40));
  const std::vector<uint8_t> source = test::ReadFileBytes(e.In("grand.bmp"));
  ChangePage(d, bpFiles);
  d.SetSourceFolder(e.Source.Path.string());
  d.ChkRedim->setChecked(true), d.CmbUnite->setCurrentIndex(1), d.ChkRedimOptimiser->setChecked(true);
  d.SELargeurImage->SetValue(300), d.SEHauteurImage->SetValue(300);
  for (QCheckBox* b : {d.ChkFlou, d.ChkBruit, d.ChkFlouInt, d.ChkContoursNet}) b->setChecked(true);
  struct KeyAtStart : QObject {
    QWidget* Form;
    explicit KeyAtStart(QWidget* f) : Form(f) {}
    bool eventFilter(QObject* o, QEvent* ev) override {
      if (ev->type() == QEvent::WindowTitleChange && static_cast<QWidget*>(o)->windowTitle().contains("1/1"))
        QCoreApplication::postEvent(Form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
      return false;
    }
  } key(e.Form.get());
  e.Form->installEventFilter(&key);
  e.Messages.clear();
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    const TBatchReport& report = e.Run(threads);
    EXPECT_TRUE(e.Said(TextId::GetTrDlgBatch4));
    EXPECT_FALSE(report.Completed);
    EXPECT_TRUE(report.Saved.empty());
    EXPECT_TRUE(report.Failed.empty());
    EXPECT_EQ(e.Lines().back(), "Traitement interrompu !");
    EXPECT_TRUE(FilesIn(e.Export.Path.string()).empty());
    EXPECT_EQ(test::ReadFileBytes(e.In("grand.bmp")), source);
    EXPECT_EQ(RunDocument(d), shown);
    EXPECT_EQ(shown->FileName(), e.Out("petit.png"));
    EXPECT_TRUE(test::SameBitmaps(shown->Image().Layers[0].Image, shownBefore));
  }
  e.Form->removeEventFilter(&key);
}

TEST(BatchRun, ANameWrittenOrASourceWaitingIsNeverWrittenOver) {
  BatchEditor e;
  test::WritePicture(e.In("a.jpg"), test::Picture(40, 30, 100));
  test::WritePicture(e.In("a.png"), test::Picture(50, 20, 200));
  TAutoForm& d = e.Open();
  // Into another folder: the second "a.jpg" would replace the first.
  TBatchReport report = e.Run();
  EXPECT_EQ(report.Saved, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(report.Failed, std::vector<std::string>{"a.png"});
  EXPECT_EQ(test::ReadPicture(e.Out("a.jpg")).Width(), 40);
  EXPECT_EQ(e.Lines().back(), "Traitement terminé avec des erreurs !");
  // Into the source folder as PNG: "a.png" from a.jpg would replace the source still
  // waiting; a.png then replaces itself, after the warning given once.
  ChangePage(d, bpFiles);
  d.SetExportFolder(e.Source.Path.string());
  d.CmbFormatExport->setCurrentIndex(bfPng);
  e.Messages.clear();
  report = e.Run();
  EXPECT_EQ(std::count(e.Messages.begin(), e.Messages.end(), Tr(TextId::GetTrDlgBatch5)), 1);
  EXPECT_EQ(report.Saved, std::vector<std::string>{"a.png"});
  EXPECT_EQ(report.Failed, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(test::ReadPicture(e.In("a.png")).Width(), 50);
  EXPECT_EQ(test::ReadPicture(e.In("a.jpg")).Width(), 40);
  EXPECT_EQ(FilesIn(e.Source.Path.string()), (std::set<std::string>{"a.jpg", "a.png"}));
}

TEST(BatchDialog, PagesRefuseWithoutFilesOrFolderAndTheSummaryListsTheChain) {
  BatchEditor e;
  TAutoForm& d = e.Open();
  EXPECT_FALSE(ChangePage(d, bpImage));
  EXPECT_TRUE(e.Said(TextId::GetTrDlgBatch1));
  for (int i = 0; i < 12; ++i) test::WritePicture(e.In("p" + std::to_string(10 + i) + ".png"), test::Picture(20, 10, i));
  d.SetSourceFolder(e.Source.Path.string());
  d.SetExportFolder("");
  EXPECT_FALSE(ChangePage(d, bpImage));
  EXPECT_TRUE(e.Said(TextId::GetTrDlgBatch2));
  EXPECT_EQ(d.CurrentPage(), bpFiles);
  d.SetExportFolder(e.Export.Path.string());
  d.ChkSequence->setChecked(true);
  EXPECT_EQ(d.LblExemple->text().toStdString(), "Exemple : Image001.jpg");
  d.ChkRedim->setChecked(true);
  d.TrbLuminosite->setValue(-20), d.CBCoucheLum->setCurrentIndex(1);
  d.ChkNegatif->setChecked(true);
  d.ChkRotation->setChecked(true), d.RdbRotation3->setChecked(true);
  ASSERT_TRUE(ChangePage(d, bpActions));
  const std::string summary = d.MemRapport->toPlainText().toStdString();
  for (const char* line : {"- 12 images\n", "- Format : JPEG (*.jpg)\n- Compression : 90\n\nSéquence :\n",
                           "- Image001.jpg ==> Image012.jpg\n", "Taille de l'image :\n- 640 x 480 pixels\n",
                           "- Conserver les proportions\n- Optimiser\n", "Réglage :\n- Luminosité : -20% (Rouge)\n",
                           "Filtre :\n- Négatif\n", "Transformation :\n- Rotation 180°"})
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\nin\n" << summary;
  EXPECT_TRUE(d.BtnAction->isEnabled());

  // A custom filter of two masks lists only their files; an empty answer brings every
  // image format back.
  ASSERT_TRUE(ChangePage(d, bpFiles));
  e.Source.Write("z.bmp", "x");
  const auto filter = [&d](const char* answer) {
    test::WhenModal([answer](QWidget* w) {
      auto* box = dynamic_cast<TMsgDlgForm*>(w);
      ASSERT_TRUE(box);
      box->EdiInput->setText(QString::fromUtf8(answer));
      box->BtnOk->click();
    });
    QTest::mouseClick(d.SBFiltre, Qt::LeftButton);
  };
  filter("p1*.png;*.bmp");
  EXPECT_EQ(d.CmbFilter->count(), 1);
  EXPECT_EQ(d.CmbFilter->currentText().toStdString(), "Filtre personnalisé (p1*.png;*.bmp)");
  EXPECT_EQ(d.FileListBox->count(), 11);
  filter("");
  EXPECT_GT(d.CmbFilter->count(), 1);
  EXPECT_EQ(d.FileListBox->count(), 13);
  // Without "Sélection personnalisée" a click selects nothing; with it, the selection
  // is what runs.
  const QRect item = d.FileListBox->visualItemRect(d.FileListBox->item(1));
  QTest::mouseClick(d.FileListBox->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_TRUE(d.FileListBox->selectedItems().isEmpty());
  d.CBSel->setChecked(true);
  QTest::mouseClick(d.FileListBox->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_EQ(d.GetBatchFileCount(), 1);
}

TEST(BatchDialog, TheSizeFieldsFollowTheUnitAndTheResolutionStaysApart) {
  BatchEditor e;
  TAutoForm& d = e.Open();
  d.ChkRedim->setChecked(true);
  d.SELargeurImage->SetValue(1000);
  d.CmbUnite->setCurrentIndex(1);
  EXPECT_EQ(d.SELargeurImage->Value(), 100);
  EXPECT_EQ(d.SEHauteurImage->Value(), 100);
  EXPECT_EQ(d.SELargeurImage->MaxValue(), 500);
  // Typed in percent with the proportions kept: both sides the same.
  d.SELargeurImage->clear();
  QTest::keyClicks(d.SELargeurImage, "50");
  EXPECT_EQ(d.SEHauteurImage->text().toStdString(), "50");
  // A resolution typed changes no size.
  d.ChkDpi->setChecked(true);
  d.SEDpi->clear();
  QTest::keyClicks(d.SEDpi, "300");
  EXPECT_EQ(d.SELargeurImage->text().toStdString(), "50");
  EXPECT_EQ(d.SEHauteurImage->text().toStdString(), "50");
  d.CmbUnite->setCurrentIndex(0);
  EXPECT_EQ(d.SELargeurImage->Value(), 640);
  EXPECT_EQ(d.SEHauteurImage->Value(), 480);
  EXPECT_EQ(d.SELargeurImage->MaxValue(), 10000);
}

TEST(BatchDialog, TheSettingsAreSavedOnRequestAndReadAtEachShowing) {
  BatchEditor e;
  TAutoForm& d = e.Open();
  d.CmbFormatExport->setCurrentIndex(bfTif);
  d.ChkCadre->setChecked(true);
  d.TrbGamma->setValue(22);
  d.CBCopyright->setChecked(true);
  ChangePage(d, bpFiles);
  e.Answer = [](const std::string&, int) { return int(mrYes); };
  test::WritePicture(e.In("x.png"), test::Picture(10, 10, 1));
  d.SetSourceFolder(e.Source.Path.string());
  ASSERT_TRUE(ChangePage(d, bpActions));
  QTest::mouseClick(d.BtnParams, Qt::LeftButton);
  EXPECT_TRUE(e.Said(TextId::GetTrDlgBatch6));
  const TIniFile saved(e.SettingsFile());
  EXPECT_EQ(saved.ReadString("Automate", "OutputFormat", ""), "5");
  EXPECT_EQ(saved.ReadString("Automate", "Ouput", ""), e.Export.Path.string());
  EXPECT_EQ(saved.ReadString("Copyright", "Copyright", ""), "1");
  // Hidden, changed, shown again: the file's values come back, on the Files page.
  d.close();
  EXPECT_FALSE(e.Services().ShellLock());
  d.CmbFormatExport->setCurrentIndex(bfGif);
  d.TrbGamma->setValue(10);
  // Shown again from the tool bar's button.
  auto* button = e.Form->findChild<QToolButton*>(QStringLiteral("BtnAuto"));
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.CmbFormatExport->currentIndex(), bfTif);
  EXPECT_EQ(d.TrbGamma->value(), 22);
  EXPECT_TRUE(d.ChkCadre->isChecked() && d.ColorEditCadre->isEnabled());
  EXPECT_EQ(d.CurrentPage(), bpFiles);
  EXPECT_EQ(e.Services().ShellLock(), &d);
}

namespace {

// A run's calling thread with nothing to show.
struct QuietRunHost : TBatchRunHost {
  void Starting(int, int) override {}
  void Saved(int, const std::string&, TBatchOutput&) override {}
  bool Poll() override { return false; }
};

}  // namespace

TEST(BatchRun, NoOutputReplacesAnotherPictureOfTheRunWhateverItsTurnOrOutcome) {
  BatchEditor e;
  // A damaged a.jpg and a good a.png, into their own folder as JPEG: a.png's output
  // would take the name of a.jpg, which failed before it.
  e.Source.Write("a.jpg", "pas un JPEG");
  test::WritePicture(e.In("a.png"), test::Picture(50, 20, 200));
  TAutoForm& d = e.Open();
  d.SetExportFolder(e.Source.Path.string());
  TBatchReport report = e.Run();
  EXPECT_TRUE(report.Saved.empty());
  EXPECT_EQ(report.Failed, (std::vector<std::string>{"a.jpg", "a.png"}));
  EXPECT_EQ(report.Faults, (std::vector<TBatchFault>{TBatchFault::Failed, TBatchFault::OtherSource}));
  EXPECT_EQ(test::ReadFileBytes(e.In("a.jpg")), std::vector<uint8_t>(std::begin("pas un JPEG"), std::end("pas un JPEG") - 1));
  std::vector<std::string> lines = e.Lines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end() - 2),
            (std::vector<std::string>{"  - a.jpg", "  - a.png" + Format(Tr(TextId::GetTrFmtBatchOtherSource), {"a.jpg"})}));

  // A sequence over its own names: x.png's output would be Image002.png, a source
  // already done.
  fs::remove(e.In("a.jpg")), fs::remove(e.In("a.png"));
  test::WritePicture(e.In("Image002.png"), test::Picture(30, 30, 10));
  test::WritePicture(e.In("x.png"), test::Picture(40, 40, 90));
  const std::vector<uint8_t> original = test::ReadFileBytes(e.In("Image002.png"));
  ChangePage(d, bpFiles);
  d.SetSourceFolder(e.Source.Path.string());
  d.CmbFormatExport->setCurrentIndex(bfPng);
  d.ChkSequence->setChecked(true);
  report = e.Run(4);
  EXPECT_EQ(report.Saved, std::vector<std::string>{"Image002.png"});
  EXPECT_EQ(report.Failed, std::vector<std::string>{"x.png"});
  EXPECT_EQ(test::ReadFileBytes(e.In("Image002.png")), original);
  EXPECT_EQ(test::ReadPicture(e.In("Image001.png")).Width(), 30);
  EXPECT_EQ(FilesIn(e.Source.Path.string()), (std::set<std::string>{"Image001.png", "Image002.png", "x.png"}));

  // An output a dead run left behind is never listed.
  e.Source.Write(".~batch-1-2-3.png", "reste d'un lot");
  ChangePage(d, bpFiles);
  d.SetSourceFolder(e.Source.Path.string());
  EXPECT_EQ(d.FileListBox->count(), 3);
  EXPECT_TRUE(d.FileListBox->findItems(QStringLiteral(".~batch"), Qt::MatchStartsWith).isEmpty());
}

// Random folders of names that meet through their extension, their case and the
// sequence, run in place: every original that is not its own output's source keeps
// its bytes, and nothing is left beside them.
TEST(BatchRun, InPlaceRunsOverCollidingNamesKeepEveryOtherOriginal) {
  test::App();
  const char* bases[] = {"a", "A", "Image001", "Image002", "image001", "Image003", "b"};
  const char* extensions[] = {".png", ".PNG", ".jpg", ".JPG", ".bmp", ".tga"};
  const int formats[] = {bfJpeg, bfPng, bfBmp, bfTga};
  std::mt19937 random(54);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    test::TempFolder folder("batchprop");
    std::set<std::string> names;
    const size_t count = 2 + random() % 6;
    while (names.size() < count)
      names.insert(std::string(bases[random() % std::size(bases)]) + extensions[random() % std::size(extensions)]);
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& name : names) {
      if (random() % 4 == 0) folder.Write(name, "abîmé " + name);
      else test::WritePicture(folder.File(name), test::Picture(8 + int(random() % 8), 6, int(random() % 255)));
      before[name] = test::ReadFileBytes(folder.File(name));
    }
    TBatchJob job;
    job.Settings.SourceFolder = job.Settings.ExportFolder = folder.Path.string();
    job.Settings.OutputFormat = formats[random() % std::size(formats)];
    job.Settings.Sequence = random() % 2;
    job.Settings.SequenceName = random() % 2 ? "Image" : "image";
    job.Settings.Negative = true;  // an output differs from its source
    job.Files.assign(names.begin(), names.end());
    job.Threads = 1 + int(random() % 4);
    QuietRunHost host;
    const TBatchReport report = RunBatchFiles(job, host);
    EXPECT_EQ(report.Saved.size() + report.Failed.size(), names.size());
    std::set<std::string> ownTargets;
    for (size_t i = 0; i < job.Files.size(); ++i)
      if (BatchOutputName(job.Settings, job.Files[i], int(i) + 1) == job.Files[i] &&
          std::count(report.Saved.begin(), report.Saved.end(), job.Files[i]))
        ownTargets.insert(job.Files[i]);
    for (const auto& [name, bytes] : before)
      if (!ownTargets.count(name)) EXPECT_EQ(test::ReadFileBytes(folder.File(name)), bytes) << name;
    for (const std::string& name : FilesIn(folder.Path.string())) EXPECT_FALSE(IsBatchTempName(name)) << name;
  }
}

// --- At the wrong moment: the main window's close, a signal, a full disk --------------------

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Posts the title bar's close to the main window when its caption first shows text.
struct CloseWhenTitled : QObject {
  QWidget* Form;
  QString Text;
  bool Sent = false;
  CloseWhenTitled(QWidget* form, QString text) : Form(form), Text(std::move(text)) { form->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* ev) override {
    if (!Sent && ev->type() == QEvent::WindowTitleChange && static_cast<QWidget*>(o)->windowTitle().contains(Text)) {
      Sent = true;
      QCoreApplication::postEvent(Form->windowHandle(), new QCloseEvent);
    }
    return false;
  }
};

// The child's part "signal": a run of six pictures from inside the main loop, held at
// the second until the signal has come; then what the run did and the settings.
void PlayASignalledRun() {
  BatchEditor e("[Params]\nHistory=7\n");
  for (int i = 1; i <= 6; ++i) test::WritePicture(e.In("p" + std::to_string(i) + ".png"), test::Picture(60, 40, 20 * i));
  TAutoForm& d = e.Open();
  EndOnTerminationSignals(test::App());
  struct HoldAtTheSecond : QObject {
    bool eventFilter(QObject* o, QEvent* ev) override {
      if (ev->type() == QEvent::WindowTitleChange && static_cast<QWidget*>(o)->windowTitle().contains("2/6")) {
        Say("running");
        while (!EndRequested()) QThread::msleep(2);
      }
      return false;
    }
  } hold;
  e.Form->installEventFilter(&hold);
  QTimer::singleShot(0, e.Form.get(), [&e] { e.Run(1); });
  test::App().exec();
  e.Form->removeEventFilter(&hold);
  const TBatchReport& report = LastReport(d);
  Say("saved " + std::to_string(report.Saved.size()) + " completed " + std::to_string(report.Completed) +
      " outputs " + std::to_string(FilesIn(e.Export.Path.string()).size()));
  e.Form.reset();
  const std::vector<uint8_t> bytes = test::ReadFileBytes(e.SettingsFile());
  Say("settings " + QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())))
                        .simplified()
                        .toStdString());
}

// The child's part "fulldisk": the export folder a small file system of the child's own
// (a tmpfs in a mount namespace of its own), with room for one output but not for the
// copy beside it that writing a PNG's resolution makes, nor for a larger output; a FIFO
// holds a third output's name; then the report's lines.
void PlayAFullDisk() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Say(std::string("skip: ") + std::strerror(errno));
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  test::TempFolder disk("fulldisk");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("quillomatic-test", disk.Path.c_str(), "tmpfs", 0, "size=192k") != 0)
    return Say(std::string("skip: ") + std::strerror(errno));
  BatchEditor e;
  // Noise: a PNG of it takes as many bytes as its pixels (120 000, and 270 000).
  std::mt19937 random(7);
  for (const auto& [name, side] : {std::pair{"bruit.png", 200}, std::pair{"gros.png", 300}}) {
    TBitmap noise(side, side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side * 3; ++x) noise.ScanLine(y)[x] = uint8_t(random());
    test::WritePicture(e.In(name), noise);
  }
  test::WritePicture(e.In("c_tube.png"), test::Picture(10, 10, 50));
  if (::mkfifo((disk.Path / "c_tube.png").c_str(), 0644) != 0) return Say(std::string("skip: ") + std::strerror(errno));
  TAutoForm& d = e.Open();
  d.SetExportFolder(disk.Path.string());
  d.CmbFormatExport->setCurrentIndex(bfPng);
  const TBatchReport& report = e.Run(1);
  for (const std::string& line : e.Lines()) Say("line " + line);
  Say("saved " + std::to_string(report.Saved.size()) + " outputs " + std::to_string(FilesIn(disk.Path.string()).size()));
  ::umount(disk.Path.c_str());
}

// This test program again, playing the part.
struct BatchChild {
  QProcess Process;
  explicit BatchChild(const char* part) {
    test::App();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_BATCH_CHILD", part);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    Process.setProcessEnvironment(env);
    Process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BatchRun.Part")});
  }
};

}  // namespace

// Not a test of its own: the part a child process plays (nothing without one).
TEST(BatchRun, Part) {
  const QByteArray part = qgetenv("QM_BATCH_CHILD");
  if (part == "signal") PlayASignalledRun();
  else if (part == "fulldisk") PlayAFullDisk();
}

// The main window's title-bar close during a run: refused at once with its message,
// the run going on to its end.
TEST(BatchRun, TheMainWindowsCloseIsRefusedWithItsMessageWhileARunGoesOn) {
  BatchEditor e;
  for (const char* name : {"un.png", "deux.png", "trois.png"}) test::WritePicture(e.In(name), test::Picture(60, 40, 5));
  e.Open();
  CloseWhenTitled close(e.Form.get(), QStringLiteral("2/3"));
  const TBatchReport& report = e.Run(1);
  EXPECT_TRUE(close.Sent);
  EXPECT_EQ(e.Messages, std::vector<std::string>{Tr(TextId::GetTrDlgBatch3)});
  EXPECT_TRUE(report.Completed);
  EXPECT_EQ(report.Saved.size(), 3u);
  EXPECT_TRUE(e.Form->isVisible());
  EXPECT_EQ(e.Services().Windows().Count(), 1);
}

// A signal during a run: the run stops between two pictures as a confirmed stop does,
// and the editor ends with its settings written.
TEST(BatchRun, ASignalStopsTheRunBetweenPicturesAndTheEditorEndsWithItsSettings) {
  BatchChild child("signal");
  ASSERT_TRUE(child.Process.waitForStarted(10000));
  QByteArray out;
  while (!out.contains("running") && child.Process.waitForReadyRead(60000)) out += child.Process.readAllStandardOutput();
  ASSERT_TRUE(out.contains("running")) << out.toStdString();
  ::kill(pid_t(child.Process.processId()), SIGTERM);
  ASSERT_TRUE(child.Process.waitForFinished(60000));
  out += child.Process.readAllStandardOutput();
  EXPECT_EQ(child.Process.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(out.contains("saved 1 completed 0 outputs 1")) << out.toStdString();
  EXPECT_TRUE(out.contains("History=7")) << out.toStdString();
  EXPECT_TRUE(out.contains("[Position]")) << out.toStdString();
}

// A disk full when the resolution is written after the save: the picture is an error of
// the run, with its reason, and nothing of it is left.
TEST(BatchRun, AnOutputWhoseResolutionCouldNotBeWrittenIsAnErrorWithItsReason) {
  BatchChild child("fulldisk");
  ASSERT_TRUE(child.Process.waitForFinished(120000));
  const QString out = QString::fromUtf8(child.Process.readAllStandardOutput());
  if (out.contains("skip: ")) GTEST_SKIP() << "no small file system of our own here: " << out.toStdString();
  const std::string reason = Format(Tr(TextId::GetTrFmtBatchNoResolution), {" : " + Tr(TextId::GetTrDlgSysDiskFull)});
  EXPECT_TRUE(out.contains(QString::fromStdString("line   - bruit.png" + reason))) << out.toStdString();
  // An output that could not be written, or could not take its name, says why too.
  for (const auto& [name, why] : {std::pair{"gros.png", TextId::GetTrDlgSysDiskFull},
                                  std::pair{"c_tube.png", TextId::GetTrDlgSysNotAFile}}) {
    const std::string line = "line   - " + std::string(name) + Format(Tr(TextId::TrFixFmtBatchReason), {Tr(why)});
    EXPECT_TRUE(out.contains(QString::fromStdString(line + "\n"))) << out.toStdString();
  }
  EXPECT_TRUE(out.contains(QString::fromStdString("line " + Tr(TextId::GetTrLblBatchFailures)))) << out.toStdString();
  EXPECT_TRUE(out.contains("saved 0 outputs 1")) << out.toStdString();
}
