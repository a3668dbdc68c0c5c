/*
 * Tests icon creation and icon files. CreateIconFromBitmap centres a picture on a square icon,
 * cropping what overflows and marking the rest hidden in the mask, and SaveIconFile writes the
 * icon in one of several colour formats. The tests check the placement and mask pixel by pixel,
 * the exact bytes of a 256-colour file, and that a failed save leaves the earlier file as it was.
 * They also check that Qt and GraphicsMagick read every format back with the icon's colours and
 * transparency.
 */
#include <gtest/gtest.h>

#include "imagefiles/IconWriter.h"
#include "imagefiles/ReadBack.h"
#include "platform/core/Palettes.h"
#include "support/TestImages.h"

using namespace qm;
using namespace qm::test;

namespace {

// A mask index of 0 means the pixel is shown; any other value means it is hidden.
bool Shown(const TIcon& icon, int x, int y) { return icon.Mask.GetPixelIndex(x, y) == 0; }

// A picture of the 16 standard colours in blocks.
TBitmap StandardColours(int w, int h) {
  TBitmap b(w, h, pf24bit, clBlack);
  const auto& p = Standard16Palette();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, p[size_t((x / 4 + y / 4) % 16)]);
  return b;
}

TBitmap ManyColours(int w, int h, int n) {
  TBitmap b(w, h, pf24bit, clBlack);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixel i takes colour i mod n. Red is i's low byte and blue adds i >> 8, so the n colours
      // all differ: i = 300 gives red 44, green 52, blue 41.
      const int i = (y * w + x) % n;
      b.SetPixel(x, y, RGB(i & 255, (i * 7) & 255, 40 + (i >> 8)));
    }
  return b;
}

}  // namespace

TEST(IconWriter, IconsFromBitmaps) {
  const TBitmap src = RandomBitmap(10, 6, 1);
  const TIcon icon = CreateIconFromBitmap(src, 16);
  ASSERT_EQ(icon.Color.Width(), 16);
  ASSERT_EQ(icon.Mask.Height(), 16);
  EXPECT_EQ(icon.HotSpotX, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The 10 x 6 picture sits at (16 - 10) / 2 = 3 and (16 - 6) / 2 = 5. Hidden pixels are black
      // in the colour image.
      const bool inside = x >= 3 && x < 13 && y >= 5 && y < 11;
      ASSERT_EQ(Shown(icon, x, y), inside) << x << "," << y;
      ASSERT_EQ(icon.Color.GetPixel(x, y), inside ? src.GetPixel(x - 3, y - 5) : clBlack);
    }
  // larger than the icon: centred and cropped ((16 - 20) div 2 = -2)
  const TBitmap wide = RandomBitmap(20, 3, 2);
  const TIcon cropped = CreateIconFromBitmap(wide, 16);
  // Vertically, (16 - 3) / 2 = 6, so the three picture rows become rows 6..8. Column 0 of row 6
  // shows the source's column 2, row 8 is shown and row 9 is not.
  EXPECT_EQ(cropped.Color.GetPixel(0, 6), wide.GetPixel(2, 0));
  EXPECT_TRUE(Shown(cropped, 15, 8));
  EXPECT_FALSE(Shown(cropped, 15, 9));
  // a transparent bitmap: its key colour stays transparent, and black in the colours
  TBitmap keyed = RandomBitmap(4, 4, 3);
  keyed.SetPixel(1, 1, RGB(1, 2, 3));
  keyed.Transparent = true;
  keyed.TransparentColor = RGB(1, 2, 3);
  const TIcon k = CreateIconFromBitmap(keyed, 8);
  // The offset (8 - 4) / 2 = 2 moves the key pixel at (1,1) to (3,3).
  EXPECT_FALSE(Shown(k, 3, 3));
  EXPECT_EQ(k.Color.GetPixel(3, 3), clBlack);
  EXPECT_TRUE(Shown(k, 2, 2));
  // a 32-bit bitmap keeps its alpha
  const TBitmap alpha = RandomBitmap(4, 4, 4, pf32bit);
  const TIcon a = CreateIconFromBitmap(alpha, 6);
  ASSERT_EQ(a.Color.PixelFormat(), pf32bit);
  // The offset (6 - 4) / 2 = 1 puts source (1,1) at icon (2,2). Byte 3 of each 4-byte pixel is its
  // alpha, and the padding outside the picture has alpha 0.
  EXPECT_EQ(a.Color.ScanLine(2)[4 * 2 + 3], alpha.ScanLine(1)[4 * 1 + 3]);
  EXPECT_EQ(a.Color.ScanLine(0)[3], 0);
  // A size of 0 or an empty picture gives an empty icon rather than a throw.
  EXPECT_TRUE(CreateIconFromBitmap(src, 0).Empty());
  EXPECT_TRUE(CreateIconFromBitmap(TBitmap(), 16).Empty());
}

TEST(IconWriter, FileLayout) {
  const std::string name = WriterDir("icon") + "/layout.ico";
  const TIcon icon = CreateIconFromBitmap(ManyColours(40, 50, 200), 64);
  SaveIconFile(name, icon, ifColor256);
  const auto f = ReadFileBytes(name);
  // A 40-byte header, 256 four-byte palette entries, 64 x 64 one-byte pixels, and a mask of 64
  // bits (8 bytes) per row. The 22 bytes of directory come before all of it.
  const uint32_t size = 40 + 256 * 4 + 64 * 64 + 64 * 8;
  ASSERT_EQ(f.size(), 22u + size);
  EXPECT_EQ(U16At(f, 0), 0);
  EXPECT_EQ(U16At(f, 2), 1);
  EXPECT_EQ(U16At(f, 4), 1);
  EXPECT_EQ(f[6], 64);
  EXPECT_EQ(f[7], 64);
  EXPECT_EQ(f[8], 8);  // planes x bits per pixel
  EXPECT_EQ(U32At(f, 14), size);
  EXPECT_EQ(U32At(f, 18), 22u);
  EXPECT_EQ(U32At(f, 22), 40u);
  EXPECT_EQ(U32At(f, 26), 64u);
  EXPECT_EQ(U32At(f, 30), 128u);  // the height doubled
  EXPECT_EQ(U16At(f, 36), 8);
  // the mask's bottom row (stored first): transparent left of the picture
  const size_t mask = 22 + 40 + 1024 + 64 * 64;
  EXPECT_EQ(f[mask], 0xFF);
  EXPECT_EQ(f[mask + 53 * 8 + 1], 0xF0);  // row 10 (53 from the bottom), columns 8..15: 12 on shown

  // An empty icon is refused before anything is written.
  EXPECT_THROW(SaveIconFile(name, TIcon(), 1), EInvalidGraphic);
  try {
    // An unsupported format code raises the invalid-icon message.
    SaveIconFile(name, icon, 4);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), kInvalidIconText);
  }
  // A 257-pixel icon is refused too. None of the failed saves touched the file: its bytes still
  // equal those of the first save.
  EXPECT_THROW(SaveIconFile(name, CreateIconFromBitmap(ManyColours(4, 4, 2), 257), 2), EInvalidGraphic);
  EXPECT_EQ(ReadFileBytes(name), f);
}

TEST(IconWriter, EveryFormatReadsBackWithItsMask) {
  const std::string name = WriterDir("icon") + "/formats.ico";
  // Each case is saved, read back by two decoders and compared where the mask decides: shown
  // pixels must be opaque with the icon's colour, and hidden ones must have alpha 0.
  struct Case {
    int format;
    TBitmap picture;
    int size;
  };
  std::vector<Case> cases;
  cases.push_back({ifColor16, StandardColours(20, 12), 32});
  // 255 colours fit a 256-colour palette together with the black around the picture.
  cases.push_back({ifColor256, ManyColours(30, 30, 255), 48});  // and black around
  cases.push_back({ifTrueColor, RandomBitmap(17, 23, 5), 32});
  cases.push_back({ifTrueColorAlpha, RandomBitmap(24, 24, 6), 32});
  // At size 256 the 200 picture rows leave hidden bands above and below.
  cases.push_back({ifTrueColor, RandomBitmap(256, 200, 7), 256});
  for (const Case& c : cases) {
    const TIcon icon = CreateIconFromBitmap(c.picture, c.size);
    SaveIconFile(name, icon, c.format);
    for (const bool qt : {true, false}) {
      const Rgba r = qt ? ReadWithQt(name) : ReadWithGM(name);
      ASSERT_EQ(r.width, c.size) << "format " << c.format;
      ASSERT_EQ(r.height, c.size);
      // Qt 6.4 reads 24-bit icons into an image without alpha and drops their mask
      // (GraphicsMagick reads it): only their colours are compared there.
      const bool mask = !(qt && c.format == ifTrueColor);
      for (int y = 0; y < c.size; ++y)
        for (int x = 0; x < c.size; ++x) {
          if (Shown(icon, x, y)) {
            if (mask) {
              ASSERT_EQ(r.Alpha(x, y), 255) << c.format << " " << x << "," << y;
            }
            ASSERT_EQ(r.Color(x, y), icon.Color.GetPixel(x, y)) << c.format << " " << x << "," << y;
          } else if (mask) {
            ASSERT_EQ(r.Alpha(x, y), 0) << c.format << " " << x << "," << y;
          }
        }
    }
  }
  // a 32-bit picture's own alpha
  TBitmap alpha = RandomBitmap(8, 8, 9, pf32bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) alpha.ScanLine(y)[4 * x + 3] = uint8_t(x < 4 ? 255 : 0);
  SaveIconFile(name, CreateIconFromBitmap(alpha, 8), ifTrueColorAlpha);
  const Rgba q = ReadWithQt(name);
  EXPECT_EQ(q.Alpha(1, 1), 255);
  EXPECT_EQ(q.Alpha(6, 1), 0);
}
