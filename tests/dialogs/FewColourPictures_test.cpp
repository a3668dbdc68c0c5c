// Pictures of few colours, near ones among them, given another colour through
// Contour et remplissage or resampled by Taille de l'image and Adapter l'image, then
// saved through every type the editor writes: each file reads back (through our
// readers and GraphicsMagick) with every pixel the document shows wherever the type
// can hold its colours, and nothing is ever brought back to a palette where nobody
// painted.
#include <set>

#include "dialogs/DialogTestSupport.h"
#include "imagefiles/FormatProbes.h"
#include "imagefiles/LayeredFile.h"
#include "imagefiles/ReadBack.h"
#include "pixel/ColorReduce.h"
#include "pixel/PixelFormat.h"
#include "shell/services/ShellServices.h"

using namespace qm;
using namespace qm::test;

namespace {

// 16 x 24 blocks of one colour each; the first 256 blocks hold the picture's colours
// once each at least, the 128 below repeat them.
constexpr int kWidth = 128, kHeight = 192, kBlock = 8;

// n colours, every other one a level from the one before it (the two share a cell of
// the 15-bit colour cache) unless `far`, the first n blocks one colour each, the
// others drawn from them.
struct FewColours {
  TPalette Own;
  TBitmap Picture;
};
FewColours MakeFewColours(int n, uint32_t seed, bool far = false) {
  FewColours f;
  Rng rng{seed};
  while (int(f.Own.size()) < n) {
    const TColor c = f.Own.size() % 2 && !far
                         ? RGB(GetRValue(f.Own.back()) ^ 1, GetGValue(f.Own.back()), GetBValue(f.Own.back()))
                         : RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255));
    if (std::find(f.Own.begin(), f.Own.end(), c) == f.Own.end()) f.Own.push_back(c);
  }
  f.Picture = TBitmap(kWidth, kHeight);
  for (int k = 0; k < (kWidth / kBlock) * (kHeight / kBlock); ++k) {
    const int x = k % (kWidth / kBlock) * kBlock, y = k / (kWidth / kBlock) * kBlock;
    f.Picture.FillRect(TRect{x, y, x + kBlock, y + kBlock}, f.Own[size_t(k < n ? k : rng.Int(0, n - 1))]);
  }
  return f;
}

// The file as the editor reads it: a layered file composed.
TBitmap ReadWithOurs(const std::string& name) {
  if (LowerExt(name) == ".qxi") {
    TLayeredImage image;
    LoadLayeredImageFromFile(image, name);
    return image.UpdatedComposition().Clone();
  }
  TBitmap b = ReadPicture(name);
  b.SetPixelFormat(pf24bit);
  return b;
}

// The mean difference of a channel between two pictures of one size.
double MeanDifference(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(Px(a, x, y)[c]) - int(Px(b, x, y)[c]));
  return sum / (3.0 * a.Width() * a.Height());
}

// Contour et remplissage over r: the fill alone, in colour, at the opacity given with
// the slider's keys.
void FillRect(DialogShell& shell, const TRect& r, TColor colour, int opacity) {
  shell.Doc->Selection().SetShape(ssRect);
  shell.Doc->Selection().SetSelectionRect(r);
  shell.Doc->Selection().Show();
  shell.Form->UpdateCommandStates();
  QWidget* d = shell.OpenForm("TCRForm");
  ASSERT_TRUE(d);
  Child<QCheckBox>(d, "CBContour")->setChecked(false);
  Child<QCheckBox>(d, "CBRempl")->setChecked(true);
  Child<TColorEdit>(d, "ColorEdit2")->SetColor(colour);
  QSlider* s = Slider(d, "TBOpacite");
  s->setFocus();
  Key(s, Qt::Key_Left, s->value() - opacity);
  ASSERT_EQ(s->value(), opacity);
  Click(d, "BOk");
  ASSERT_FALSE(d->isVisible());
}

}  // namespace

// A picture of 2, 16, 255 or 256 colours (near pairs among them) painted with a third
// colour at 50 %: the count grows to what the picture now holds and the status bar
// says so; every type writes every pixel where it can hold them (GIF and RLE hold 256),
// and never one flat colour. A 24-bit document of 255 or 256 colours, unpainted, goes
// into GIF and RLE exactly. Ctrl+S over the PNG a painted two-colour picture came from
// writes what the document shows.
TEST(FewColourPictures, PaintedOrNotEveryTypeKeepsTheirColours) {
  DialogShell shell(&ProgramDialogs(), "[Params]\nJpgCompression=95\n");
  const TRect painted{40, 140, 104, 184};  // over repeated blocks only
  const TColor third = RGB(250, 200, 10);
  struct Row {
    int colors, count;
    bool paint;
  } rows[] = {{2, 2, true}, {16, 16, true}, {255, 256, true}, {256, 256, true}, {255, 16777216, false}, {256, 16777216, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.colors) + " colours, count " + std::to_string(row.count));
    const FewColours f = MakeFewColours(row.colors, uint32_t(row.colors));
    shell.Doc = shell.Services->CreateImageWindow(&f.Picture, nullptr, row.count, true, "");
    shell.Form->UpdateCommandStates();
    if (row.paint) FillRect(shell, painted, third, 50);
    const TBitmap shown = shell.Doc->Image().Layers[0].Image.Clone();
    ASSERT_TRUE(SameOutside(shown, f.Picture, painted));
    const int held = CountBitmapColors(shown);
    if (row.paint) ASSERT_GT(held, row.colors);
    if (row.paint) ASSERT_FALSE(SameBitmaps(shown, f.Picture));
    EXPECT_EQ(shell.Doc->Image().ColorCount, std::max(row.count, FormatColorCountFor(held)));
    const int count = shell.Doc->Image().ColorCount;
    EXPECT_EQ(shell.Services->StatusPanel(spImageSize)->text().toStdString(),
              std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x" + (count > 256 ? "16M" : std::to_string(count)));
    for (const char* ext : {".bmp", ".gif", ".jpg", ".png", ".rle", ".tga", ".tif", ".qxi"}) {
      const std::string name = shell.Home.File("few" + std::to_string(row.colors) + "-" + std::to_string(row.count) + ext);
      SaveAsThroughDialog(shell, name);
      const bool holds = held <= 256 || (std::string(ext) != ".gif" && std::string(ext) != ".rle");
      const auto check = [&](const TBitmap& back, const char* reader) {
        ASSERT_EQ(back.Width(), kWidth) << name << " " << reader;
        ASSERT_EQ(back.Height(), kHeight) << name << " " << reader;
        if (std::string(ext) == ".jpg") EXPECT_LE(MeanDifference(back, shown), 12) << name << " " << reader;
        else if (holds) EXPECT_TRUE(SameBitmaps(back, shown)) << name << " " << reader;
        else EXPECT_GT(CountBitmapColors(back), 200) << name << " " << reader;  // reduced, never flat
      };
      check(ReadWithOurs(name), "ours");
      if (std::string(ext) != ".qxi") check(ReadBitmapWithGM(name), "GraphicsMagick");
    }
  }

  // Ctrl+S over the PNG a two-colour picture came from.
  const FewColours two = MakeFewColours(2, 7);
  const std::string png = shell.Home.File("deux.png");
  TBitmap oneBit = two.Picture.Clone();
  ConvertBitmapToIndexed(oneBit, 2, false, false);
  WritePicture(png, oneBit);
  shell.Form->OpenImageFile(png);
  shell.Doc = shell.Services->GetActiveImgForm();
  ASSERT_EQ(shell.Doc->FileName(), png);
  ASSERT_EQ(shell.Doc->Image().ColorCount, 2);
  FillRect(shell, painted, third, 50);
  const TBitmap shown = shell.Doc->Image().Layers[0].Image.Clone();
  EXPECT_EQ(shell.Doc->Image().ColorCount, 16) << CountBitmapColors(shown);
  WhenWriterOptionsAccepted();
  shell.Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell.Form.get()));
  QTest::keyClick(shell.Form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(shell.Doc->IsImageModified());
  EXPECT_TRUE(SameBitmaps(ReadBitmapWithGM(png), shown));
  EXPECT_TRUE(SameBitmaps(ReadWithOurs(png), shown));
}

// Taille de l'image and Adapter l'image bring a picture of few colours back to its own
// colours, all of them, near ones kept apart: the result holds none but them, keeps
// the document's count, and wherever the resampling blended nothing it is what a
// nearest-neighbour enlargement gives, near colours as far ones (only the blends along
// the edges are dithered).
TEST(FewColourPictures, ResampledPicturesKeepTheirOwnColours) {
  DialogShell shell;
  const std::pair<int, int> rows[] = {{2, 2}, {16, 16}, {255, 256}, {256, 256}};  // colours, count
  for (const auto& [colors, count] : rows) {
    for (const char* form : {"TRedimForm", "TAdapterForm"}) {
      SCOPED_TRACE(std::to_string(colors) + " colours, " + form);
      for (bool far : {false, true}) {
        const FewColours f = MakeFewColours(colors, uint32_t(colors + 50), far);
        TNewImgForm* doc = shell.Services->CreateImageWindow(&f.Picture, nullptr, count, true, "");
        shell.Doc = doc;
        shell.Form->UpdateCommandStates();
        QWidget* d = shell.OpenForm(form);
        ASSERT_TRUE(d);
        Type(d, "EdiL", "300");
        Click(d, "BOk");
        const TBitmap& resized = doc->Image().Layers[0].Image;
        ASSERT_EQ(resized.Width(), 300);
        EXPECT_EQ(doc->Image().ColorCount, count);
        const TPalette colours = BitmapColorsUpTo(resized, 256);
        ASSERT_FALSE(colours.empty());
        const std::set<TColor> own(f.Own.begin(), f.Own.end());
        for (TColor c : colours) EXPECT_TRUE(own.count(c)) << std::hex << c;
        // Away from the blocks' edges (the source's 5 x 5 pixels around one colour),
        // where the resampling blended nothing, the enlargement is the source's.
        // Everywhere, the shapes of two colours stay where they were: a colour one level
        // from the other takes half of their blends, not none.
        int inside = 0, same = 0, matching = 0;
        for (int y = 0; y < resized.Height(); ++y)
          for (int x = 0; x < resized.Width(); ++x) {
            const int sx = x * kWidth / resized.Width(), sy = y * kHeight / resized.Height();
            const TColor c = f.Picture.GetPixel(sx, sy);
            matching += resized.GetPixel(x, y) == c;
            bool flat = true;
            for (int dy = -2; dy <= 2 && flat; ++dy)
              for (int dx = -2; dx <= 2 && flat; ++dx)
                flat = f.Picture.GetPixel(std::clamp(sx + dx, 0, kWidth - 1), std::clamp(sy + dy, 0, kHeight - 1)) == c;
            inside += flat;
            same += flat && resized.GetPixel(x, y) == c;
          }
        ASSERT_GT(inside, resized.Width() * resized.Height() / 5);
        EXPECT_EQ(same, inside) << (far ? "far" : "near");
        if (colors == 2) EXPECT_GE(matching, resized.Width() * resized.Height() * 93 / 100) << (far ? "far" : "near");
      }
    }
  }
}
