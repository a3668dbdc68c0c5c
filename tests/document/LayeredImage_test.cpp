/*
 * Tests of TLayeredImage composition, merging, adding layers, picking, coordinates and moving.
 * RandomDoc builds documents whose variety a DocShape sets, and ReferenceComposition draws their
 * layers one by one over white with the pixel routines, so that the document's own composition,
 * whole or in rectangles, at one or eight threads, must give the same bytes. Tests that set a
 * thread count reset it with SetEngineThreads(0) at their end, and Composed invalidates everything
 * before reading the composition, so no earlier partial state leaks into a comparison.
 * TextRendering holds the global RenderLayerData hook only for the test that creates it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "document/LayeredImage.h"
#include "document/Layers.h"
#include "document/Undo.h"
#include "pixel/Blend.h"
#include "pixel/ColorAdjust.h"
#include "pixel/ImgUtils.h"
#include "pixel/Transform.h"
#include "platform/core/Parallel.h"
#include "support/TestImages.h"
#include "support/DocumentAccess.h"

using namespace qm;
using namespace qm::test;

namespace {

// What may vary in a random document.
struct DocShape {
  // Size of the background, and so of the composed image.
  int w = 40, h = 30;
  // How many layers RandomDoc adds above the background, each a colour, adjustment or bitmap
  // layer.
  int layers = 4;
  // When false, RandomShadow is called neither for the background nor for any added layer.
  bool shadows = true;
  // When false, every added layer is a bitmap layer, since both the colour and the adjustment
  // branch test this flag.
  bool colourLayers = true;
  // When false, no added layer is hidden; the background can still be hidden through kind 4, which
  // oddBackground governs.
  bool hidden = true;
  bool oddBackground = true;  // masked, keyed, translucent or hidden backgrounds
  int opaque = 0;              // percent of bitmap layers made opaque, unmasked, often large
};

// Turns the layer's shadow on with every field random: offsets within 6 pixels either way, opacity
// 1 to 100, a radius of 0 about 40 times in 100 or else 1 to 4, and Spread set from a 25 percent
// chance.
void RandomShadow(Rng& rng, TLayerItem& l) {
  l.Shadow.Enabled = 1;
  l.Shadow.OffsetX = rng.Int(-6, 6);
  l.Shadow.OffsetY = rng.Int(-6, 6);
  l.Shadow.Opacity = rng.Int(1, 100);
  l.Shadow.Radius = rng.Chance(40) ? 0 : rng.Int(1, 4);
  l.Shadow.Spread = rng.Chance(25);
  l.Shadow.Color = RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255));
}

// Fills doc with a background of shape's size from seed, then shape.layers layers, each kind
// chosen from rng; the pixels come from seeds derived from seed and the layer's index, so one seed
// with one rng state gives the same document.
void RandomDoc(TLayeredImage& doc, Rng& rng, uint32_t seed, const DocShape& shape) {
  TBitmap bg = RandomBitmap(shape.w, shape.h, seed);
  TBitmap bgMask;
  // Kind 0 leaves the background plain: 1 masks it, 2 keys it, 3 makes it translucent, 4 hides it,
  // 5 gives it a shadow.
  const int kind = shape.oddBackground ? rng.Int(0, 5) : 0;
  if (kind == 1) bgMask = RandomMask(shape.w, shape.h, seed + 1);
  doc.LoadFromBitmap(bg, bgMask, "#0");
  TLayerItem& b = doc.Layers[0];
  if (kind == 2) {
    b.Image.Transparent = true;
    // The key is the colour at (0, 0), so at least that pixel is keyed even when the patch below
    // is empty, as it is for a width of 1 or a height below 3.
    b.Image.TransparentColor = b.Image.GetPixel(0, 0);
    b.Image.FillRect(TRect{0, 0, shape.w / 2, shape.h / 3}, b.Image.TransparentColor);
  }
  // 0 to 99: never fully opaque, and at 0 the background is skipped like a hidden layer.
  if (kind == 3) b.Opacity = uint8_t(rng.Int(0, 99));
  if (kind == 4) b.Visible = false;
  if (kind == 5 && shape.shadows) RandomShadow(rng, b);
  for (int i = 0; i < shape.layers; ++i) {
    // 0 and 1 pick a colour or adjustment layer when those are allowed; every other value, and 0
    // and 1 without colourLayers, adds a bitmap layer.
    const int what = rng.Int(0, 9);
    if (shape.colourLayers && what == 0) {
      // The last argument is the negate flag, true 30 times in 100.
      doc.AddColorLayer(RGB(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255)), rng.Int(0, 100), "#", rng.Chance(30));
    } else if (shape.colourLayers && what == 1) {
      // Lighten, contrast and saturation are each zero half the time, as they are multiplied by 0
      // or 1; the fourth field stays 0, and the gamma is 1.0 half the time, else 0.2 to 3.0.
      TLayerAdjustment a{rng.Int(-100, 100) * rng.Int(0, 1), rng.Int(-100, 100) * rng.Int(0, 1),
                         rng.Int(-100, 100) * rng.Int(0, 1), 0, rng.Chance(50) ? 1.0 : rng.Int(20, 300) / 100.0};
      doc.AddAdjustmentLayer(a, rng.Int(0, 100), "#");
    } else {
      // Opaque layers are drawn at 100 percent with a mask that is either absent or all-or-nothing
      // but for a patch, so they can hide what lies under them.
      if (shape.opaque > 0 && rng.Chance(shape.opaque)) {
        // from a small patch to one that overlaps the image on every side
        // without a mask, or with one that shows it whole but for a patch or nowhere, or
        // a plain one hiding it whole
        const int w = rng.Int(1, shape.w + 20), h = rng.Int(1, shape.h + 20);
        TBitmap mask;
        // Half the time no mask; otherwise a plain mask, white (hidden) 20 times in 100, else
        // black (shown).
        if (rng.Chance(50)) {
          mask = TBitmap(w, h, pf24bit, rng.Chance(20) ? clWhite : clBlack);
          const TRect patch = RandomRect(rng, w, h);
          // 60 times in 100 a random mask's patch is copied into the plain one, giving partial
          // coverage only there.
          if (rng.Chance(60))
            CopyBitmapRect(RandomMask(w, h, seed * 19 + i), patch, mask, patch.Left, patch.Top, patch);
        }
        // The left edge runs from -20 to the image width less half the layer, so part of the layer
        // may hang off the left or top.
        doc.AddLayer(RandomBitmap(w, h, seed * 13 + i), std::move(mask), "#", 100,
                     TPoint{rng.Int(-20, shape.w - w / 2), rng.Int(-20, shape.h - h / 2)});
        if (shape.shadows && rng.Chance(30)) RandomShadow(rng, doc.Layers[doc.GetLayerCount() - 1]);
        if (shape.hidden && rng.Chance(15)) doc.Layers[doc.GetLayerCount() - 1].Visible = false;
        // Skips the hidden check at the end of the loop, which the line above already made for
        // this layer.
        continue;
      }
      // An ordinary layer is no larger than the background.
      TBitmap img = RandomBitmap(rng.Int(1, shape.w), rng.Int(1, shape.h), seed * 13 + i);
      TBitmap mask = rng.Chance(70) ? RandomMask(img.Width(), img.Height(), seed * 17 + i) : TBitmap();
      // Only unmasked layers are keyed, with the key taken from their pixel (0, 0).
      if (mask.Empty() && rng.Chance(20)) {
        img.Transparent = true;
        img.TransparentColor = img.GetPixel(0, 0);
      }
      // Opacity 1 to 100; placed from a third of the image off the left or top to just past its
      // right or bottom edge.
      doc.AddLayer(std::move(img), std::move(mask), "#", rng.Int(1, 100),
                   TPoint{rng.Int(-shape.w / 3, shape.w), rng.Int(-shape.h / 3, shape.h)});
      if (shape.shadows && rng.Chance(30)) RandomShadow(rng, doc.Layers[doc.GetLayerCount() - 1]);
    }
    // Applies to whichever layer this pass added, the last in the list.
    if (shape.hidden && rng.Chance(15)) doc.Layers[doc.GetLayerCount() - 1].Visible = false;
  }
}

// White, then each layer drawn over the whole image by the routines it is made of.
TBitmap ReferenceComposition(const TLayeredImage& doc) {
  const TLayerItem& bg = doc.Layers[0];
  // White is what the document shows wherever no layer covers a pixel.
  TBitmap out(bg.Image.Width(), bg.Image.Height(), pf24bit, clWhite);
  const TRect all = GetBitmapRect(out);
  for (int i = 0; i < doc.GetLayerCount(); ++i) {
    const TLayerItem& l = doc.Layers[i];
    // Hidden layers and layers at opacity 0 add nothing, whatever their kind.
    if (!l.Visible || l.Opacity == 0) continue;
    if (l.LayerType == ltColor) {
      // A negated colour layer passes its opacity as a negative amount.
      TintRect(out, l.Color, l.ColorNegate ? -l.Opacity : l.Opacity, all);
    } else if (l.LayerType == ltAdjustment) {
      const TLayerAdjustment& a = l.Adjustment;
      // Each amount is scaled by opacity with integer division, which truncates toward zero: -45
      // at 70 gives -31.
      if (a.Lighten) LightenDarkenRect(out, a.Lighten * l.Opacity / 100, all);
      if (a.Contrast) ContrastRect(out, a.Contrast * l.Opacity / 100, all);
      if (a.Saturation) SaturationRect(out, a.Saturation * l.Opacity / 100, all);
      // The distance from 1 is scaled: a gamma of 1.8 at opacity 70 gives 1.56.
      if (a.Gamma != 1.0) GammaRect(out, all, (a.Gamma - 1) * l.Opacity / 100 + 1);
    } else if (l.Transform) {
      if (l.Mask.Empty()) RasterizeTransformOpacity(l.Image, out, *l.Transform, l.Opacity, false);
      else RasterizeTransformMasked(l.Image, out, *l.Transform, l.Opacity, l.Mask, false);
    } else if (l.LayerType <= ltText) {
      DrawLayerBitmap(l.Image, out, l.Left, l.Mask, l.Opacity, all, l.Top);
      // The shadow is rendered after the layer's pixels, from its mask, size and offset, at the
      // layer's opacity.
      if (l.Shadow.Enabled)
        RenderShadowFromMask(l.Mask, out, l.Left, l.Image.Height(), l.Image.Width(), l.Shadow, all, l.Opacity, l.Top);
    }
  }
  return out;
}

// The document of a round of the random tests: large ones go through the banded,
// threaded path.
DocShape RoundShape(Rng& rng, uint32_t round) {
  // Every sixth round is a large image of 300 to 700 by 200 to 300; the others are at most 50 by
  // 40, down to a single pixel.
  DocShape shape;
  if (round % 6 == 0) shape.w = rng.Int(300, 700), shape.h = rng.Int(200, 300);
  else shape.w = rng.Int(1, 50), shape.h = rng.Int(1, 40);
  // 0 to 7 layers, so a background alone is tested too.
  shape.layers = rng.Int(0, 7);
  return shape;
}

// The composed image as it stands after recomposing everything.
TBitmap Composed(TLayeredImage& doc) {
  // Marks the whole image pending so that UpdatedComposition recomposes all of it.
  doc.InvalidateImage();
  // Cloned because UpdatedComposition hands back a reference into the document, which can be the
  // background itself.
  return doc.UpdatedComposition().Clone();
}

// Largest difference of any byte; reads 3 bytes per pixel over a's size, so both bitmaps must be
// 24-bit and of one size.
int MaxDifference(const TBitmap& a, const TBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < 3 * a.Width(); ++i) worst = std::max(worst, std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]));
  return worst;
}

}  // namespace

// --- Composition --------------------------------------------------------------------

TEST(Composition, MatchesTheLayersDrawnOneByOne) {
  // A fixed seed makes every round the same on each run.
  Rng rng(1);
  for (uint32_t round = 0; round < 60; ++round) {
    const DocShape shape = RoundShape(rng, round);
    TLayeredImage doc;
    RandomDoc(doc, rng, 1000 + round, shape);
    // Odd rounds compose on eight threads, even ones on one.
    SetEngineThreads(round % 2 ? 8 : 1);
    // whatever the composed bitmap held before must not show
    TBitmap& c = doc.ComposedBitmap();
    // Garbage in the composed bitmap: any pixel RenderLayers leaves unwritten shows up in the
    // comparison.
    c = RandomBitmap(c.Width(), c.Height(), round);
    doc.RenderLayers();
    ASSERT_TRUE(SameBitmaps(doc.ComposedBitmap(), ReferenceComposition(doc))) << "round " << round;
  }
  SetEngineThreads(0);
}

// What opaque layers hide is left undrawn: the pixels are still those of every layer
// drawn one by one, for the whole image and for parts of it, at any thread count.
TEST(Composition, OpaqueLayersOverOthersGiveTheLayersDrawnOneByOne) {
  Rng rng(31);
  for (uint32_t round = 0; round < 48; ++round) {
    DocShape shape = RoundShape(rng, round);
    // 60 percent of bitmap layers take the opaque branch of RandomDoc.
    shape.opaque = 60;
    TLayeredImage doc;
    RandomDoc(doc, rng, 31000 + round, shape);
    SetEngineThreads(round % 2 ? 8 : 1);
    const TBitmap whole = Composed(doc);
    ASSERT_TRUE(SameBitmaps(whole, ReferenceComposition(doc))) << "round " << round;
    for (int k = 0; k < 3; ++k) {
      const TRect r = RandomRect(rng, shape.w, shape.h);
      // Spoils a rectangle, which RenderRect must restore from the layers alone.
      doc.ComposedBitmap().FillRect(r, RGB(rng.Int(0, 255), 0, 0));
      doc.RenderRect(r);
    }
    // After three partial renders, every pixel must match the whole composition.
    ASSERT_TRUE(SameBitmaps(doc.ComposedBitmap(), whole)) << "round " << round;
  }
  SetEngineThreads(0);
}

// Layers being transformed are drawn through their transformation, also when only a
// part of the image is recomposed.
TEST(Composition, TransformedLayers) {
  Rng rng(21);
  for (uint32_t round = 0; round < 24; ++round) {
    DocShape shape;
    shape.w = rng.Int(60, 300);
    shape.h = rng.Int(60, 250);
    shape.layers = 3;
    TLayeredImage doc;
    RandomDoc(doc, rng, 21000 + round, shape);
    TBitmap img = RandomBitmap(rng.Int(5, 80), rng.Int(5, 80), 22000 + round);
    TBitmap mask = rng.Chance(50) ? RandomMask(img.Width(), img.Height(), 23000 + round) : TBitmap();
    doc.AddLayer(std::move(img), std::move(mask), "#", rng.Int(1, 100), TPoint{rng.Int(0, 40), rng.Int(0, 40)});
    TLayerItem& l = doc.Layers[doc.GetLayerCount() - 1];
    l.Shadow.Enabled = 1;  // not drawn while transformed
    // Every third round maps the layer onto four random corners; the others rotate it about its
    // centre, sometimes scale it, then move it to its place.
    if (round % 3 == 2) {
      auto t = std::make_unique<TProjectiveTransformation>();
      t->SetSrcRect(GetBitmapRect(l.Image));
      t->SetTopLeft({rng.Int(0, 20), rng.Int(0, 20)});
      t->SetTopRight({rng.Int(60, 120), rng.Int(0, 20)});
      t->SetBottomRight({rng.Int(60, 120), rng.Int(60, 120)});
      t->SetBottomLeft({rng.Int(0, 20), rng.Int(60, 120)});
      // BeginTransform takes the transformation over; ReferenceComposition then draws the layer
      // through it.
      l.BeginTransform(std::move(t));
    } else {
      auto t = std::make_unique<TAffineTransformation>();
      t->SetSrcRect(GetBitmapRect(l.Image));
      t->Rotate(l.Image.Width() / 2.0, l.Image.Height() / 2.0, rng.Int(-180, 180));
      if (round % 3 == 1) t->Scale(rng.Int(5, 30) / 10.0, rng.Int(5, 30) / 10.0);
      // Translated last, so rotation and scaling act about the layer's own origin before it moves
      // to Left, Top.
      t->Translate(l.Left, l.Top);
      l.BeginTransform(std::move(t));
    }
    const TBitmap whole = Composed(doc);
    ASSERT_TRUE(SameBitmaps(whole, ReferenceComposition(doc))) << "round " << round;
    // recomposing parts through the moved transformation gives the same pixels
    for (int k = 0; k < 3; ++k) {
      const TRect r = RandomRect(rng, shape.w, shape.h);
      // Blackened rectangles must be recomposed through the transformation, not the layer's plain
      // offset.
      doc.ComposedBitmap().FillRect(r, clBlack);
      doc.RenderRect(r);
    }
    // Counts the pixels that differ, so a failure reports how many.
    int differing = 0;
    for (int y = 0; y < whole.Height(); ++y)
      for (int x = 0; x < whole.Width(); ++x) differing += whole.GetPixel(x, y) != doc.ComposedBitmap().GetPixel(x, y);
    ASSERT_EQ(differing, 0) << "round " << round;
  }
}

TEST(Composition, PartialRendersGiveTheWholeRendersPixels) {
  Rng rng(2);
  for (uint32_t round = 0; round < 30; ++round) {
    DocShape shape;
    shape.w = rng.Int(100, 400);
    shape.h = rng.Int(100, 300);
    TLayeredImage doc;
    RandomDoc(doc, rng, 2000 + round, shape);
    const TBitmap whole = Composed(doc);
    for (int k = 0; k < 4; ++k) {
      const TRect r = RandomRect(rng, shape.w, shape.h);
      TBitmap& c = doc.ComposedBitmap();
      c.FillRect(r, RGB(rng.Int(0, 255), 0, 0));
      doc.RenderRect(r);
    }
    ASSERT_TRUE(SameBitmaps(doc.ComposedBitmap(), whole)) << "round " << round;
  }
}

TEST(Composition, InvalidationIsLazyAndSuspendable) {
  std::vector<TRect> repaints;
  TLayeredImage view;
  view.OnRepaint = [&](const TRect& r) { repaints.push_back(r); };
  view.LoadFromBitmap(TBitmap(20, 10, pf24bit, clBlack), TBitmap(), "#0");
  // Loading marks the whole image pending and asks for a repaint at once.
  EXPECT_EQ(PendingRect(view), (TRect{0, 0, 20, 10}));
  EXPECT_FALSE(repaints.empty());
  EXPECT_EQ(view.UpdatedComposition().GetPixel(3, 3), clBlack);
  // Reading the composition clears what was pending.
  EXPECT_TRUE(PendingRect(view).IsEmpty());

  view.Layers[0].Image.FillRect(TRect{2, 2, 4, 4}, clWhite);
  view.InvalidateImageRect(TRect{2, 2, 4, 4});
  // The pending rectangle is exactly the one invalidated.
  EXPECT_EQ(PendingRect(view), (TRect{2, 2, 4, 4}));
  EXPECT_EQ(view.UpdatedComposition().GetPixel(3, 3), clWhite);

  // While suspended, invalidation is dropped and UpdatedComposition returns the bitmap as a dialog
  // left it.
  view.SuspendComposition = true;
  view.ComposedBitmap().FillRect(UnboundedRect, RGB(1, 2, 3));  // a dialog's preview
  view.InvalidateImage();
  EXPECT_TRUE(PendingRect(view).IsEmpty());
  EXPECT_EQ(view.UpdatedComposition().GetPixel(3, 3), RGB(1, 2, 3));
  view.SuspendComposition = false;
  // Resuming alone does not recompose: the image must be invalidated again.
  view.InvalidateImage();
  EXPECT_EQ(view.UpdatedComposition().GetPixel(3, 3), clWhite);
}

TEST(Composition, TheComposedBitmapFollowsTheBackgroundsSize) {
  TLayeredImage doc;
  doc.LoadFromBitmap(RandomBitmap(30, 20, 3), TBitmap(), "#0");
  EXPECT_EQ(doc.UpdatedComposition().Width(), 30);
  // The composed bitmap takes the background's new size on the next read, with no explicit
  // invalidation here.
  ResizeLayerBitmap(doc.Layers[0].Image, 12, 44, false);
  const TBitmap& c = doc.UpdatedComposition();
  EXPECT_EQ(c.Width(), 12);
  EXPECT_EQ(c.Height(), 44);
  EXPECT_TRUE(SameBitmaps(c, doc.Layers[0].Image));
}

TEST(Composition, APlainBackgroundIsItsOwnCompositionAndADialogDrawsIntoACopy) {
  TLayeredImage doc;
  doc.LoadFromBitmap(RandomBitmap(60, 40, 7), TBitmap(), "#0");
  const TBitmap& bg = doc.Layers[0].Image;
  // A plain background is handed back as the composition itself, at the same address.
  EXPECT_EQ(&doc.UpdatedComposition(), &bg);
  EXPECT_TRUE(SameBitmaps(doc.UpdatedComposition(), ReferenceComposition(doc)));
  doc.Layers[0].Image.FillRect(TRect{1, 1, 5, 5}, RGB(200, 10, 10));
  doc.InvalidateImageRect(TRect{1, 1, 5, 5});
  // x = 60 is one past the last column, so the pick gives clNone.
  EXPECT_EQ(doc.PickComposedColor(2, 2, true), RGB(200, 10, 10));
  EXPECT_EQ(doc.PickComposedColor(60, 2, true), clNone);

  // A preview goes into a bitmap of its own, never into the background.
  const TBitmap before = bg.Clone();
  // Suspending gives a separate composed bitmap holding the background's pixels, so a preview
  // never touches the layer.
  doc.SuspendComposition = true;
  EXPECT_TRUE(SameBitmaps(doc.ComposedBitmap(), before));
  doc.ComposedBitmap().FillRect(UnboundedRect, RGB(1, 2, 3));
  EXPECT_EQ(doc.UpdatedComposition().GetPixel(0, 0), RGB(1, 2, 3));
  EXPECT_TRUE(SameBitmaps(bg, before));
  doc.SuspendComposition = false;
  doc.InvalidateImage();
  // Resumed and invalidated, the composition is the background again.
  EXPECT_EQ(&doc.UpdatedComposition(), &bg);

  // Whatever makes the background more than its pixels composes again, and back.
  const std::vector<std::function<void(TLayeredImage&)>> changes = {
      [](TLayeredImage& d) { d.Layers[0].Opacity = 40; },
      [](TLayeredImage& d) { d.Layers[0].Visible = false; },
      [](TLayeredImage& d) { d.Layers[0].Mask = RandomMask(60, 40, 8); },
      [](TLayeredImage& d) {
        d.Layers[0].Image.Transparent = true;
        d.Layers[0].Image.TransparentColor = RGB(200, 10, 10);
      },
      [](TLayeredImage& d) {
        d.Layers[0].Shadow.Enabled = 1;
        d.Layers[0].Shadow.OffsetX = 3;
        d.Layers[0].Shadow.Opacity = 60;
      },
      [](TLayeredImage& d) { d.AddLayer(RandomBitmap(20, 10, 9), RandomMask(20, 10, 10), "#1", 70, TPoint{5, 5}); },
  };
  // Each change goes to a fresh document already composed once, so the switch away from the
  // background must happen on invalidation.
  for (size_t k = 0; k < changes.size(); ++k) {
    TLayeredImage d;
    d.LoadFromBitmap(before, TBitmap(), "#0");
    d.UpdatedComposition();
    changes[k](d);
    d.InvalidateImage();
    EXPECT_NE(&d.UpdatedComposition(), &d.Layers[0].Image) << k;
    EXPECT_TRUE(SameBitmaps(d.UpdatedComposition(), ReferenceComposition(d))) << k;
    // Only the added-layer change leaves two layers; deleting it must bring back the background as
    // its own composition.
    if (d.GetLayerCount() == 2) {
      d.Layers.Delete(1);
      EXPECT_TRUE(SameBitmaps(d.UpdatedComposition(), before));
      EXPECT_EQ(&d.UpdatedComposition(), &d.Layers[0].Image);
    }
  }
}

TEST(Composition, AdjustmentAndColourLayersAreTheKernelsCalledDirectly) {
  TBitmap photo = RandomBitmap(50, 40, 30);
  TLayeredImage doc;
  doc.LoadFromBitmap(photo, TBitmap(), "#0");
  // Lighten 30, contrast -45, saturation 60, fourth field 0, gamma 1.8, all at opacity 70.
  doc.AddAdjustmentLayer(TLayerAdjustment{30, -45, 60, 0, 1.8}, 70, "#1");
  // Negated colour layer at 35: TintRect gets -35.
  doc.AddColorLayer(RGB(10, 200, 90), 35, "#2", true);
  TBitmap expected = photo.Clone();
  const TRect all = GetBitmapRect(expected);
  LightenDarkenRect(expected, 21, all);  // 30 x 70 / 100
  ContrastRect(expected, -31, all);      // -45 x 70 / 100, toward zero
  // 60 x 70 / 100.
  SaturationRect(expected, 42, all);
  GammaRect(expected, all, (1.8 - 1.0) * 70 / 100.0 + 1.0);
  TintRect(expected, RGB(10, 200, 90), -35, all);
  EXPECT_TRUE(SameBitmaps(Composed(doc), expected));
}

TEST(Composition, HiddenAndZeroOpacityLayersAreSkipped) {
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(10, 10, pf24bit, clBlack), TBitmap(), "#0");
  // Three layers that add nothing: one at opacity 0, one hidden, one colour layer at 0; picking
  // and LayerAtPoint must pass through them too.
  doc.AddLayer(TBitmap(4, 4, pf24bit, clWhite), TBitmap(), "#1", 0, TPoint{1, 1});
  doc.AddLayer(TBitmap(4, 4, pf24bit, RGB(255, 0, 0)), TBitmap(), "#2", 100, TPoint{1, 1});
  doc.Layers[2].Visible = false;
  doc.AddColorLayer(RGB(0, 255, 0), 0, "#3", false);
  EXPECT_EQ(Composed(doc).GetPixel(2, 2), clBlack);
  EXPECT_EQ(doc.PickComposedColor(2, 2, true), clBlack);
  EXPECT_EQ(doc.LayerAtPoint(2, 2), &doc.Layers[0]);
}

namespace {

// A text payload, and the rendering hook for the scope of a test: 3 x 2 blue pixels at
// the payload's opacity, 100; calls counts the renderings.
struct Text : TLayerData {
  // The payload does nothing; it only makes AddDataLayer add a layer whose pixels the hook
  // produces.
  void Assign(const TLayerData&) override {}
  void SaveToStream(TStream&) const override {}
  void LoadFromStream(TStream&) override {}
};
struct TextRendering {
  int calls = 0;
  TextRendering() {
    // Set on construction and cleared on destruction, so the hook exists only while the test's
    // TextRendering does.
    RenderLayerData = [this](TLayerItem& l) {
      ++calls;
      // 3 x 2 blue pixels at opacity 100, whatever the payload.
      l.Image = TBitmap(3, 2, pf24bit, RGB(0, 0, 255));
      l.Opacity = 100;
    };
  }
  ~TextRendering() { RenderLayerData = nullptr; }
};

}  // namespace

TEST(Composition, TextLayersAreRenderedThroughTheHookOnce) {
  TextRendering rendering;
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(8, 8, pf24bit, clWhite), TBitmap(), "#0");
  doc.AddDataLayer(std::make_unique<Text>(), "#1");
  EXPECT_EQ(doc.Layers[1].Opacity, 100);  // until the hook gives it the payload's
  doc.Layers[1].Left = 2;
  doc.Layers[1].Top = 3;
  // (3, 4) is pixel (1, 1) of the 3 x 2 rendering placed at (2, 3).
  EXPECT_EQ(Composed(doc).GetPixel(3, 4), RGB(0, 0, 255));
  // A second full composition must reuse the rendering: calls stays 1.
  Composed(doc);
  EXPECT_EQ(rendering.calls, 1);
}

TEST(Composition, TextLayersAtOpacityZeroAreNeitherRenderedNorDrawn) {
  // As a file gives a text layer: its payload, no pixels yet, its own opacity.
  TextRendering rendering;
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(8, 8, pf24bit, clWhite), TBitmap(), "#0");
  doc.AddDataLayer(std::make_unique<Text>(), "#1");
  // At opacity 0 the hook must not run, for composition, picking or flattening.
  doc.Layers[1].Opacity = 0;
  EXPECT_EQ(Composed(doc).GetPixel(1, 1), clWhite);
  EXPECT_EQ(doc.PickComposedColor(1, 1, true), clWhite);
  doc.FlattenAllLayers();
  EXPECT_EQ(doc.Layers[0].Image.GetPixel(1, 1), clWhite);
  EXPECT_EQ(rendering.calls, 0);
}

// Pictures as wide or as tall as a file may bring (past 99,999 pixels up to the largest
// side a bitmap may have): every column and row is composed, to the last.
TEST(Composition, PicturesOfTheLargestSidesAreComposedWhole) {
  // 100,100 by 3, and 2 by 1,048,576.
  for (const auto& [w, h] : {std::pair{100100, 3}, std::pair{2, 1 << 20}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    TLayeredImage doc;
    // A black mask shows everything but makes the background count as transparent, so it is
    // composed rather than returned as itself.
    TBitmap mask(w, h, pf24bit, clBlack);  // shown everywhere: a band opaque to its end
    doc.LoadFromBitmap(TBitmap(w, h, pf24bit, TColor(0x3366CC)), std::move(mask), "#0");
    ASSERT_TRUE(doc.BackgroundHasTransparency());
    doc.RenderLayers();
    const TBitmap& composed = doc.ComposedBitmap();
    // The last pixel checks that composition reaches the final column and row.
    EXPECT_EQ(composed.GetPixel(w - 1, h - 1), TColor(0x3366CC));
    EXPECT_TRUE(SameBitmaps(composed, ReferenceComposition(doc)));
  }
}

TEST(Composition, LayersWiderThanTenThousandPixels) {
  Rng rng(4);
  DocShape shape;
  // One row over 10,000 pixels wide, twelve rows high.
  shape.w = 10050;
  shape.h = 12;
  shape.layers = 5;
  for (uint32_t round = 0; round < 3; ++round) {
    TLayeredImage doc;
    RandomDoc(doc, rng, 4000 + round, shape);
    doc.RenderLayers();
    ASSERT_TRUE(SameBitmaps(doc.ComposedBitmap(), ReferenceComposition(doc)));
    const TBitmap before = doc.ComposedBitmap().Clone();
    // Merging the visible layers must keep the composed image as it was.
    doc.MergeVisibleLayers();
    ASSERT_TRUE(SameBitmaps(Composed(doc), before));
  }
}

// --- Merging ------------------------------------------------------------------------

TEST(Merging, FlattenAndMergeVisibleKeepTheComposedImage) {
  Rng rng(5);
  for (uint32_t round = 0; round < 80; ++round) {
    DocShape shape;
    shape.w = rng.Int(1, 60);
    shape.h = rng.Int(1, 40);
    shape.layers = rng.Int(0, 6);
    // Both passes draw from the same seed but a later rng state, so the two documents need not be
    // alike.
    for (bool flatten : {false, true}) {
      TLayeredImage doc;
      RandomDoc(doc, rng, 5000 + round, shape);
      const TBitmap before = Composed(doc);
      int hidden = 0;
      for (int i = 1; i < doc.GetLayerCount(); ++i) hidden += !doc.Layers[i].Visible;
      if (flatten) doc.FlattenAllLayers();
      else doc.MergeVisibleLayers();
      ASSERT_TRUE(SameBitmaps(Composed(doc), before)) << "round " << round << (flatten ? " flatten" : " visible");
      // Flattening leaves the background alone; merging the visible layers keeps also each hidden
      // upper layer.
      EXPECT_EQ(doc.GetLayerCount(), flatten ? 1 : 1 + hidden);
      EXPECT_EQ(doc.ActiveIndex(), 0);
    }
  }
}

TEST(Merging, MergeDownIntoTheBackgroundKeepsTheComposedImage) {
  Rng rng(6);
  for (uint32_t round = 0; round < 80; ++round) {
    DocShape shape;
    shape.w = rng.Int(1, 60);
    shape.h = rng.Int(1, 40);
    shape.layers = 1;
    // Hidden upper layers are ruled out so the one layer is always merged as shown.
    shape.hidden = false;
    TLayeredImage doc;
    RandomDoc(doc, rng, 6000 + round, shape);
    // A hidden background keeps its pixels and its flag: once shown, it looks as both
    // layers shown did.
    const bool shown = doc.Layers[0].Visible;
    // The reference is composed with the background shown, as the comparison below is made.
    doc.Layers[0].Visible = true;
    const TBitmap before = Composed(doc);
    doc.Layers[0].Visible = shown;
    // Without cropping.
    doc.MergeLayerDown(false);
    EXPECT_EQ(doc.Layers[0].Visible, shown);
    doc.Layers[0].Visible = true;
    ASSERT_TRUE(SameBitmaps(Composed(doc), before)) << "round " << round;
    EXPECT_EQ(doc.GetLayerCount(), 1);
  }
}

// A background hidden by its mask: what is merged into it must show as it did, so the
// mask opens where the merged layer shows and stays closed elsewhere.
TEST(Merging, MergeDownIntoAMaskedBackgroundOpensItsMaskUnderTheLayer) {
  // MergeLayers followed by deleting the upper layer must give what MergeLayerDown gives.
  for (bool direct : {false, true}) {
    TLayeredImage doc;
    doc.LoadFromBitmap(TBitmap(12, 10, pf24bit, RGB(0, 0, 255)), TBitmap(12, 10, pf24bit, clWhite), "#0");
    TBitmap mask(4, 4, pf24bit, clBlack);
    // White hides: the layer's top row does not show.
    mask.FillRect(TRect{0, 0, 4, 1}, clWhite);  // the layer's top row is hidden
    doc.AddLayer(TBitmap(4, 4, pf24bit, RGB(200, 10, 10)), mask, "#1", 100, TPoint{3, 2});
    const TBitmap before = Composed(doc);
    ASSERT_EQ(before.GetPixel(4, 4), RGB(200, 10, 10));
    // Over a fully hidden background, composition shows white.
    ASSERT_EQ(before.GetPixel(4, 2), clWhite);
    if (direct) {
      doc.MergeLayers(doc.Layers[1], doc.Layers[0], false, false);
      doc.Layers.Delete(1);
    } else {
      doc.MergeLayerDown(false);
    }
    ASSERT_EQ(doc.GetLayerCount(), 1);
    EXPECT_TRUE(SameBitmaps(Composed(doc), before));
    const TLayerItem& bg = doc.Layers[0];
    ASSERT_FALSE(bg.Mask.Empty());
    EXPECT_EQ(bg.Mask.GetPixel(4, 4), clBlack);  // under the merged pixels: shown
    EXPECT_EQ(bg.Mask.GetPixel(4, 2), clWhite);  // under the layer's hidden row: still hidden
    EXPECT_EQ(bg.Mask.GetPixel(0, 0), clWhite);  // away from the layer: still hidden
    EXPECT_EQ(bg.Image.GetPixel(4, 4), RGB(200, 10, 10));
  }
}

// Two upper layers merged into one: the merged coverage and the blend of the overlap
// are whole percents where composition blended twice, so the composed image stays
// within a few levels (7 at most over these documents); with all-or-nothing masks at
// full opacity, exactly.
TEST(Merging, MergeDownBetweenUpperLayers) {
  Rng rng(7);
  int worst = 0;
  for (uint32_t round = 0; round < 80; ++round) {
    DocShape shape;
    shape.w = rng.Int(1, 60);
    shape.h = rng.Int(1, 40);
    shape.layers = 2;
    shape.colourLayers = false;
    shape.hidden = false;
    shape.oddBackground = false;
    TLayeredImage doc;
    RandomDoc(doc, rng, 7000 + round, shape);
    // Even rounds remove every source of fractional coverage: full opacity, no shadow, no key,
    // masks thresholded to 0 or 255, so the merge must be exact; an unmasked layer's empty mask
    // makes the loop run zero times.
    const bool binary = round % 2 == 0;
    if (binary)
      for (int i = 1; i <= 2; ++i) {
        TLayerItem& l = doc.Layers[i];
        l.Opacity = 100;
        l.Shadow.Enabled = 0;
        l.Image.Transparent = false;
        for (int y = 0; y < l.Mask.Height(); ++y)
          for (int x = 0; x < l.Mask.Width(); ++x) {
            uint8_t* p = Px(l.Mask, x, y);
            p[0] = p[1] = p[2] = p[0] < 128 ? 0 : 255;
          }
      }
    const TBitmap before = Composed(doc);
    const bool crop = rng.Chance(50);
    // Merged with or without cropping, chosen at random.
    doc.MergeLayerDown(crop);
    ASSERT_EQ(doc.GetLayerCount(), 2);
    const TLayerItem& merged = doc.Layers[1];
    // The merged layer is a plain bitmap at full opacity, without shadow, with a mask of its
    // image's size.
    EXPECT_EQ(merged.Opacity, 100);
    EXPECT_EQ(merged.LayerType, ltBitmap);
    EXPECT_FALSE(merged.Shadow.Enabled);
    EXPECT_EQ(merged.Mask.Width(), merged.Image.Width());
    const TBitmap after = Composed(doc);
    if (binary) {
      ASSERT_TRUE(SameBitmaps(after, before)) << "round " << round;
    }
    worst = std::max(worst, MaxDifference(after, before));
  }
  EXPECT_LE(worst, 8);
}

TEST(Merging, HalfOverFullGivesTheHalfBlendOpaque) {
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(10, 10, pf24bit, clWhite), TBitmap(), "#0");
  doc.AddLayer(TBitmap(4, 4, pf24bit, RGB(0, 100, 200)), TBitmap(4, 4, pf24bit, clBlack), "#1", 100, TPoint{2, 2});
  doc.AddLayer(TBitmap(4, 4, pf24bit, RGB(200, 100, 0)), TBitmap(4, 4, pf24bit, clBlack), "#2", 50, TPoint{2, 2});
  // 50 percent of (200, 100, 0) over (0, 100, 200) gives (100, 100, 100), fully shown, at the
  // lower layer's offset of 2.
  doc.MergeLayerDown(false);
  const TLayerItem& m = doc.Layers[1];
  EXPECT_EQ(m.Image.GetPixel(1, 1), RGB(100, 100, 100));
  EXPECT_EQ(m.Mask.GetPixel(1, 1), clBlack);
  EXPECT_EQ(m.Opacity, 100);
  EXPECT_EQ(m.Left, 2);
}

TEST(Merging, SingleLayersAndTheBackgroundAreLeftAlone) {
  TLayeredImage doc;
  doc.LoadFromBitmap(RandomBitmap(10, 10, 8), TBitmap(), "#0");
  const TBitmap bg = doc.Layers[0].Image.Clone();
  // With the background alone, flattening, merging the visible layers and merging down leave it
  // and its pixels as they were.
  doc.FlattenAllLayers();
  doc.MergeVisibleLayers();
  doc.MergeLayerDown(false);
  EXPECT_EQ(doc.GetLayerCount(), 1);
  EXPECT_TRUE(SameBitmaps(doc.Layers[0].Image, bg));
  doc.AddColorLayer(clBlack, 50, "#1", false);
  doc.SetActiveLayerIndex(0);
  doc.MergeLayerDown(false);  // on the background: nothing
  EXPECT_EQ(doc.GetLayerCount(), 2);
}

// The bitmap layer lies above a colour layer: merging down into it is refused, and all three
// layers remain.
TEST(Merging, NothingIsMergedIntoALayerThatIsNotABitmap) {
  TLayeredImage doc;
  doc.LoadFromBitmap(RandomBitmap(10, 10, 9), TBitmap(), "#0");
  doc.AddColorLayer(clBlack, 50, "#1", false);
  doc.AddLayer(RandomBitmap(4, 4, 10), TBitmap(), "#2", 100, TPoint{1, 1});
  doc.MergeLayerDown(false);
  EXPECT_EQ(doc.GetLayerCount(), 3);  // the upper layer is not lost
}

TEST(Merging, MergedLayersLeaveNoUndoStepBehind) {
  TLayeredImage doc;
  TUndoList h(12);
  doc.SetHistory(&h);
  doc.LoadFromBitmap(RandomBitmap(10, 10, 11), TBitmap(), "#0");
  doc.AddLayer(RandomBitmap(4, 4, 12), TBitmap(), "#1", 100, TPoint{1, 1});
  doc.AddLayer(RandomBitmap(4, 4, 13), TBitmap(), "#2", 100, TPoint{3, 1});
  TLayerItem* one = &doc.Layers[1];
  TLayerItem* two = &doc.Layers[2];
  // Steps on both upper layers and on the background, before the layers are saved for undo.
  h.AddUndoRectStep(*one, TRect{0, 0, 2, 2}, "P", uwImage);
  h.AddUndoRectStep(*two, TRect{0, 0, 2, 2}, "P", uwImage);
  h.AddUndoLayerStep(doc.Layers[0], uwImageAndMask, "Aplatir");
  SaveLayersForUndo(h, doc.Layers);
  // Merging and flattening remove layers; the counts check that steps on removed layers go with
  // them.
  doc.MergeLayerDown(false);
  EXPECT_EQ(h.GetUndoStepCount(), 2);
  doc.FlattenAllLayers();
  EXPECT_EQ(h.GetUndoStepCount(), 1);
  // Undoing and redoing all remaining steps must run through without fault.
  h.UndoAll();
  h.RedoAll();
}

TEST(Merging, ApplyLayerShadowBakesTheShadowUnderTheLayer) {
  Rng rng(14);
  int worst = 0;
  for (uint32_t round = 0; round < 40; ++round) {
    TLayeredImage doc;
    doc.LoadFromBitmap(RandomBitmap(50, 40, 14000 + round), TBitmap(), "#0");
    TBitmap img = RandomBitmap(rng.Int(3, 30), rng.Int(3, 25), 15000 + round);
    TBitmap mask = rng.Chance(60) ? RandomMask(img.Width(), img.Height(), 16000 + round) : TBitmap();
    doc.AddLayer(std::move(img), std::move(mask), "#1", 100, TPoint{rng.Int(-5, 40), rng.Int(-5, 30)});
    TLayerItem& l = doc.Layers[1];
    RandomShadow(rng, l);
    const TBitmap before = Composed(doc);
    // Baking the shadow turns it off and keeps the composed image within 6 levels of the live
    // shadow.
    doc.ApplyLayerShadow(l);
    EXPECT_FALSE(l.Shadow.Enabled);
    worst = std::max(worst, MaxDifference(Composed(doc), before));
  }
  EXPECT_LE(worst, 6);

  // the background's shadow stays inside it
  TLayeredImage doc;
  doc.LoadFromBitmap(RandomBitmap(20, 20, 17), RandomMask(20, 20, 18), "#0");
  RandomShadow(rng, doc.Layers[0]);
  // The background's baked shadow stays at the origin and within the background's 20 x 20 image
  // and mask.
  doc.ApplyLayerShadow(doc.Layers[0]);
  EXPECT_EQ(doc.Layers[0].Left, 0);
  EXPECT_EQ(doc.Layers[0].Image.Width(), 20);
  EXPECT_EQ(doc.Layers[0].Mask.Height(), 20);
}

// --- Adding layers ------------------------------------------------------------------

TEST(AddingLayers, EachKindAppendsAtTheTopAndBecomesActive) {
  TLayeredImage doc;
  // With no layers there is no background to insert beneath, so -1.
  EXPECT_EQ(doc.InsertBottomLayer(TBitmap(2, 2), TBitmap(), "#9"), -1);  // no layers yet
  doc.LoadFromBitmap(RandomBitmap(20, 10, 20), TBitmap(), "#0");
  EXPECT_EQ(doc.ActiveIndex(), 0);
  EXPECT_EQ(doc.Layers[0].Opacity, 100);

  TBitmap indexed(5, 4, pf8bit, clWhite);
  TBitmap odd = RandomMask(3, 3, 21);  // not the image's size
  // An 8-bit image becomes 24-bit, a 3 x 3 mask takes the image's 5 x 4 size, and opacity 150 is
  // held to 100.
  EXPECT_EQ(doc.AddLayer(indexed, odd, "#1", 150, TPoint{3, 4}), 1);
  const TLayerItem& l1 = doc.Layers[1];
  EXPECT_EQ(l1.Image.PixelFormat(), pf24bit);
  EXPECT_EQ(l1.Mask.Width(), 5);
  EXPECT_EQ(l1.Mask.Height(), 4);
  EXPECT_EQ(l1.Opacity, 100);
  EXPECT_EQ(l1.Left, 3);

  // Each add returns the new layer's index, and the new layer becomes active.
  EXPECT_EQ(doc.AddColorLayer(RGB(1, 2, 3), 40, "#2", true), 2);
  EXPECT_EQ(doc.Layers[2].LayerType, ltColor);
  EXPECT_EQ(doc.Layers[2].ColorNegate, 1);
  TLayerAdjustment adj{10, 20, 30, 0, 1.2};
  EXPECT_EQ(doc.AddAdjustmentLayer(adj, 60, "#3"), 3);
  EXPECT_EQ(doc.Layers[3].Adjustment, adj);
  EXPECT_EQ(doc.ActiveIndex(), 3);

  doc.Layers[1].Visible = false;
  doc.Layers[1].Locked = true;
  // The copy takes the given name and is shown and unlocked, though its source is hidden and
  // locked; an index past the end gives -1.
  EXPECT_EQ(doc.DuplicateLayer(1, "#4"), 4);
  EXPECT_EQ(doc.DuplicateLayer(9, "#5"), -1);
  const TLayerItem& dup = doc.Layers[4];
  EXPECT_EQ(dup.Name, "#4");
  EXPECT_TRUE(dup.Visible);
  EXPECT_FALSE(dup.Locked);
  EXPECT_TRUE(SameBitmaps(dup.Image, doc.Layers[1].Image));
  EXPECT_EQ(doc.ActiveIndex(), 4);

  TLayerItem* oldBackground = &doc.Layers[0];
  // Inserting at the bottom pushes the old background up to index 1, and the composition takes the
  // new background's width.
  EXPECT_EQ(doc.InsertBottomLayer(RandomBitmap(30, 12, 22), TBitmap(), "#0"), 0);
  EXPECT_EQ(doc.Layers.IndexOf(oldBackground), 1);
  EXPECT_EQ(doc.ActiveIndex(), 0);
  EXPECT_EQ(doc.UpdatedComposition().Width(), 30);

  TLayeredImage copy;
  copy.ResolutionX = 1;
  doc.ResolutionX = 300;
  doc.Comment = "photo";
  doc.ColorCount = 256;
  // Copies the layers and the document's resolution, comment and colour count; the active index
  // becomes 0.
  copy.AssignImage(&doc);
  EXPECT_EQ(copy.GetLayerCount(), doc.GetLayerCount());
  EXPECT_EQ(copy.ResolutionX, 300);
  EXPECT_EQ(copy.Comment, "photo");
  EXPECT_EQ(copy.ColorCount, 256);
  EXPECT_EQ(copy.ActiveIndex(), 0);
  EXPECT_TRUE(SameBitmaps(copy.UpdatedComposition(), doc.UpdatedComposition()));
  // Assigning nullptr leaves no layers and an empty composed bitmap.
  copy.AssignImage(nullptr);
  EXPECT_EQ(copy.GetLayerCount(), 0);
  EXPECT_TRUE(copy.ComposedBitmap().Empty());
}

// --- Picking and coordinates --------------------------------------------------------------

TEST(Picking, ComposedOrActiveLayerColour) {
  TLayeredImage doc;
  // No layers: nothing to pick.
  EXPECT_EQ(doc.PickComposedColor(0, 0, true), clNone);
  doc.LoadFromBitmap(TBitmap(10, 10, pf24bit, RGB(10, 10, 10)), TBitmap(), "#0");
  doc.AddLayer(TBitmap(3, 3, pf24bit, RGB(200, 0, 0)), TBitmap(), "#1", 50, TPoint{4, 4});
  EXPECT_EQ(doc.PickComposedColor(10, 0, true), clNone);
  EXPECT_EQ(doc.PickComposedColor(-1, 0, true), clNone);
  // The 50 percent red layer over (10, 10, 10): half of each gives (105, 5, 5).
  EXPECT_EQ(doc.PickComposedColor(5, 5, true), RGB(105, 5, 5));
  // With false, the active layer is picked: image (5, 5) is its pixel (1, 1).
  EXPECT_EQ(doc.PickComposedColor(5, 5, false), RGB(200, 0, 0));  // through the layer's offset
  EXPECT_EQ(doc.PickComposedColor(1, 1, false), clNone);          // off the active layer
  doc.SetActiveLayerIndex(0);
  EXPECT_EQ(doc.PickComposedColor(1, 1, false), RGB(10, 10, 10));
}

TEST(Picking, LayerAtPointTakesTheTopmostShownLayer) {
  TLayeredImage doc;
  EXPECT_EQ(doc.LayerAtPoint(0, 0), nullptr);
  // 20 x 20 background; layer 1 covers image pixels (2, 2) to (6, 6).
  doc.LoadFromBitmap(TBitmap(20, 20), TBitmap(), "#0");
  TBitmap mask(5, 5, pf24bit, clBlack);
  // The only hidden mask pixel lies at image (2, 2).
  mask.SetPixel(0, 0, clWhite);
  doc.AddLayer(TBitmap(5, 5), mask, "#1", 100, TPoint{2, 2});
  doc.AddColorLayer(clBlack, 50, "#2", false);  // never picked
  EXPECT_EQ(doc.LayerAtPoint(3, 3), &doc.Layers[1]);
  // The colour layer above is never taken, and without the third argument a hidden mask pixel
  // still counts.
  EXPECT_EQ(doc.LayerAtPoint(2, 2), &doc.Layers[1]);  // the mask counts only when asked
  EXPECT_EQ(doc.LayerAtPoint(2, 2, true), &doc.Layers[0]);
  EXPECT_EQ(doc.LayerAtPoint(25, 3, true), nullptr);
  int selected = -1;
  doc.OnLayerSelect = [&](TLayeredImage& d, TLayerItem& l) { selected = d.Layers.IndexOf(&l); };
  // Off every layer, nothing is selected and OnLayerSelect is not called.
  EXPECT_FALSE(doc.SelectLayerAtPoint(25, 3));
  // Selecting calls OnLayerSelect with the layer found and makes it active.
  EXPECT_TRUE(doc.SelectLayerAtPoint(4, 4, true));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(doc.ActiveIndex(), 1);
}

TEST(Coordinates, ImageAndLayerChain) {
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(40, 30), TBitmap(), "#0");
  EXPECT_EQ(doc.ImageToLayerPoint(TPoint{5, 6}), (TPoint{5, 6}));  // the background
  doc.AddLayer(TBitmap(10, 8), TBitmap(), "#1", 100, TPoint{7, -3});
  // The active layer's offset is subtracted: (5 - 7, 6 + 3) = (-2, 9).
  EXPECT_EQ(doc.ImageToLayerPoint(TPoint{5, 6}), (TPoint{-2, 9}));
  EXPECT_EQ(doc.LayerToImagePoint(TPoint{-2, 9}), (TPoint{5, 6}));
  EXPECT_EQ(doc.ImageRectToLayerRect(TRect{7, -3, 17, 5}), (TRect{0, 0, 10, 8}));
  EXPECT_EQ(doc.LayerRectToImageRect(TRect{0, 0, 10, 8}), (TRect{7, -3, 17, 5}));
  EXPECT_EQ(doc.GetActiveLayerBounds(), (TRect{7, -3, 17, 5}));
  EXPECT_TRUE(doc.IsPointOnActiveLayer(TPoint{7, 1}));
  EXPECT_FALSE(doc.IsPointOnActiveLayer(TPoint{1, 1}));
  doc.SetActiveLayerIndex(0);
  EXPECT_TRUE(doc.IsPointOnActiveLayer(TPoint{1, 1}));
  // The background takes only points inside the image.
  EXPECT_FALSE(doc.IsPointOnActiveLayer(TPoint{-1, 1}));  // off the image
  EXPECT_FALSE(doc.ContainsImagePoint(TPoint{40, 0}));
  // A background counts as transparent when keyed or when it has a mask.
  EXPECT_FALSE(doc.BackgroundHasTransparency());
  doc.Layers[0].Image.Transparent = true;
  EXPECT_TRUE(doc.BackgroundHasTransparency());
  doc.Layers[0].Image.Transparent = false;
  doc.Layers[0].CreateDefaultMask();
  EXPECT_TRUE(doc.BackgroundHasTransparency());
}

TEST(MovingLayers, MoveToInvalidatesBothPlacesAndReports) {
  TLayeredImage doc;
  std::vector<TRect> repaints;
  doc.OnRepaint = [&](const TRect& r) { repaints.push_back(r); };
  doc.LoadFromBitmap(TBitmap(100, 100), TBitmap(), "#0");
  doc.AddLayer(TBitmap(10, 10), TBitmap(), "#1", 100, TPoint{5, 5});
  std::vector<int> stages;
  doc.OnLayerMove = [&](TLayeredImage&, TLayerMoveStage stage) { stages.push_back(stage); };
  doc.UpdatedComposition();
  repaints.clear();
  doc.MoveTo(40, 30);
  EXPECT_EQ(doc.Layers[1].Left, 40);
  // The old place (5, 5, 15, 15) and the new (40, 30, 50, 40) are joined into one pending
  // rectangle, repainted once.
  EXPECT_EQ(PendingRect(doc), (TRect{5, 5, 50, 40}));
  EXPECT_EQ(repaints, std::vector<TRect>{(TRect{5, 5, 50, 40})});
  EXPECT_EQ(stages, std::vector<int>{lmMoved});
  doc.SetActiveLayerDragging(true);
  doc.MoveTo(41, 30);
  // While dragging, moves are reported as lmDragging rather than lmMoved.
  EXPECT_EQ(stages.back(), lmDragging);
  EXPECT_TRUE(doc.IsActiveLayerMovable());
  doc.Layers[1].Locked = true;
  // A locked layer cannot be moved.
  EXPECT_FALSE(doc.IsActiveLayerMovable());
  doc.SetActiveLayerIndex(0);
  // MoveTo on the background changes nothing.
  doc.MoveTo(3, 3);  // the background stays at the origin
  EXPECT_EQ(doc.Layers[0].Left, 0);
}

TEST(MovingLayers, ADraggedLayerLeavesItsShadowOut) {
  TLayeredImage doc;
  doc.LoadFromBitmap(TBitmap(60, 60, pf24bit, clWhite), TBitmap(), "#0");
  doc.AddLayer(TBitmap(10, 10, pf24bit, clBlack), TBitmap(), "#1", 100, TPoint{10, 10});
  doc.Layers[1].Shadow.Enabled = 1;
  // With offset 5 and radius 0, the shadow covers (15, 15) to (25, 25), so (22, 22) lies in the
  // shadow alone.
  doc.Layers[1].Shadow.OffsetX = doc.Layers[1].Shadow.OffsetY = 5;
  doc.Layers[1].Shadow.Opacity = 100;
  doc.Layers[1].Shadow.Radius = 0;
  doc.InvalidateImage();
  EXPECT_NE(doc.UpdatedComposition().GetPixel(22, 22), clWhite);
  doc.SetActiveLayerDragging(true);
  // Starting to drag leaves the shadow out of the composition.
  EXPECT_EQ(doc.UpdatedComposition().GetPixel(22, 22), clWhite);
  doc.SetActiveLayerDragging(false);  // the shadow's reach is recomposed
  EXPECT_NE(doc.UpdatedComposition().GetPixel(22, 22), clWhite);
}
