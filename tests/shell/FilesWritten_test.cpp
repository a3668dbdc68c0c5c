// What the editor's saves write, read back as a user's other programs read them
// (GraphicsMagick, exiv2).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <string>
#include <vector>

#include "imagefiles/FormatProbes.h"
#include "imagefiles/LayeredFile.h"
#include "imagefiles/Metadata.h"
#include "imagefiles/ReadBack.h"
#include "support/ExifFiles.h"
#include "support/MainFormFixture.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// Two colours in two halves, with a block of each inside the other.
TBitmap TwoColours(TColor a, TColor b) {
  TBitmap p(65, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 65; ++x) {
      const bool block = y >= 16 && y < 32 && x >= 20 && x < 45;
      p.SetPixel(x, y, (x >= 33) != block ? b : a);
    }
  return p;
}

// Enregistrer sous over an existing file: the dialog's question answered Oui.
void SaveOver(Editor& e, const std::string& name) {
  WhenShown([]() -> QWidget* { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [](QWidget* w) {
              auto* box = static_cast<QMessageBox*>(w);
              if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
              else box->accept();
            });
  SaveAsThroughDialog(e, name);
}

// The file as GraphicsMagick reads it, or the layered file as we read it.
TBitmap ReadBack(const std::string& name) {
  if (LowerExt(name) == ".qxi") {
    TLayeredImage image;
    LoadLayeredImageFromFile(image, name);
    return image.UpdatedComposition().Clone();
  }
  return ReadBitmapWithGM(name);
}

int ChannelDistance(TColor a, TColor b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

}  // namespace

// A picture of two colours is written in every type with its own colours (a 1-bit file
// carries them in its palette), reopens with its count, and a flipped one saved with
// Ctrl+S is the flipped picture in its colours.
TEST(FilesWritten, TwoColourPicturesKeepTheirColours) {
  Editor e;
  e.WriteSettings("[Params]\nJpgCompression=95\n");
  TempFolder pictures("two-colours");
  e.Start();
  const std::vector<std::pair<TColor, TColor>> pairs = {
      {RGB(255, 0, 0), RGB(0, 0, 255)}, {RGB(255, 255, 0), clWhite}, {clBlack, clWhite}, {RGB(173, 40, 90), RGB(20, 200, 121)}};
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [a, b] = pairs[k];
    const TBitmap picture = TwoColours(a, b);
    TNewImgForm& doc = e.NewDocument(picture, 2);
    doc.Image().ResolutionX = doc.Image().ResolutionY = 150;
    for (const char* ext : {".bmp", ".gif", ".jpg", ".png", ".rle", ".tga", ".tif", ".qxi"}) {
      const std::string name = pictures.File("p" + std::to_string(k) + ext);
      SaveAsThroughDialog(e, name);
      // The types that carry a resolution carry the document's, RLE as BMP does.
      const bool carries = LowerExt(name) != ".gif" && LowerExt(name) != ".tga";
      EXPECT_EQ(GetFileResolution(name), carries ? 150.0 : 72.0) << name;
      const TBitmap back = ReadBack(name);
      ASSERT_EQ(back.Width(), 65) << name;
      ASSERT_EQ(back.Height(), 48) << name;
      if (std::string(ext) == ".jpg") {
        EXPECT_LE(ChannelDistance(back.GetPixel(5, 5), a), 12) << name;
        EXPECT_LE(ChannelDistance(back.GetPixel(60, 5), b), 12) << name;
      } else {
        EXPECT_TRUE(SameBitmaps(back, picture)) << name;
      }
    }
    // The palette types reopen as two colours.
    for (const char* ext : {".bmp", ".png", ".tif"}) {
      const std::string name = pictures.File("p" + std::to_string(k) + ext);
      e.Form->OpenImageFile(name);
      TNewImgForm* w = e.Services().GetActiveImgForm();
      ASSERT_EQ(w->FileName(), name);
      EXPECT_EQ(w->Image().ColorCount, 2) << name;
      EXPECT_TRUE(SameBitmaps(w->Image().Layers[0].Image, picture)) << name;
    }
  }

  // Symétrie horizontale, then Ctrl+S over the PNG it came from: the flipped picture.
  const std::string png = pictures.File("p0.png");
  e.Form->OpenImageFile(png);
  TNewImgForm* w = e.Services().GetActiveImgForm();
  ASSERT_EQ(w->FileName(), png);
  ASSERT_TRUE(e.Form->Commands().Trigger("BtnSymVert"));
  TBitmap flipped = TwoColours(RGB(255, 0, 0), RGB(0, 0, 255));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 65; ++x) flipped.SetPixel(x, y, TwoColours(RGB(255, 0, 0), RGB(0, 0, 255)).GetPixel(64 - x, y));
  ASSERT_TRUE(SameBitmaps(w->Image().Layers[0].Image, flipped));
  WhenWriterOptionsAccepted();
  e.Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(e.Form.get()));
  QTest::keyClick(e.Form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(w->IsImageModified());
  EXPECT_TRUE(SameBitmaps(ReadBack(png), flipped));
}

// "Conserver les informations EXIF/IPTC" keeps the EXIF of the file the document came
// from, also over a JPEG that has its own; a document that brought none writes none.
TEST(FilesWritten, TheExifKeptIsTheDocumentsOwn) {
  Editor e;
  e.WriteSettings("[Params]\nJpgCompression=90\nPreserveExif=1\n");
  TempFolder pictures("exif");
  const std::string photo = pictures.File("photo.jpg"), other = pictures.File("autre.jpg");
  const std::string plain = pictures.File("plain.png");
  WritePicture(photo, Picture(60, 40, 10));
  WriteExifData(photo, {{"Exif.Image.Make", "A"}});
  WritePicture(plain, Picture(60, 40, 90));
  auto resetOther = [&] {
    WritePicture(other, Picture(30, 20, 200));
    WriteExifData(other, {{"Exif.Image.Make", "B"}});
  };
  e.Start({photo});
  resetOther();
  SaveOver(e, other);
  EXPECT_EQ(ReadExifValue(other, "Exif.Image.Make"), "A");
  EXPECT_EQ(ReadBack(other).Width(), 60);

  // A PNG brings no EXIF: the JPEG it replaces keeps none of its own.
  e.Form->OpenImageFile(plain);
  resetOther();
  SaveOver(e, other);
  EXPECT_FALSE(FileHasExif(other));
  EXPECT_EQ(ReadBack(other).Width(), 60);
}

// A photo whose JFIF header gives no unit (an aspect ratio only) and whose EXIF says
// 300 dpi opens at 300 dpi, and a JPEG saved from it keeping its EXIF says 300 in both
// headers, as do a PNG and a TIFF of it. A JFIF unit comes before the EXIF: the
// document and every file saved from it take the JFIF resolution.
TEST(FilesWritten, APhotosResolutionComesFromItsExifWhenTheJfifHasNoUnit) {
  Editor e;
  e.WriteSettings("[Params]\nJpgCompression=90\nPreserveExif=1\n");
  TempFolder pictures("resolution");
  e.Start();
  struct Row {
    double jfif;  // 0: no unit
    double expected;
  } rows[] = {{0, 300}, {96, 96}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.jfif);
    const std::string photo = pictures.File("photo" + std::to_string(int(row.jfif)) + ".jpg");
    WritePicture(photo, Picture(60, 40, 10));  // libjpeg's JFIF header: no unit
    if (row.jfif > 0) ASSERT_TRUE(SetFileResolution(photo, row.jfif));
    WriteExifData(photo, {{"Exif.Image.Make", "A"},
                          {"Exif.Image.XResolution", "300/1"},
                          {"Exif.Image.YResolution", "300/1"},
                          {"Exif.Image.ResolutionUnit", "2"}});
    e.Form->OpenImageFile(photo);
    TNewImgForm* w = e.Services().GetActiveImgForm();
    ASSERT_EQ(w->FileName(), photo);
    EXPECT_EQ(w->Image().ResolutionX, row.expected);
    const std::string base = pictures.File("saved" + std::to_string(int(row.jfif)));
    SaveAsThroughDialog(e, base + ".jpg");
    EXPECT_EQ(ReadExifValue(base + ".jpg", "Exif.Image.Make"), "A");
    EXPECT_EQ(ReadExifValue(base + ".jpg", "Exif.Image.XResolution"), std::to_string(int(row.expected)) + "/1");
    EXPECT_EQ(GetFileResolution(base + ".jpg"), row.expected);
    for (const char* ext : {".png", ".tif", ".bmp"}) {
      SaveAsThroughDialog(e, base + ext);
      EXPECT_EQ(GetFileResolution(base + ext), row.expected) << ext;
    }
  }
}
