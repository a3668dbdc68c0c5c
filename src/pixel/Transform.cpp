/*
 * Maps bitmaps through affine and four-corner projective transformations and draws them into
 * 24-bit destinations. The 3 x 3 matrices are row-major and act on row vectors [x y 1], so x' = x
 * m[0] + y m[3] + m[6], and composing appends a step after the existing ones. An affine
 * transformation keeps its forward Matrix and, after Prepare, a destination-to-source Inverse; a
 * projective one keeps its corners and, after Prepare, a destination-to-source Matrix. The setters
 * clear Prepared and Rasterize prepares when it is unset, then maps each destination pixel centre
 * of the clipped area back into the source and samples it, nearest or bilinear, in parallel slabs.
 */
#include "pixel/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "pixel/Blend.h"
#include "pixel/ImgUtils.h"
#include "pixel/Sampling.h"
#include "platform/core/Numeric.h"
#include "platform/core/Parallel.h"

namespace qm {

// --- Matrices --------------------------------------------------------------------------

void MatrixMultiply(const TMatrix3& a, const TMatrix3& b, TMatrix3& c) {
  // The product goes to a temporary first, so c may be a or b, as Compose passes Matrix for both.
  // Entry (i, j) is row i of b times column j of a, so c = b a: with row vectors, b's mapping acts
  // first, then a's.
  TMatrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = b[3 * i] * a[j] + b[3 * i + 1] * a[3 + j] + b[3 * i + 2] * a[6 + j];
  c = r;
}

double MatrixDeterminant(const TMatrix3& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Replaced by the transposed cofactor matrix, read from a copy because every entry needs the
// original values; the adjugate divided by the determinant is the inverse.
void MatrixAdjugate(TMatrix3& m) {
  const TMatrix3 a = m;
  m[0] = a[4] * a[8] - a[5] * a[7];
  m[1] = -(a[1] * a[8] - a[2] * a[7]);
  m[2] = a[1] * a[5] - a[2] * a[4];
  m[3] = -(a[3] * a[8] - a[5] * a[6]);
  m[4] = a[0] * a[8] - a[2] * a[6];
  m[5] = -(a[0] * a[5] - a[2] * a[3]);
  m[6] = a[3] * a[7] - a[4] * a[6];
  m[7] = -(a[0] * a[7] - a[1] * a[6]);
  m[8] = a[0] * a[4] - a[1] * a[3];
}

void MatrixScale(TMatrix3& m, double k) {
  for (double& v : m) v *= k;
}

void MatrixInvert(TMatrix3& m) {
  const double d = MatrixDeterminant(m);
  // The bound is absolute, whatever the matrix's scale; a NaN determinant also fails the test.
  // Either way the identity stands in, so a collapsed mapping reads the source at the
  // destination's own positions instead of dividing by near zero.
  if (std::fabs(d) > 0.00001) {
    MatrixAdjugate(m);
    MatrixScale(m, 1.0 / d);
  } else {
    m = kIdentityMatrix;
  }
}

namespace {

// A rounded coordinate, cut to +-kCoordLimit; NaN gives 0.
inline int32_t RoundCoord(double v) { return std::clamp(RoundHalfEven(v), -kCoordLimit, kCoordLimit); }
inline int32_t ClampCoord(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit)); }

}  // namespace

// --- TTransformation -------------------------------------------------------------------

void TTransformation::SetSrcRect(const TRect& r) {
  // The projective matrix depends on SrcRect's origin and size, so the next rasterisation must
  // prepare again.
  SrcRect = r;
  Prepared = false;
}

bool TTransformation::IsAxisAligned() const {
  // Corners come in the order top-left, top-right, bottom-right, bottom-left of SrcRect, mapped
  // and rounded; the last two tests reject a mirrored or flipped result.
  TPoint c[4];
  GetDestCorners(c);
  return c[0].Y == c[1].Y && c[2].Y == c[3].Y && c[0].X == c[3].X && c[1].X == c[2].X && c[0].X < c[1].X &&
         c[0].Y < c[3].Y;
}

bool TTransformation::IsPlainTranslation() const {
  // Aligned, and the rounded bounds keep exactly SrcRect's size, so only a shift remains; sizes
  // are taken in 64 bits because coordinates may reach the clamp limits.
  if (!IsAxisAligned()) return false;
  TRect b;
  GetDestBounds(b);
  return int64_t(b.Right) - b.Left == int64_t(SrcRect.Right) - SrcRect.Left &&
         int64_t(b.Bottom) - b.Top == int64_t(SrcRect.Bottom) - SrcRect.Top;
}

// --- TAffineTransformation ---------------------------------------------------------------

void TAffineTransformation::Compose(const TMatrix3& e) {
  // Matrix becomes Matrix e, so e acts after every step composed so far: calls apply in the order
  // they are made.
  MatrixMultiply(e, Matrix, Matrix);
  Prepared = false;
}

void TAffineTransformation::Clear() {
  Matrix = kIdentityMatrix;
  Prepared = false;
}

void TAffineTransformation::Translate(double dx, double dy) {
  TMatrix3 e = kIdentityMatrix;
  e[6] = dx;
  e[7] = dy;
  Compose(e);
}

void TAffineTransformation::Scale(double sx, double sy) {
  TMatrix3 e = kIdentityMatrix;
  e[0] = sx;
  e[4] = sy;
  Compose(e);
}

// x' = x + y kx and y' = y + x ky.
void TAffineTransformation::Skew(double kx, double ky) {
  TMatrix3 e = kIdentityMatrix;
  e[3] = kx;
  e[1] = ky;
  Compose(e);
}

// Gives x' = x cos + y sin and y' = y cos - x sin about (cx, cy); with y growing downward, 90
// degrees takes (1, 0) to (0, -1), upward on screen. The two translations are skipped when the
// centre is the origin.
void TAffineTransformation::Rotate(double cx, double cy, double degrees) {
  const bool centred = cx != 0.0 || cy != 0.0;
  if (centred) Translate(-cx, -cy);
  const double r = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  TMatrix3 e = kIdentityMatrix;
  e[0] = c;
  e[1] = -s;
  e[3] = s;
  e[4] = c;
  Compose(e);
  if (centred) Translate(cx, cy);
}

// Needs Prepare first; Inverse holds the first two columns of the inverted Matrix, so this maps a
// destination point back to the source.
void TAffineTransformation::MapPoint(double x, double y, double& sx, double& sy) const {
  sx = x * Inverse[0] + y * Inverse[1] + Inverse[2];
  sy = x * Inverse[3] + y * Inverse[4] + Inverse[5];
}

// The same operations in the same order as MapPoint with the y products hoisted, so each result
// matches MapPoint exactly.
void TAffineTransformation::MapRow(double x0, double y, int n, double* sx, double* sy) const {
  const double a = Inverse[0], d = Inverse[3];
  const double yb = y * Inverse[1], ye = y * Inverse[4], c = Inverse[2], f = Inverse[5];
  for (int i = 0; i < n; ++i) {
    const double x = x0 + i;
    sx[i] = x * a + yb + c;
    sy[i] = x * d + ye + f;
  }
}

void TAffineTransformation::Prepare() {
  TMatrix3 inv = Matrix;
  // A singular Matrix leaves the identity as Inverse, through MatrixInvert.
  MatrixInvert(inv);
  Inverse = {inv[0], inv[3], inv[6], inv[1], inv[4], inv[7]};
  Prepared = true;
}

void TAffineTransformation::GetDestBounds(TRect& out) const {
  // Corners are mapped forward through Matrix, so this works without Prepare; the first corner
  // seeds all four extremes.
  const double xs[4] = {double(SrcRect.Left), double(SrcRect.Right), double(SrcRect.Right), double(SrcRect.Left)};
  const double ys[4] = {double(SrcRect.Top), double(SrcRect.Top), double(SrcRect.Bottom), double(SrcRect.Bottom)};
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = xs[i] * Matrix[0] + ys[i] * Matrix[3] + Matrix[6];
    const double y = xs[i] * Matrix[1] + ys[i] * Matrix[4] + Matrix[7];
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  out = TRect{RoundCoord(minX), RoundCoord(minY), RoundCoord(maxX), RoundCoord(maxY)};
}

void TAffineTransformation::GetDestCorners(TPoint (&corners)[4]) const {
  const double xs[4] = {double(SrcRect.Left), double(SrcRect.Right), double(SrcRect.Right), double(SrcRect.Left)};
  const double ys[4] = {double(SrcRect.Top), double(SrcRect.Top), double(SrcRect.Bottom), double(SrcRect.Bottom)};
  for (int i = 0; i < 4; ++i)
    corners[i] = TPoint{RoundCoord(xs[i] * Matrix[0] + ys[i] * Matrix[3] + Matrix[6]),
                        RoundCoord(xs[i] * Matrix[1] + ys[i] * Matrix[4] + Matrix[7])};
}

// Shifts by the rounded bounds' top-left; the shifted extremes lie within half a pixel of 0, so
// rounding them with ties to even gives bounds starting at (0, 0).
void TAffineTransformation::MoveToOrigin() {
  TRect b;
  GetDestBounds(b);
  Translate(-double(b.Left), -double(b.Top));
}

// --- TProjectiveTransformation -------------------------------------------------------------

void TProjectiveTransformation::SetCorner(int i, TPoint p) {
  // Clamped as they come in, which keeps the 64-bit integer products of Prepare in range.
  CornerX[size_t(i)] = ClampCoord(p.X);
  CornerY[size_t(i)] = ClampCoord(p.Y);
  Prepared = false;
}

void TProjectiveTransformation::GetDestBounds(TRect& out) const {
  // The corners are already integers, so these bounds are exact, unlike the rounded affine bounds.
  out = TRect{*std::min_element(CornerX.begin(), CornerX.end()), *std::min_element(CornerY.begin(), CornerY.end()),
              *std::max_element(CornerX.begin(), CornerX.end()), *std::max_element(CornerY.begin(), CornerY.end())};
}

void TProjectiveTransformation::GetDestCorners(TPoint (&corners)[4]) const {
  for (size_t i = 0; i < 4; ++i) corners[i] = TPoint{CornerX[i], CornerY[i]};
}

void TProjectiveTransformation::MoveToOrigin() {
  TRect b;
  GetDestBounds(b);
  for (size_t i = 0; i < 4; ++i) {
    // The difference is taken in 64 bits before clamping, since two corners may sit at opposite
    // limits.
    CornerX[i] = ClampCoord(int64_t(CornerX[i]) - b.Left);
    CornerY[i] = ClampCoord(int64_t(CornerY[i]) - b.Top);
  }
  Prepared = false;
}

namespace {
// Divides by the homogeneous w. A zero or NaN w sets both positions to -9999, below the -1 that
// BilinearCoords and NearestCoords accept, so that pixel takes no sample; a w of exactly 1 skips
// the division.
inline void ProjectiveMap(const TMatrix3& m, double x, double y, double& sx, double& sy) {
  const double w = x * m[2] + y * m[5] + m[8];
  if (w == 0.0 || std::isnan(w)) {
    sx = sy = -9999.0;
    return;
  }
  const double px = x * m[0] + y * m[3] + m[6];
  const double py = x * m[1] + y * m[4] + m[7];
  if (w == 1.0) {
    sx = px;
    sy = py;
  } else {
    const double r = 1.0 / w;
    sx = px * r;
    sy = py * r;
  }
}
}  // namespace

void TProjectiveTransformation::MapPoint(double x, double y, double& sx, double& sy) const {
  // Matrix is already destination to source here, because Prepare inverts it.
  ProjectiveMap(Matrix, x, y, sx, sy);
}

void TProjectiveTransformation::MapRow(double x0, double y, int n, double* sx, double* sy) const {
  for (int i = 0; i < n; ++i) ProjectiveMap(Matrix, x0 + i, y, sx[i], sy[i]);
}

void TProjectiveTransformation::Prepare() {
  int64_t x[4], y[4];
  for (size_t i = 0; i < 4; ++i) x[i] = CornerX[i], y[i] = CornerY[i];
  // 1. The quadrilateral must turn the same way, by at least 0.2 radians, at every
  //    corner; otherwise its bounding rectangle stands in for it.
  double a[4];
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    // Edge i runs from corner i to corner i + 1; the y difference is reversed so directions are
    // measured as with y pointing up.
    a[i] = std::atan2(double(y[i] - y[j]), double(x[j] - x[i]));
  }
  // The later two corners also accept a difference at or below the negative bound, the case where
  // atan2 wraps between the two edges; the first two tests do not.
  auto turns = [](double d) { return d >= 0.2 || d <= -3.3415926535897933; };
  if (!(a[0] - a[1] >= 0.2 && a[3] - a[0] >= 0.2 && turns(a[1] - a[2]) && turns(a[2] - a[3]))) {
    TRect b;
    GetDestBounds(b);
    // The corner fields themselves are overwritten, so GetDestCorners and later preparations see
    // the rectangle.
    CornerX = {b.Left, b.Right, b.Right, b.Left};
    CornerY = {b.Top, b.Top, b.Bottom, b.Bottom};
    for (size_t i = 0; i < 4; ++i) x[i] = CornerX[i], y[i] = CornerY[i];
  }
  // Set before the early return, so a source without area is not prepared again on every draw.
  Prepared = true;
  const int64_t srcW = int64_t(SrcRect.Right) - SrcRect.Left, srcH = int64_t(SrcRect.Bottom) - SrcRect.Top;
  if (srcW <= 0 || srcH <= 0) {
    // Nothing to map from: every weight is 0, so every position lies outside.
    Matrix.fill(0.0);
    return;
  }
  // 2-3. The unit square onto the quadrilateral. Corners lie within +-2^29, so the
  //      integer products below stay far inside 64 bits.
  const int64_t sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
  TMatrix3 m;
  // Both sums zero mean a parallelogram: the mapping stays affine and the unit square's (0,0),
  // (1,0), (1,1), (0,1) land on corners 0 to 3.
  if (sx == 0 && sy == 0) {
    m = {double(x[1] - x[0]), double(y[1] - y[0]), 0, double(x[2] - x[1]), double(y[2] - y[1]), 0,
         double(x[0]), double(y[0]), 1};
  } else {
    const int64_t dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
    const int64_t den = dx1 * dy2 - dx2 * dy1;
    // Parallel opposite edges leave no solution; the zero matrix passes through steps 4 and 5 and
    // MatrixInvert turns it into the identity.
    if (den == 0) {
      m.fill(0.0);
    } else {
      // g and h fill the third column, so w = g u + h v + 1 and the division sends (1, 1) to
      // corner 2.
      const double g = double(sx * dy2 - sy * dx2) / double(den);
      const double h = double(dx1 * sy - dy1 * sx) / double(den);
      m = {double(x[1] - x[0]) + g * double(x[1]), double(y[1] - y[0]) + g * double(y[1]), g,
           double(x[3] - x[0]) + h * double(x[3]), double(y[3] - y[0]) + h * double(y[3]), h,
           double(x[0]), double(y[0]), 1};
    }
  }
  // 4. The source rectangle onto the unit square first.
  TMatrix3 s = kIdentityMatrix;
  // Example: SrcRect (10, 20)-(110, 70) takes source (60, 45) through t to (50, 25) and through s
  // to (0.5, 0.5), the square's centre.
  s[0] = 1.0 / double(srcW);
  s[4] = 1.0 / double(srcH);
  // This gives s m, so s acts before m; the next product puts t before both.
  MatrixMultiply(m, s, m);
  TMatrix3 t = kIdentityMatrix;
  t[6] = -double(SrcRect.Left);
  t[7] = -double(SrcRect.Top);
  MatrixMultiply(m, t, m);
  // 5. Destination to source.
  MatrixInvert(m);
  Matrix = m;
}

// --- Rasterisers -------------------------------------------------------------------------------

namespace {

// How a sample lands: copied, blended at an opacity, or blended with a mask value as well.
enum class Mode { Copy, Opacity, Masked };

inline bool Is24(const TBitmap& b) { return b.PixelFormat() == pf24bit && !b.Empty(); }

// Writes the sampled colour s (and mask value m) onto d as the mode says.
inline void Put(uint8_t* d, const uint8_t* s, uint8_t m, Mode mode, int opacity) {
  switch (mode) {
    case Mode::Copy: std::memcpy(d, s, 3); break;
    case Mode::Opacity: BlendPixel(d, s, opacity); break;
    case Mode::Masked: BlendPixelMasked(d, s, &m, opacity); break;
  }
}

// The source positions of the centres of n destination pixels from (x, y), in pixel
// units with the source's pixel centres on integers.
void MapPixelCentres(const TTransformation& t, int x, int y, int n, double* sx, double* sy) {
  // Example: under the identity, destination pixel 3 has centre 3.5, maps to 3.5, and moving back
  // half a pixel gives 3.0, source pixel 3 itself.
  t.MapRow(x + 0.5, y + 0.5, n, sx, sy);
  for (int i = 0; i < n; ++i) {
    sx[i] -= 0.5;
    sy[i] -= 0.5;
  }
}

// For each i, the source pixel nearest to (u[i], v[i]), halves to the even neighbour,
// as RoundHalfEven gives it, in ix and iy; ix = kNoSample where that pixel lies outside
// width x height (infinite and NaN positions too). Written without branches, so that it
// runs on vectors: one pixel at a time, the rounding was a third of a layer's turn.
void NearestCoords(const double* u, const double* v, int n, int width, int height, int32_t* ix, int32_t* iy) {
  for (int i = 0; i < n; ++i) {
    // checked as doubles first, so the rounding only sees small values
    const bool near = u[i] >= -1.0 && u[i] <= width && v[i] >= -1.0 && v[i] <= height;
    // Far positions become 0 before the integer conversion, which would be undefined for huge,
    // infinite or NaN values.
    const double a = near ? u[i] : 0.0, b = near ? v[i] : 0.0;
    const double fa = std::floor(a), fb = std::floor(b);
    const double da = a - fa, db = b - fb;
    // Parity without integer division: fa - 2 floor(fa / 2) is 1 for odd and 0 for even values,
    // negative ones included.
    const bool oddA = fa - 2.0 * std::floor(fa * 0.5) != 0.0, oddB = fb - 2.0 * std::floor(fb * 0.5) != 0.0;
    // Example: 2.5 stays at 2 since 2 is even, 3.5 goes to 4, -0.5 goes to 0 (inside), and -1.0
    // stays -1 (outside).
    const int32_t px = int32_t(fa) + int32_t((da > 0.5) | ((da == 0.5) & oddA));
    const int32_t py = int32_t(fb) + int32_t((db > 0.5) | ((db == 0.5) & oddB));
    const bool in = near & (px >= 0) & (px < width) & (py >= 0) & (py < height);
    ix[i] = in ? px : kNoSample;
    // Written for every pixel but read only where ix took a sample.
    iy[i] = py;
  }
}

// The general path: every destination pixel of the area mapped back from its centre.
void RasterizeMapped(const TBitmap& src, TBitmap& dst, const TTransformation& t, const TRect& area, Mode mode,
                     int opacity, const TBitmap* mask, bool smooth) {
  const int W = src.Width(), H = src.Height();
  // How far the source moves some rows down, measured at the area's centre (exact for
  // an affine mapping, near enough for a projective one).
  ptrdiff_t prefetch = 0, maskPrefetch = 0;
  {
    const double cx = (area.Left + area.Right) / 2.0, cy = (area.Top + area.Bottom) / 2.0;
    double x0, y0, x1, y1;
    t.MapPoint(cx, cy, x0, y0);
    t.MapPoint(cx, cy + kPrefetchRows, x1, y1);
    prefetch = PrefetchDistance(x1 - x0, y1 - y0, src.Stride());
    if (mask) maskPrefetch = PrefetchDistance(x1 - x0, y1 - y0, mask->Stride());
  }
  ParallelSlabs(area.Top, area.Bottom, int64_t(area.Width()) * area.Height(), [&](int y0, int y1) {
    // Scratch belongs to one slab and is sized for the widest segment ForEachTileSegment hands
    // over; the bilinear arrays are allocated only when smooth.
    const size_t n0 = size_t(std::min(area.Width(), kTileColumns));
    std::vector<double> sx(n0), sy(n0), wx, wy;
    std::vector<int32_t> ix(n0), iy(n0);
    std::vector<uint64_t> top, bottom, mtop, mbottom;
    std::vector<uint32_t> out, mout;
    if (smooth) {
      wx.resize(n0);
      wy.resize(n0);
      top.resize(n0);
      bottom.resize(n0);
      out.resize(n0);
      if (mask) {
        mtop.resize(n0);
        mbottom.resize(n0);
        mout.resize(n0);
      }
    }
    // Mask taps outside the source read as 255.
    static constexpr uint8_t kHidden[3] = {255, 255, 255};
    ForEachTileSegment(y0, y1, area.Left, area.Right, [&](int y, int x0, int x1) {
      const int n = x1 - x0;
      MapPixelCentres(t, x0, y, n, sx.data(), sy.data());
      uint8_t* drow = dst.ScanLine(y) + ptrdiff_t(x0) * 3;
      if (!smooth) {
        NearestCoords(sx.data(), sy.data(), n, W, H, ix.data(), iy.data());
        for (size_t i = 0; i < size_t(n); ++i) {
          if (ix[i] == kNoSample) continue;
          const uint8_t* s = src.ScanLine(iy[i]) + ptrdiff_t(ix[i]) * 3;
          // The source rows a turned picture reads come in an order the processor does
          // not guess: the pixel some rows below is asked for ahead (an address only;
          // it may lie outside the bitmap).
          if (prefetch) __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(s) + uintptr_t(prefetch)));
          // The mask is read at the same source pixel, first byte only, so it must cover the
          // source, which RasterizeTransformMasked checks.
          Put(drow + i * 3, s, mask ? mask->ScanLine(iy[i])[ptrdiff_t(ix[i]) * 3] : 0, mode, opacity);
        }
        return;
      }
      BilinearCoords(sx.data(), sy.data(), n, W, H, ix.data(), iy.data(), wx.data(), wy.data());
      GatherTaps(src, W, H, ix.data(), iy.data(), n, drow, 3, prefetch, wx.data(), wy.data(), top.data(),
                 bottom.data());
      BlendTaps(top.data(), bottom.data(), wx.data(), wy.data(), n, false, 3, out.data());
      if (mask) {
        GatherTaps(*mask, W, H, ix.data(), iy.data(), n, kHidden, 0, maskPrefetch, wx.data(), wy.data(), mtop.data(),
                   mbottom.data());
        // One channel: only the mask's first byte counts.
        BlendTaps(mtop.data(), mbottom.data(), wx.data(), wy.data(), n, false, 1, mout.data());
      }
      for (size_t i = 0; i < size_t(n); ++i) {
        if (ix[i] == kNoSample) continue;
        const uint8_t s[3] = {uint8_t(out[i]), uint8_t(out[i] >> 8), uint8_t(out[i] >> 16)};
        Put(drow + i * 3, s, mask ? uint8_t(mout[i]) : 0, mode, opacity);
      }
    });
  });
}

void Rasterize(const TBitmap& src0, TBitmap& dst, TTransformation& t, Mode mode, int opacity,
               const TBitmap* mask0, bool smooth) {
  if (!Is24(src0) || !Is24(dst)) return;
  TRect bounds;
  t.GetDestBounds(bounds);
  const TRect area = IntersectRect(bounds, GetBitmapRect(dst));
  if (area.IsEmpty()) return;
  // Level, unmirrored mappings go to the stretch routines over the rounded bounds; a plain
  // translation does so even when smooth, since its bounds keep the source's size.
  if (t.IsPlainTranslation() || (!smooth && t.IsAxisAligned())) {
    switch (mode) {
      case Mode::Copy: StretchBitmapRect(src0, t.SrcRect, dst, bounds, UnboundedRect); break;
      case Mode::Opacity: StretchBitmapRectOpacity(src0, t.SrcRect, dst, bounds, UnboundedRect, opacity); break;
      case Mode::Masked:
        StretchBitmapRectMasked(src0, t.SrcRect, dst, bounds, UnboundedRect, opacity, *mask0);
        break;
    }
    return;
  }
  // Must come before RasterizeMapped, whose prefetch estimate already calls MapPoint.
  if (!t.Prepared) t.Prepare();
  // Drawing a bitmap onto itself reads it as it was.
  TBitmap srcCopy, maskCopy;
  const TBitmap* src = &src0;
  const TBitmap* mask = mask0;
  if (src == &dst) {
    srcCopy = src0.Clone();
    src = &srcCopy;
  }
  if (mask && mask == &dst) {
    maskCopy = mask0->Clone();
    mask = &maskCopy;
  }
  RasterizeMapped(*src, dst, t, area, mode, opacity, mask, smooth);
}

}  // namespace

void RasterizeTransform(const TBitmap& src, TBitmap& dst, TTransformation& t, bool smooth) {
  Rasterize(src, dst, t, Mode::Copy, 100, nullptr, smooth);
}

void RasterizeTransformOpacity(const TBitmap& src, TBitmap& dst, TTransformation& t, int opacity, bool smooth) {
  if (opacity <= 0) return;
  // Full opacity is a plain copy; zero or less draws nothing.
  if (opacity >= 100) return RasterizeTransform(src, dst, t, smooth);
  Rasterize(src, dst, t, Mode::Opacity, opacity, nullptr, smooth);
}

void RasterizeLayerTransform(const TBitmap& src, const TBitmap* mask, TBitmap& dst, TBitmap& maskDst,
                             TTransformation& t) {
  if (!Is24(src) || !Is24(dst) || !Is24(maskDst) || (mask && !Is24(*mask))) return;
  // Sampling reads src and mask while dst and maskDst are written, so they must be distinct
  // bitmaps.
  if (maskDst.Width() != dst.Width() || maskDst.Height() != dst.Height() || &src == &dst || mask == &maskDst) return;
  if (mask && (mask->Width() != src.Width() || mask->Height() != src.Height())) return;
  // An axis-aligned mapping leaves both destinations untouched.
  if (t.IsAxisAligned()) return;
  TRect bounds;
  t.GetDestBounds(bounds);
  const TRect area = IntersectRect(bounds, GetBitmapRect(dst));
  static constexpr uint8_t kWhite[3] = {255, 255, 255};
  // Outside the area nothing is sampled: only the whitening.
  for (int y = 0; y < dst.Height(); ++y) {
    // Each pixel outside the area whose mask byte is 255 turns white; rows crossing the area jump
    // over it, its pixels being whitened after sampling.
    const bool inRows = !area.IsEmpty() && y >= area.Top && y < area.Bottom;
    uint8_t* d = dst.ScanLine(y);
    const uint8_t* m = maskDst.ScanLine(y);
    for (int x = 0; x < dst.Width(); ++x) {
      // area.Right may equal the width, hence the bound test before reading.
      if (inRows && x == area.Left) x = area.Right;
      if (x < dst.Width() && m[ptrdiff_t(x) * 3] == 255) std::memcpy(d + ptrdiff_t(x) * 3, kWhite, 3);
    }
  }
  if (area.IsEmpty()) return;
  if (!t.Prepared) t.Prepare();
  const int W = src.Width(), H = src.Height();
  double x0, y0, x1, y1;
  const double cx = (area.Left + area.Right) / 2.0, cy = (area.Top + area.Bottom) / 2.0;
  t.MapPoint(cx, cy, x0, y0);
  t.MapPoint(cx, cy + kPrefetchRows, x1, y1);
  const ptrdiff_t prefetch = PrefetchDistance(x1 - x0, y1 - y0, src.Stride());
  const ptrdiff_t maskPrefetch = mask ? PrefetchDistance(x1 - x0, y1 - y0, mask->Stride()) : 0;
  ParallelSlabs(area.Top, area.Bottom, int64_t(area.Width()) * area.Height(), [&](int ya, int yb) {
    const size_t n0 = size_t(std::min(area.Width(), kTileColumns));
    std::vector<double> sx(n0), sy(n0), wx(n0), wy(n0);
    std::vector<int32_t> ix(n0), iy(n0);
    std::vector<uint64_t> top(n0), bottom(n0), mtop(n0), mbottom(n0);
    std::vector<uint32_t> out(n0), mout(n0), edge(n0), eout(n0);
    std::vector<double> ewx(n0), ewy(n0);
    ForEachTileSegment(ya, yb, area.Left, area.Right, [&](int y, int xa, int xb) {
      const int n = xb - xa;
      MapPixelCentres(t, xa, y, n, sx.data(), sy.data());
      uint8_t* drow = dst.ScanLine(y) + ptrdiff_t(xa) * 3;
      uint8_t* mrow = maskDst.ScanLine(y) + ptrdiff_t(xa) * 3;
      BilinearCoords(sx.data(), sy.data(), n, W, H, ix.data(), iy.data(), wx.data(), wy.data());
      GatherTaps(src, W, H, ix.data(), iy.data(), n, drow, 3, prefetch, wx.data(), wy.data(), top.data(),
                 bottom.data());
      BlendTaps(top.data(), bottom.data(), wx.data(), wy.data(), n, false, 3, out.data());
      if (mask) {
        GatherTaps(*mask, W, H, ix.data(), iy.data(), n, mrow, 3, maskPrefetch, wx.data(), wy.data(), mtop.data(),
                   mbottom.data());
        BlendTaps(mtop.data(), mbottom.data(), wx.data(), wy.data(), n, false, 3, mout.data());
      } else {
        // The opaque mask: 0 in the source, the destination's own mask pixel outside.
        // Inside, all four taps are 0 and so is the blend: only the pixels along the
        // edge are blended, gathered apart.
        static constexpr uint8_t kOpaque[3] = {0, 0, 0};
        size_t m = 0;
        for (size_t i = 0; i < size_t(n); ++i) {
          mout[i] = 0;
          // Skipped: pixels without a sample, and those whose four taps all lie inside the source,
          // whose blend is exactly 0.
          if (ix[i] == kNoSample || (ix[i] >= 0 && ix[i] + 1 < W && iy[i] >= 0 && iy[i] + 1 < H)) continue;
          const uint8_t* own = mrow + i * 3;
          auto at = [&](int px, int py) { return px >= 0 && px < W && py >= 0 && py < H ? kOpaque : own; };
          mtop[m] = PackPixelPair(at(ix[i], iy[i]), at(ix[i] + 1, iy[i]));
          mbottom[m] = PackPixelPair(at(ix[i], iy[i] + 1), at(ix[i] + 1, iy[i] + 1));
          ewx[m] = wx[i];
          ewy[m] = wy[i];
          // Edge pixels are packed side by side, so BlendTaps runs on m of them. Example: ix = -1,
          // wx = 0.25, own mask 255 gives round(0.75 * 255) = 191.
          edge[m++] = uint32_t(i);
        }
        BlendTaps(mtop.data(), mbottom.data(), ewx.data(), ewy.data(), int(m), false, 3, eout.data());
        // The packed results go back to their pixel positions.
        for (size_t k = 0; k < m; ++k) mout[edge[k]] = eout[k];
      }
      for (size_t i = 0; i < size_t(n); ++i) {
        uint8_t* d = drow + i * 3;
        uint8_t* m = mrow + i * 3;
        if (ix[i] != kNoSample) {
          const uint8_t c[3] = {uint8_t(out[i]), uint8_t(out[i] >> 8), uint8_t(out[i] >> 16)};
          const uint8_t v[3] = {uint8_t(mout[i]), uint8_t(mout[i] >> 8), uint8_t(mout[i] >> 16)};
          std::memcpy(d, c, 3);
          std::memcpy(m, v, 3);
        }
        // Runs for unsampled pixels too: any pixel whose mask reads 255 at this point ends white.
        if (m[0] == 255) std::memcpy(d, kWhite, 3);
      }
    });
  });
}

void RasterizeTransformMasked(const TBitmap& src, TBitmap& dst, TTransformation& t, int opacity,
                              const TBitmap& mask, bool smooth) {
  // The mask must cover the source; opacity above 100 is cut to 100.
  if (opacity <= 0 || mask.PixelFormat() != pf24bit || mask.Width() < src.Width() || mask.Height() < src.Height())
    return;
  Rasterize(src, dst, t, Mode::Masked, std::min(opacity, 100), &mask, smooth);
}

}  // namespace qm
