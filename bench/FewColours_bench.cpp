#include "Harness.h"
#include "pixel/ColorReduce.h"

#include "GmBench.h"

namespace qm::bench {
namespace {

const char* kCountFew = "CountBitmapColorsUpTo 256, a 16-colour picture (24 MP)";
const char* kOwn = "ReduceToOwnColors 16, dithered onto the picture's own palette (24 MP)";

// The photo with each channel cut to two bits of red and two of green: 16 colours laid
// out as the photo's shapes, the picture a fill or a paste is counted on.
const TBitmap& FewColourPhoto() {
  static const TBitmap few = [] {
    TBitmap b = Photo().Clone();
    for (int y = 0; y < b.Height(); ++y) {
      uint8_t* p = b.ScanLine(y);
      for (int x = 0; x < b.Width(); ++x, p += 3) {
        p[2] = uint8_t((p[2] >> 6) * 85);
        p[1] = uint8_t((p[1] >> 6) * 85);
        p[0] = 40;
      }
    }
    return b;
  }();
  return few;
}

const TPalette& OwnPalette() {
  static const TPalette own = BitmapColorsUpTo(FewColourPhoto(), 256);
  return own;
}

QM_BENCH(kCountFew, kOurs, kPhotoBytes, [](benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(CountBitmapColorsUpTo(FewColourPhoto(), 256));
});

QM_BENCH(kCountFew, kGM, kPhotoBytes, [](benchmark::State& st) {
  ExceptionInfo ex;
  GetExceptionInfo(&ex);
  Image* img = ToGM(FewColourPhoto());
  for (auto _ : st) benchmark::DoNotOptimize(GetNumberColors(img, nullptr, &ex));
  DestroyExceptionInfo(&ex);
});

// The photo itself stands for what a resampling blended: every pixel goes to the
// palette, each run on a fresh copy (not timed).
QM_BENCH(kOwn, kOurs, kPhotoBytes, [](benchmark::State& st) {
  const TPalette& own = OwnPalette();
  TBitmap work;
  for (auto _ : st) {
    st.PauseTiming();
    work.Assign(Photo());
    st.ResumeTiming();
    ReduceToOwnColors(work, own);
  }
});

QM_BENCH(kOwn, kGM, kPhotoBytes, [](benchmark::State& st) {
  ExceptionInfo ex;
  GetExceptionInfo(&ex);
  const TPalette& own = OwnPalette();
  std::vector<unsigned char> rgb;
  for (TColor c : own) rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
  Image* map = ConstituteImage(own.size(), 1, "RGB", CharPixel, rgb.data(), &ex);
  Image* source = ToGM(Photo());  // the harness keeps it
  for (auto _ : st) {
    st.PauseTiming();
    Image* img = CloneImage(source, 0, 0, 1, &ex);
    st.ResumeTiming();
    MapImage(img, map, 1);
    st.PauseTiming();
    DestroyImage(img);
    st.ResumeTiming();
  }
  DestroyImage(map);
  DestroyExceptionInfo(&ex);
});

}  // namespace
}  // namespace qm::bench
