/*
 * Converts bitmaps between pixel formats and the in-memory GIF and PNG models. A 32-bit bitmap
 * splits into a 24-bit image and a 24-bit mask holding 255 minus alpha, and combines back from
 * them. Transparent graphics are flattened onto a background or reduced to 256 colours with one
 * colour kept as the transparent key, indexed bitmaps are narrowed or widened, and canvases are
 * enlarged around a placed source. Most routines build a fresh TBitmap and move it into the
 * output, carrying Transparent, TransparentColor and BrushColor across by hand. GIF output goes
 * through TGifImage::Assign and GIF input through FrameToBitmap, with the frame's transparent
 * index turned into a colour key afterwards.
 */
#include "pixel/PixelFormat.h"

#include "pixel/ColorAdjust.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "pixel/Blend.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "pixel/RectUtils.h"
#include "platform/core/Canvas.h"
#include "platform/core/Palettes.h"
#include "platform/core/Parallel.h"

namespace qm {
namespace {

// Gives bmp new w x h pixels in the format, keeping its transparency settings.
void Reset(TBitmap& bmp, int w, int h, TPixelFormat pf) {
  // The new bitmap starts black and the old pixels are dropped, so callers must write every pixel;
  // w and h of 0 give an empty bitmap that keeps the settings.
  TBitmap fresh(w, h, pf, clBlack);
  fresh.Transparent = bmp.Transparent;
  fresh.TransparentColor = bmp.TransparentColor;
  fresh.BrushColor = bmp.BrushColor;
  bmp = std::move(fresh);
}

bool Is24(const TBitmap& b) { return b.PixelFormat() == pf24bit; }

// The options PrepareBitmapForGif and ReduceColorsWithTransparency reduce with.
int GifReductionOptions(bool dither, int mode) {
  // rcKeepTransparentEntries is always set; the mode adds at most one palette flag, any mode at or
  // above gpGiven selects the given palette, and other modes add none.
  int options = rcKeepTransparentEntries | (dither ? rcDither : 0);
  if (mode == gpWindows256) options |= rcWindows256;
  else if (mode == gpWeb) options |= rcWeb;
  else if (mode >= gpGiven) options |= rcGivenPalette;
  return options;
}

// The entry of the colour in the map, appended when missing and there is room; -1 when
// the map is full without it.
int FindOrAddEntry(TPalette& map, TColor color) {
  // Only the low 24 bits are compared, so a flag byte in a map entry or in the colour never blocks
  // a match; a full map of 256 entries without the colour yields -1.
  color = ColorToRGB(color) & 0xFFFFFF;
  for (size_t i = 0; i < map.size(); ++i)
    if ((map[i] & 0xFFFFFF) == color) return int(i);
  if (map.size() >= 256) return -1;
  map.push_back(color);
  return int(map.size()) - 1;
}

// The colours of a 24-bit bitmap as indices into a map of first appearances; false
// when there are more than 256.
bool IndexExactly(const TBitmap& bmp, TByteBuffer& pixels, TPalette& map) {
  // The caller must size pixels to width*height bytes beforehand. last and lastIndex skip the hash
  // lookup for runs of one colour. On the 257th distinct colour it returns false with pixels and
  // map only partly filled, and the caller must replace both.
  std::unordered_map<TColor, int> index;
  map.clear();
  const int w = bmp.Width();
  TColor last = clNone;
  int lastIndex = 0;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* p = bmp.ScanLine(y);
    // Index rows are packed at exactly w bytes each, with no scanline padding.
    uint8_t* out = pixels.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x, p += 3) {
      const TColor c = Pixel24ToColor(p);
      if (c != last) {
        auto it = index.find(c);
        if (it == index.end()) {
          if (map.size() == 256) return false;
          it = index.emplace(c, int(map.size())).first;
          map.push_back(c);
        }
        last = c;
        lastIndex = it->second;
      }
      out[x] = uint8_t(lastIndex);
    }
  }
  return true;
}

// An indexed bitmap widened to more bits per pixel with the same palette and indices.
void WidenIndexed(TBitmap& bmp, TPixelFormat pf) {
  // Called only when the current format has no more bits than pf, so every index fits the wider
  // format.
  if (bmp.PixelFormat() == pf) return;
  TBitmap out(bmp.Width(), bmp.Height(), pf, clBlack);
  // A palette-less bitmap gets the default palette of its own, narrower format, so each index
  // keeps the colour it showed before.
  out.SetPalette(bmp.Palette().empty() ? DefaultPalette(bmp.PixelFormat()) : bmp.Palette());
  std::vector<uint8_t> row(static_cast<size_t>(bmp.Width()));
  for (int y = 0; y < bmp.Height(); ++y) {
    // Indices go through the row helpers, which handle the bit packing of both formats.
    ReadIndexRow(bmp, y, row.data());
    WriteIndexRow(out, y, row.data());
  }
  out.Transparent = bmp.Transparent;
  out.TransparentColor = bmp.TransparentColor;
  out.BrushColor = bmp.BrushColor;
  bmp = std::move(out);
}

}  // namespace

// --- GIF and PNG models ------------------------------------------------------------

void TGifImage::Assign(const TBitmap& bmp) {
  // Assign replaces everything with at most one frame; an empty bitmap leaves no frames but still
  // sets Width and Height.
  Frames.clear();
  GlobalColorMap.clear();
  Width = bmp.Width();
  Height = bmp.Height();
  if (bmp.Empty()) return;
  TGifFrame f;
  f.Width = Width;
  f.Height = Height;
  f.Pixels.resize(size_t(Width) * size_t(Height));
  // Copies an indexed bitmap's palette, or its format's default palette when it has none, and its
  // indices unchanged.
  auto takeIndexed = [&](const TBitmap& b) {
    f.ColorMap = b.Palette().empty() ? DefaultPalette(b.PixelFormat()) : b.Palette();
    for (int y = 0; y < Height; ++y) ReadIndexRow(b, y, f.Pixels.data() + size_t(y) * size_t(Width));
  };
  // An indexed bitmap is taken as is when no reduction is asked. Otherwise a reduction giving an
  // 8-bit result is used, and failing that the 24-bit pixels are indexed exactly. Only above 256
  // colours does it fall back to the Windows 256 palette.
  if (ColorReduction == rmNone && bmp.PixelFormat() <= pf8bit) {
    takeIndexed(bmp);
  } else {
    TBitmap reduced;
    if (ColorReduction != rmNone) reduced = ReduceColors(bmp, ColorReduction, DitherFloydSteinberg, ReductionBits);
    if (reduced.PixelFormat() == pf8bit && !reduced.Empty()) {
      takeIndexed(reduced);
    } else {
      TBitmap holder;
      const TBitmap* src = &As24(bmp, holder);
      if (!IndexExactly(*src, f.Pixels, f.ColorMap))
        takeIndexed(ReduceColors(*src, rmWindows256, DitherFloydSteinberg, 8));
    }
  }
  // The transparent index is the first map entry equal to the key; with no match TransparentIndex
  // keeps its default.
  if (bmp.Transparent) {
    const TColor key = ColorToRGB(bmp.EffectiveTransparentColor()) & 0xFFFFFF;
    for (size_t i = 0; i < f.ColorMap.size(); ++i)
      if ((f.ColorMap[i] & 0xFFFFFF) == key) {
        f.TransparentIndex = int(i);
        break;
      }
  }
  Frames.push_back(std::move(f));
}

// A frame without its own map uses the global one, and the writable reference lets callers edit
// that shared map; index is not checked here.
TPalette& TGifImage::FrameColorMap(int index) {
  TGifFrame& f = Frames[size_t(index)];
  return f.ColorMap.empty() ? GlobalColorMap : f.ColorMap;
}

const TPalette& TGifImage::FrameColorMap(int index) const {
  const TGifFrame& f = Frames[size_t(index)];
  return f.ColorMap.empty() ? GlobalColorMap : f.ColorMap;
}

void TGifImage::FrameToBitmap(int index, TBitmap& bmp) const {
  const TGifFrame& f = Frames[size_t(index)];
  // Negative sizes become 0. When Pixels is too short for w*h the result is a black bitmap
  // carrying only the palette.
  const int w = std::max(f.Width, 0), h = std::max(f.Height, 0);
  const bool whole = w > 0 && h > 0 && f.Pixels.size() >= size_t(w) * size_t(h);
  // the frame's rows are copied over the new bitmap whole, so it need not be filled
  TBitmap out = whole ? TBitmap::Uninitialized(w, h, pf8bit) : TBitmap(w, h, pf8bit, clBlack);
  out.SetPalette(FrameColorMap(index));
  if (whole) {
    for (int y = 0; y < h; ++y) {
      std::memcpy(out.ScanLine(y), f.Pixels.data() + size_t(y) * size_t(w), size_t(w));
      // The bitmap is uninitialized, so the bytes past w in each scanline are zeroed here.
      out.ZeroRowPadding(y);
    }
  }
  // Only BrushColor is carried over; transparency comes from the new bitmap, so callers set it
  // afterwards.
  out.BrushColor = bmp.BrushColor;
  bmp = std::move(out);
}

void TPngImage::ToBitmap(TBitmap& bmp) const {
  // Bytes per pixel: 1 for indexed, 3 for RGB, 4 for RGBA; pixel data shorter than
  // Width*Height*bpp yields an empty bitmap.
  const int bpp = ColorType == pcIndexed ? 1 : ColorType == pcRGB ? 3 : 4;
  if (Empty() || Pixels.size() < size_t(Width) * size_t(Height) * size_t(bpp)) {
    bmp = TBitmap();
    return;
  }
  const TPixelFormat pf = ColorType == pcIndexed ? pf8bit : ColorType == pcRGB ? pf24bit : pf32bit;
  TBitmap out = TBitmap::Uninitialized(Width, Height, pf);
  if (pf == pf8bit) out.SetPalette(Palette);
  for (int y = 0; y < Height; ++y) {
    out.ZeroRowPadding(y);
    const uint8_t* s = Pixels.data() + size_t(y) * size_t(Width) * size_t(bpp);
    uint8_t* d = out.ScanLine(y);
    if (bpp == 1) {
      std::memcpy(d, s, size_t(Width));
    } else {
      for (int x = 0; x < Width; ++x, s += bpp, d += bpp) {
        // PNG rows hold R,G,B and bitmap rows B,G,R, so the first and third bytes swap: PNG bytes
        // 10,20,30 become 30,20,10, and alpha stays last.
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        if (bpp == 4) d[3] = s[3];
      }
    }
  }
  bmp = std::move(out);
}

// --- 32-bit bitmaps and masks ------------------------------------------------------

void SplitBitmap32(const TBitmap& src, TBitmap& image, TBitmap& mask) {
  // Other formats leave image and mask untouched. Each mask pixel is 255 minus alpha on all three
  // channels: alpha 255 gives 0, alpha 64 gives 191.
  if (src.PixelFormat() != pf32bit) return;
  const int w = src.Width(), h = src.Height();
  Reset(image, w, h, pf24bit);
  Reset(mask, w, h, pf24bit);
  // Each range of rows writes only its own rows of image and mask, so the ranges never overlap.
  ParallelRows(0, h, int64_t(w) * h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.ScanLine(y);
      uint8_t* d = image.ScanLine(y);
      uint8_t* m = mask.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 4, d += 3, m += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        m[0] = m[1] = m[2] = uint8_t(255 - s[3]);
      }
    }
  });
}

void CombineBitmapWithMask32(const TBitmap& image, const TBitmap& mask, TBitmap& result, bool whiten) {
  // A wrong format or mismatched size leaves result untouched. Only the mask's first byte is read,
  // and alpha becomes 255 minus it.
  if (!Is24(image) || !Is24(mask) || image.Width() != mask.Width() || image.Height() != mask.Height()) return;
  const int w = image.Width(), h = image.Height();
  TBitmap out(w, h, pf32bit, clBlack);
  ParallelRows(0, h, int64_t(w) * h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = image.ScanLine(y);
      const uint8_t* m = mask.ScanLine(y);
      uint8_t* d = out.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 3, m += 3, d += 4) {
        // With whiten, pixels whose mask is 255 (alpha 0) get white colour instead of their own.
        const bool white = whiten && m[0] == 255;
        d[0] = white ? 255 : s[0];
        d[1] = white ? 255 : s[1];
        d[2] = white ? 255 : s[2];
        d[3] = uint8_t(255 - m[0]);
      }
    }
  });
  // The transparency settings and brush of the bitmap being replaced are kept.
  out.Transparent = result.Transparent;
  out.TransparentColor = result.TransparentColor;
  out.BrushColor = result.BrushColor;
  result = std::move(out);
}

void SplitBitmapToImageAndMask(const TBitmap& graphic, TBitmap& image, TBitmap& mask) {
  if (graphic.PixelFormat() == pf32bit) {
    SplitBitmap32(graphic, image, mask);
    // A mask that MaskRectEquals finds equal to 255 throughout is cleared; the caller then reads
    // an empty mask.
    if (MaskRectEquals(mask, 255, UnboundedRect)) mask.Clear();
    return;
  }
  TBitmap img;
  img.Assign(graphic);
  img.SetPixelFormat(pf24bit);
  // The mask is emptied first, so an opaque or empty graphic never leaves a stale mask from the
  // caller.
  Reset(mask, 0, 0, pf24bit);
  if (graphic.Transparent && !img.Empty()) {
    Reset(mask, img.Width(), img.Height(), pf24bit);
    // Tolerance 0 matches only the exact transparent colour.
    MaskByColorTolerance(img, mask, graphic.EffectiveTransparentColor(), 0, true, UnboundedRect);
  }
  image = std::move(img);
}

void FlattenTransparentGraphic(TBitmap& graphic, TColor background) {
  // A graphic with neither a colour key nor alpha just becomes 24-bit in place.
  if (!graphic.Transparent && graphic.PixelFormat() != pf32bit) {
    graphic.SetPixelFormat(pf24bit);
    return;
  }
  TBitmap image, mask;
  SplitBitmapToImageAndMask(graphic, image, mask);
  TBitmap out(image.Width(), image.Height(), pf24bit, background);
  // An empty mask means the image is opaque throughout: it is copied as it is (a masked
  // copy would need a mask and leave only the background).
  if (mask.Empty()) CopyBitmap24(image, out);
  else CopyBitmapRectMasked(image, UnboundedRect, out, 0, 0, UnboundedRect, 100, mask);
  // Only the brush is carried over; the flattened graphic has no transparency.
  out.BrushColor = graphic.BrushColor;
  graphic = std::move(out);
}

void DrawGraphicOnTransparentColor(const TBitmap& graphic, TBitmap& bmp) {
  TBitmap out;
  // For a transparent graphic, DrawBitmap gets its key so key pixels are passed over, and the new
  // bitmap's brush and final TransparentColor are both clGlobalTransparent; an opaque graphic
  // keeps bmp's brush and key.
  out.BrushColor = graphic.Transparent ? clGlobalTransparent : bmp.BrushColor;
  out.SetSize(graphic.Width(), graphic.Height());
  if (!graphic.Empty()) {
    TBitmapCanvas canvas(out);
    canvas.DrawBitmap(0, 0, graphic, GetBitmapRect(graphic),
                      graphic.Transparent ? graphic.EffectiveTransparentColor() : clNone);
  }
  out.Transparent = graphic.Transparent;
  out.TransparentColor = graphic.Transparent ? clGlobalTransparent : bmp.TransparentColor;
  bmp = std::move(out);
}

// --- GIF ------------------------------------------------------------------------

void GifFrameToBitmap(TGifImage& gif, TBitmap& bmp, int frame, bool unique) {
  // Without frames the bitmap is cleared and marked opaque.
  if (gif.Frames.empty()) {
    bmp.Clear();
    bmp.Transparent = false;
    return;
  }
  // An out-of-range frame number falls back to frame 0.
  if (frame < 0 || size_t(frame) >= gif.Frames.size()) frame = 0;
  const TGifFrame& f = gif.Frames[size_t(frame)];
  const int ti = f.TransparentIndex;
  TColor key = clNone;
  // A TransparentIndex outside 0..255 means no transparency, so key stays clNone.
  if (ti >= 0 && ti < 256) {
    TPalette& map = gif.FrameColorMap(frame);
    // A map shorter than the index is padded with black so the index names an entry; this edits
    // the gif itself.
    if (size_t(ti) >= map.size()) map.resize(size_t(ti) + 1, RGB(0, 0, 0));
    key = map[size_t(ti)] & 0xFFFFFF;
    // With unique, a key colour also used by another entry would make those pixels transparent
    // too, so the transparent entry is recoloured. Example: entries 3 and 7 both black with index
    // 7, so entry 7 becomes clGlobalTransparent and entry 3 stays opaque black.
    if (unique && std::count_if(map.begin(), map.end(), [&](TColor c) { return (c & 0xFFFFFF) == key; }) > 1) {
      key = clGlobalTransparent;
      map[size_t(ti)] = key;
    }
  }
  // FrameToBitmap replaces the bitmap's transparency settings, so the key is set only after it.
  gif.FrameToBitmap(frame, bmp);
  bmp.Transparent = key != clNone;
  bmp.TransparentColor = key;
}

void SetGifTransparentColor(TGifImage& gif, int frame, TColor color) {
  if (gif.Frames.empty()) return;
  if (frame < 0 || size_t(frame) >= gif.Frames.size()) frame = 0;
  const int ti = gif.Frames[size_t(frame)].TransparentIndex;
  if (ti < 0 || ti >= 256) return;
  TPalette& map = gif.FrameColorMap(frame);
  if (size_t(ti) >= map.size()) map.resize(size_t(ti) + 1, RGB(0, 0, 0));
  // The stored colour keeps only its low 24 bits; a frame without a valid transparent index is
  // left unchanged.
  map[size_t(ti)] = ColorToRGB(color) & 0xFFFFFF;
}

void PrepareBitmapForGif(const TBitmap& bmp, TBitmap& result, bool dither, int paletteMode,
                         const TPalette* palette) {
  const bool is32 = bmp.PixelFormat() == pf32bit;
  // Anything but a 32-bit bitmap or a transparent 24-bit one leaves result untouched.
  if (!is32 && !(Is24(bmp) && bmp.Transparent)) return;
  TBitmap work, alpha;  // alpha: 0 where transparent, 255 where opaque
  TColor key;
  if (is32) {
    SplitBitmap32(bmp, work, alpha);
    // SplitBitmap32 gives 255 where transparent, so the mask is inverted to the alpha convention
    // used below.
    InvertRect(alpha, UnboundedRect);
    key = clGlobalTransparent;
  } else {
    work.Assign(bmp);
    key = ColorToRGB(bmp.EffectiveTransparentColor()) & 0xFFFFFF;
    Reset(alpha, work.Width(), work.Height(), pf24bit);
    MaskByColorToleranceInverted(work, alpha, key, 0, true, UnboundedRect);
  }
  work.Transparent = false;
  ReduceBitmapColors(work, 256, GifReductionOptions(dither, paletteMode), palette);
  // Opaque pixels that reduction made equal to the key move to a substitute colour, so the key
  // marks only transparent pixels. This must run before the fill, or the filled pixels would be
  // moved too.
  ReplaceColorRect(work, key, SubstituteColor(key), 0, UnboundedRect);
  // Alpha 0..128 becomes the key: alpha 100 is transparent, 200 keeps its colour.
  FillColorWhereMaskInRange(alpha, UnboundedRect, work, 0, 0, UnboundedRect, key, 0, 128);
  work.Transparent = true;
  work.TransparentColor = key;
  work.BrushColor = result.BrushColor;
  result = std::move(work);
}

void ConvertToGifWithTransparency(const TBitmap& bmp, TGifImage& gif, bool dither, int paletteMode,
                                  const TPalette* palette) {
  if (bmp.PixelFormat() != pf32bit && !(Is24(bmp) && bmp.Transparent)) return;
  TBitmap prepared;
  PrepareBitmapForGif(bmp, prepared, dither, paletteMode, palette);
  // prepared is already reduced, so Assign is told not to reduce again.
  gif.ColorReduction = rmNone;
  gif.Assign(prepared);
  if (gif.Frames.empty()) return;
  TGifFrame& f = gif.Frames[0];
  // The key's entry is found or appended; a full map without it gives -1, which GifFrameToBitmap
  // reads as no transparency.
  f.TransparentIndex = FindOrAddEntry(f.ColorMap, prepared.TransparentColor);
}

void ReduceColorsWithTransparency(const TBitmap& image, const TBitmap& mask, TBitmap& result, int paletteMode,
                                  bool dither, const TPalette* palette) {
  // Both bitmaps must be 24-bit; otherwise result is untouched.
  if (!Is24(image) || !Is24(mask)) return;
  TBitmap work;
  work.Assign(image);
  ReduceBitmapColors(work, 256, GifReductionOptions(dither, paletteMode), palette);
  ReplaceColorRect(work, clGlobalTransparent, SubstituteColor(clGlobalTransparent), 0, UnboundedRect);
  // Here the mask holds 255 minus alpha, so mask values 129..255 become the key: mask 200 is
  // transparent, mask 128 stays opaque.
  FillColorWhereMaskInRange(mask, UnboundedRect, work, 0, 0, UnboundedRect, clGlobalTransparent, 129, 255);
  work.Transparent = true;
  work.TransparentColor = clGlobalTransparent;
  result = std::move(work);
}

// --- PNG ------------------------------------------------------------------------

void PngToBitmapTransparent(const TPngImage& png, TBitmap& bmp) {
  // ToBitmap gives a fresh bitmap, so transparency is reset before any key is found.
  png.ToBitmap(bmp);
  bmp.Transparent = false;
  bmp.TransparentColor = clNone;
  if (bmp.Empty()) return;
  // For indexed PNGs the first palette entry with alpha 0 becomes the key; partial alpha is
  // ignored, and a zero entry beyond the palette ends the search without a key.
  if (png.ColorType == pcIndexed) {
    const size_t n = std::min<size_t>(png.Transparency.size(), 256);
    for (size_t i = 0; i < n; ++i) {
      if (png.Transparency[i] != 0) continue;
      if (i < png.Palette.size()) {
        bmp.TransparentColor = png.Palette[i] & 0xFFFFFF;
        bmp.Transparent = true;
      }
      break;
    }
  } else if (png.ColorType == pcRGB && png.TransparentColor != clNone) {
    bmp.TransparentColor = png.TransparentColor & 0xFFFFFF;
    bmp.Transparent = true;
  }
}

void BitmapMaskToPng(const TBitmap& image, const TBitmap& mask, TPngImage& png, bool whiten) {
  if (!Is24(image) || !Is24(mask) || image.Width() != mask.Width() || image.Height() != mask.Height()) return;
  const int w = image.Width(), h = image.Height();
  // The PNG is replaced wholly, so earlier palette or transparency data is dropped.
  png = TPngImage{};
  png.Width = w;
  png.Height = h;
  png.ColorType = pcRGBA;
  png.Pixels.resize(size_t(w) * size_t(h) * 4);
  ParallelRows(0, h, int64_t(w) * h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = image.ScanLine(y);
      const uint8_t* m = mask.ScanLine(y);
      uint8_t* d = png.Pixels.data() + size_t(y) * size_t(w) * 4;
      for (int x = 0; x < w; ++x, s += 3, m += 3, d += 4) {
        const bool white = whiten && m[0] == 255;
        // The bitmap's B,G,R order is swapped to PNG's R,G,B, and alpha is 255 minus the mask.
        d[0] = white ? 255 : s[2];
        d[1] = white ? 255 : s[1];
        d[2] = white ? 255 : s[0];
        d[3] = uint8_t(255 - m[0]);
      }
    }
  });
}

void Bitmap32ToPng(const TBitmap& bmp, TPngImage& png) {
  if (bmp.PixelFormat() != pf32bit) return;
  TBitmap image, mask;
  SplitBitmap32(bmp, image, mask);
  // whiten is false, so fully transparent pixels keep their colour.
  BitmapMaskToPng(image, mask, png, false);
}

// --- Indexed bitmaps ------------------------------------------------------------

bool Convert8To4Bit(TBitmap& bmp) {
  if (bmp.PixelFormat() != pf8bit) return false;
  const int w = bmp.Width(), h = bmp.Height();
  // A 4-bit pixel cannot name entry 16 or above: packing such an index would spill
  // into the neighbouring pixel.
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = bmp.ScanLine(y);
    for (int x = 0; x < w; ++x)
      if (s[x] >= 16) return false;
  }
  TBitmap out(w, h, pf4bit, clBlack);
  // The first 16 palette entries are kept, padded with black to exactly 16.
  TPalette pal(bmp.Palette().begin(), bmp.Palette().begin() + ptrdiff_t(std::min<size_t>(bmp.Palette().size(), 16)));
  pal.resize(16, RGB(0, 0, 0));
  out.SetPalette(std::move(pal));
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = bmp.ScanLine(y);
    uint8_t* d = out.ScanLine(y);
    // Two pixels per byte with the left one in the high nibble: indices 3 and 10 pack to 0x3A. An
    // odd width leaves the last pixel alone in the high nibble.
    for (int k = 0; k < w / 2; ++k) d[k] = uint8_t((s[2 * k] << 4) | s[2 * k + 1]);
    if (w & 1) d[w / 2] = uint8_t(s[w - 1] << 4);
  }
  out.Transparent = bmp.Transparent;
  out.TransparentColor = bmp.TransparentColor;
  out.BrushColor = bmp.BrushColor;
  bmp = std::move(out);
  return true;
}

void ConvertBitmapToIndexed(TBitmap& bmp, int n, bool quantize, bool dither) {
  // An empty bitmap or n outside 1..256 is left unchanged.
  if (bmp.Empty() || n < 1 || n > 256) return;
  // n of 1 or 2 gives 1-bit, 3 to 16 gives 4-bit, 17 to 256 gives 8-bit; n=16 gives 4-bit.
  const TPixelFormat target = n <= 2 ? pf1bit : n <= 16 ? pf4bit : pf8bit;
  const TPixelFormat pf = bmp.PixelFormat();
  // An indexed bitmap with no more bits than the target is only widened: a 4-bit bitmap with n=200
  // becomes 8-bit with the same colours.
  if (pf <= pf8bit && pf <= target) {
    WidenIndexed(bmp, target);
    return;
  }
  if (target == pf1bit) {
    // A picture of one or two colours keeps them as its palette (the darker first); only
    // one of more colours is made black and white by luminance.
    TPalette own = BitmapColorsUpTo(bmp, 2);
    // A single colour is paired with white, or with black when the colour is white.
    if (own.size() == 1) own.push_back(own[0] == clWhite ? clBlack : clWhite);
    if (own.size() == 2 && own[0] == clWhite) std::swap(own[0], own[1]);
    TBitmap holder;
    const TBitmap* src = &As24(bmp, holder);
    const int w = bmp.Width();
    TBitmap out(w, bmp.Height(), pf1bit, clBlack);
    out.SetPalette(own.empty() ? MonochromePalette() : own);
    const TMonochromeLookup mono;
    uint8_t light[3] = {0, 0, 0};
    // With two own colours, pixels equal to own[1] get index 1 and every other pixel 0; without
    // them, the luminance lookup picks an index into the monochrome palette.
    if (!own.empty()) ColorToPixel24(own[1], light);
    ParallelRows(0, bmp.Height(), int64_t(w) * bmp.Height(), [&](int y0, int y1) {
      std::vector<uint8_t> indices(static_cast<size_t>(w));
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = src->ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3)
          indices[size_t(x)] = own.empty() ? uint8_t(mono.Lookup(p[2], p[1], p[0]))
                                           : uint8_t(p[0] == light[0] && p[1] == light[1] && p[2] == light[2]);
        WriteIndexRow(out, y, indices.data());
      }
    });
    out.Transparent = bmp.Transparent;
    out.TransparentColor = bmp.TransparentColor;
    out.BrushColor = bmp.BrushColor;
    bmp = std::move(out);
    return;
  }
  TGifImage gif;
  // 8 reduction bits above 16 colours, 4 otherwise; without quantize, Assign indexes exactly or
  // falls back to the Windows 256 palette.
  gif.ReductionBits = n > 16 ? 8 : 4;
  gif.ColorReduction = quantize ? rmQuantize : rmNone;
  gif.DitherFloydSteinberg = dither;
  const bool wasTransparent = bmp.Transparent;
  const TColor key = bmp.TransparentColor;
  // Transparency is switched off for the conversion and restored with the same key below.
  bmp.Transparent = false;
  gif.Assign(bmp);
  gif.FrameToBitmap(0, bmp);
  // Convert8To4Bit refuses when any index is 16 or more.
  if (target == pf4bit && !Convert8To4Bit(bmp)) {
    // More than 16 colours kept as they were: the 16 standard colours stand in.
    bmp.SetPixelFormat(pf4bit);
  }
  bmp.Transparent = wasTransparent;
  bmp.TransparentColor = key;
}

// --- Canvas -----------------------------------------------------------------------

TRect EnlargeCanvas(const TBitmap& src, TBitmap& dst, int width, int height, TAlignment anchor, TColor background,
                    const TBitmap* pattern, TColor patternKey) {
  // A canvas beyond the largest bitmap cannot be made: refused like an empty one rather
  // than failing half way.
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return TRect{};
  // placed is the source's rectangle in canvas coordinates and is returned; it may reach past the
  // canvas when the source is larger.
  TRect placed{0, 0, src.Width(), src.Height()};
  AlignRectInRect(placed, TRect{0, 0, width, height}, anchor);
  // The brush is saved because dst may be moved from below.
  const TColor brush = dst.BrushColor;
  TBitmap srcHolder;
  const TBitmap* s = &src;
  // A non-24-bit source is converted once into srcHolder.
  if (!src.Empty() && !Is24(src)) {
    srcHolder.Assign(src);
    srcHolder.SetPixelFormat(pf24bit);
    s = &srcHolder;
  }
  TBitmap out;
  // With a pattern the canvas is filled with background, tiled with the pattern, and the source
  // copied on top.
  if (pattern && !pattern->Empty()) {
    out = TBitmap(width, height, pf24bit, background);
    TBitmap holder;
    const TBitmap* pat = &As24(*pattern, holder);
    FillRectWithPattern(*pat, out, 0, 0, UnboundedRect, 100, patternKey, 0);
    if (!s->Empty()) CopyBitmap24At(*s, out, placed.Left, placed.Top);
  } else {
    // Each row written once: the colour beside the source's row, or across it. Filling
    // the whole canvas first and copying the source over it writes the pixels twice. A
    // target of the canvas's shape is written in place: mapping 80 MB of fresh pages
    // costs more than the writes themselves.
    const bool inPlace = &dst != &src && dst.PixelFormat() == pf24bit && dst.Width() == width &&
                         dst.Height() == height;
    if (inPlace) out = std::move(dst);
    else out = TBitmap::Uninitialized(width, height, pf24bit);
    // in is the visible part of the source: with width 100 and a 40-wide source at Left 30 it
    // spans 30..70, so each such row gets 30 fill pixels, 40 source pixels and 30 fill pixels.
    const TRect in = s->Empty() ? TRect{} : IntersectRect(placed, TRect{0, 0, width, height});
    const TColor c = ColorToRGB(background);
    std::vector<uint8_t> fill(size_t(width) * 3);
    for (size_t x = 0; x < fill.size(); x += 3) {
      fill[x] = GetBValue(c);
      fill[x + 1] = GetGValue(c);
      fill[x + 2] = GetRValue(c);
    }
    ParallelRows(0, height, int64_t(width) * height, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        uint8_t* d = out.ScanLine(y);
        if (in.IsEmpty() || y < in.Top || y >= in.Bottom) {
          std::memcpy(d, fill.data(), fill.size());
        } else {
          std::memcpy(d, fill.data(), size_t(in.Left) * 3);
          // in.Left - placed.Left skips source columns left of the canvas: with placed.Left of
          // -10, copying starts at source column 10.
          std::memcpy(d + size_t(in.Left) * 3, s->ScanLine(y - placed.Top) + size_t(in.Left - placed.Left) * 3,
                      size_t(in.Width()) * 3);
          std::memcpy(d + size_t(in.Right) * 3, fill.data(), size_t(width - in.Right) * 3);
        }
        // out may be uninitialized, so each row's padding is zeroed.
        out.ZeroRowPadding(y);
      }
    });
  }
  // Transparency comes from the source and the brush from dst.
  out.Transparent = src.Transparent;
  out.TransparentColor = src.TransparentColor;
  out.BrushColor = brush;
  dst = std::move(out);
  return placed;
}

const TBitmap& As24(const TBitmap& bmp, TBitmap& holder) {
  // The result is bmp itself or holder, so it lives only as long as whichever was returned.
  if (bmp.PixelFormat() == pf24bit) return bmp;
  holder.Assign(bmp);
  holder.SetPixelFormat(pf24bit);
  return holder;
}

}  // namespace qm
