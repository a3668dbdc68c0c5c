/*
 * Keeps the pixel snapshots behind undo and redo, and the ordered list of steps that uses them.
 * TBmp24 copies a 24-bit bitmap's pixels, either packed (rectangles) or as a whole bitmap, and can
 * restore, blend or swap them back. TUndoLayerItem pairs one or two such snapshots with a layer, a
 * rectangle and the layer's position. TUndoList keeps the steps in order with a current index, and
 * the same swap serves for both undo and redo. Large buffers freed along the way go to one
 * process-wide pool, guarded by a mutex and shared by every history, and the next snapshot of the
 * same byte size reuses them.
 */
#include "document/Undo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "pixel/Blend.h"
#include "pixel/ImgUtils.h"
#include "platform/core/Parallel.h"

namespace qm {
namespace {

// Each step constructor pre-increments this, so the first step's id is 1. Being atomic, steps
// built on different threads still get distinct ids.
std::atomic<int32_t> g_lastStepId{0};

// Only 24-bit bitmaps are snapshotted, because all the row arithmetic below assumes 3 bytes per
// pixel.
inline bool Usable(const TBitmap& bmp) { return !bmp.Empty() && bmp.PixelFormat() == pf24bit; }

// Runs body(y) for the rows of a w x h block, split over the engine's threads: snapshot
// rows are independent, and whole-layer copies of photos are memory-bound work that
// gains from several cores.
template <class Body>
void ForRows(int w, int h, Body&& body) {
  // The pixel count is widened to 64 bits, so a 50000 x 50000 block does not overflow int.
  ParallelRows(0, h, int64_t(w) * h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) body(y);
  });
}

// Blocks of snapshots dropped by the histories (steps pushed out, redo steps
// discarded, documents closed), kept for the next snapshot of the same size: the
// packed blocks of rectangles, and the bitmaps of whole layers. A fresh block of tens
// of megabytes costs the system's clearing of every page at first touch, more than the
// copy into it; a document worked on step after step asks for blocks of one size over
// and over. What lies idle is bounded (two blocks of each kind, 512 MB in all), so a
// long day of editing keeps no more than that.
class TSpareBlocks {
 public:
  // 8 MB: a 2000 x 1500 packed rectangle (9,000,000 bytes) is kept, while a 1000 x 1000 one
  // (3,000,000 bytes) is freed at once.
  static constexpr size_t kMinBytes = size_t(8) << 20;     // smaller blocks come cheap
  static constexpr size_t kMaxBytes = size_t(512) << 20;   // what may lie idle at most
  // Per kind: at most two packed blocks and two bitmaps.
  static constexpr size_t kMaxBlocks = 2;

  // Both lists are moved out under the lock and freed after it, so the mutex is not held while
  // large buffers go; the bitmaps are freed when `bitmaps` leaves scope.
  void Release() {
    std::vector<std::pair<uint8_t*, size_t>> freed;
    std::vector<TBitmap> bitmaps;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      freed.swap(blocks_);
      bitmaps.swap(bitmaps_);
      held_ = 0;
    }
    for (auto& [p, bytes] : freed) delete[] p;
  }
  // A bitmap whose buffer holds bytes, to be written over; empty when none is kept.
  TBitmap TakeBitmap(size_t bytes) {
    // Nothing below kMinBytes is ever stored, so the search is skipped.
    if (bytes < kMinBytes) return TBitmap();
    std::lock_guard<std::mutex> lock(mutex_);
    // The match is on byte count (stride times height), not on width and height; the caller writes
    // its own size and pixels over the result.
    for (size_t i = 0; i < bitmaps_.size(); ++i)
      if (BitmapBytes(bitmaps_[i]) == bytes) {
        TBitmap b = std::move(bitmaps_[i]);
        held_ -= bytes;
        bitmaps_.erase(bitmaps_.begin() + ptrdiff_t(i));
        return b;
      }
    return TBitmap();
  }
  void GiveBitmap(TBitmap&& b) {
    const size_t bytes = BitmapBytes(b);
    // A bitmap larger than the whole budget could never fit, so it is refused like a small one.
    if (bytes < kMinBytes || bytes > kMaxBytes) return;  // (freed as it goes)
    std::lock_guard<std::mutex> lock(mutex_);
    while (!bitmaps_.empty() && (bitmaps_.size() >= kMaxBlocks || held_ + bytes > kMaxBytes)) DropBitmap();
    while (!blocks_.empty() && held_ + bytes > kMaxBytes) DropBlock();
    // After the two loops the new bitmap always fits: if the budget were still exceeded, both
    // lists would be empty and held_ would be 0. For example, with 300 MB held in blocks, a 300 MB
    // bitmap drops the oldest block.
    bitmaps_.push_back(std::move(b));
    held_ += bytes;
  }
  size_t Held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  // Ownership of the raw block passes to the caller, which wraps it in a TBlock again.
  uint8_t* Take(size_t bytes) {
    if (bytes < kMinBytes) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < blocks_.size(); ++i)
      if (blocks_[i].second == bytes) {
        uint8_t* p = blocks_[i].first;
        held_ -= bytes;
        blocks_.erase(blocks_.begin() + ptrdiff_t(i));
        return p;
      }
    return nullptr;
  }
  // Blocks come from new[], so every path ends in delete[], either here or later in DropBlock or
  // Release.
  void Give(uint8_t* p, size_t bytes) {
    if (bytes >= kMinBytes && bytes <= kMaxBytes) {
      std::lock_guard<std::mutex> lock(mutex_);
      // the oldest blocks go first, then the bitmaps, until the new one fits
      while (!blocks_.empty() && (blocks_.size() >= kMaxBlocks || held_ + bytes > kMaxBytes)) DropBlock();
      while (!bitmaps_.empty() && held_ + bytes > kMaxBytes) DropBitmap();
      blocks_.emplace_back(p, bytes);
      held_ += bytes;
      return;
    }
    delete[] p;
  }
 private:
  std::mutex mutex_;
  // Padding is counted, because this uses Stride times Height, the same product that SnapshotWhole
  // passes to TakeBitmap.
  static size_t BitmapBytes(const TBitmap& b) { return b.Empty() ? 0 : size_t(b.Stride()) * size_t(b.Height()); }
  // The oldest of a kind freed (under the lock).
  void DropBlock() {
    // The front entry is the oldest, since entries are only appended.
    delete[] blocks_.front().first;
    held_ -= blocks_.front().second;
    blocks_.erase(blocks_.begin());
  }
  void DropBitmap() {
    held_ -= BitmapBytes(bitmaps_.front());
    bitmaps_.erase(bitmaps_.begin());
  }

  std::vector<std::pair<uint8_t*, size_t>> blocks_;
  std::vector<TBitmap> bitmaps_;
  // The sum over both lists, kept at or below kMaxBytes by Give and GiveBitmap.
  size_t held_ = 0;  // both kinds
};

// Never destroyed: snapshots held by objects that outlive the statics still give their
// blocks back at exit.
TSpareBlocks& SpareBlocks() {
  static TSpareBlocks* spares = new TSpareBlocks;
  return *spares;
}

}  // namespace

void ReleaseUndoBufferPool() {
  SpareBlocks().Release();
  // the bitmaps' own spare buffers go at the same moments
  ReleaseBitmapBufferPool();
}

size_t PooledUndoBufferBytes() { return SpareBlocks().Held(); }

TBitmap TakeSpareBitmap(size_t bytes) { return SpareBlocks().TakeBitmap(bytes); }

void GiveSpareBitmap(TBitmap&& bitmap) { SpareBlocks().GiveBitmap(std::move(bitmap)); }

// --- TBmp24 ----------------------------------------------------------------------

void TSnapshotBlockRelease::operator()(uint8_t* p) const {
  // The size travels in the deleter, because unique_ptr<uint8_t[]> does not record it; a null
  // block from Allocate(0) is skipped.
  if (p) SpareBlocks().Give(p, Bytes);
}

TBmp24::TBlock TBmp24::Allocate(size_t bytes) {
  // Left uninitialised: every byte is written by the copy that follows.
  if (!bytes) return TBlock(nullptr, TSnapshotBlockRelease{0});
  // Only fresh allocations get AdviseHugePages; a pooled block has already had it.
  if (uint8_t* spare = SpareBlocks().Take(bytes)) return TBlock(spare, TSnapshotBlockRelease{bytes});
  TBlock p(new uint8_t[bytes], TSnapshotBlockRelease{bytes});
  AdviseHugePages(p.get(), bytes);
  return p;
}

const uint8_t* TBmp24::Row(int y) const {
  // Packed rows have no padding: with width 10, row 4 starts at byte 120. The bitmap form uses the
  // bitmap's own scanlines, padding included.
  return holdsBitmap_ ? held_.ScanLine(y) : data_.get() + size_t(width_) * 3 * size_t(y);
}

uint8_t* TBmp24::MutableRow(int y) {
  return holdsBitmap_ ? held_.ScanLine(y) : data_.get() + size_t(width_) * 3 * size_t(y);
}

TBmp24::~TBmp24() { GiveHeldBack(); }

void TBmp24::GiveHeldBack() {
  // held_ is reset after the move, so no moved-from bitmap is left in the snapshot.
  if (holdsBitmap_ && !held_.Empty()) SpareBlocks().GiveBitmap(std::move(held_));
  held_ = TBitmap();
}

void TBmp24::Clear() {
  data_.reset();
  GiveHeldBack();
  holdsBitmap_ = false;
  width_ = height_ = 0;
  transparent_ = false;
  transparentColor_ = clNone;
}

// The rectangle is clipped before anything is allocated, so the buffer has the clipped size. A
// previous whole-layer bitmap goes back to the pool before the form switches to packed.
void TBmp24::Snapshot(const TBitmap* bmp, TRect r) {
  if (!bmp || !Usable(*bmp)) {
    Clear();
    return;
  }
  ClipRectToBitmap(r, *bmp);
  GiveHeldBack();
  holdsBitmap_ = false;
  // A 100 x 50 rectangle needs 15,000 bytes, below kMinBytes, so it is always allocated fresh.
  data_ = Allocate(size_t(r.Width()) * size_t(r.Height()) * 3);
  width_ = r.Width();
  height_ = r.Height();
  transparent_ = bmp->Transparent;
  transparentColor_ = bmp->TransparentColor;
  // An empty clipped rectangle still records size 0 x 0 and the transparency settings.
  if (r.IsEmpty()) return;
  const size_t rowBytes = size_t(width_) * 3;
  ForRows(width_, height_, [&](int y) {
    std::memcpy(MutableRow(y), bmp->ScanLine(r.Top + y) + ptrdiff_t(r.Left) * 3, rowBytes);
  });
}

void TBmp24::SnapshotWhole(const TBitmap* bmp) {
  if (!bmp || !Usable(*bmp)) {
    Clear();
    return;
  }
  // Whole layers are kept as bitmaps: undoing and redoing then exchanges them without
  // copying, whether the layer kept its size or not. A spare one of the same size is
  // written over.
  data_.reset();
  // The held bitmap is reused when its byte size equals the source's; otherwise it is returned and
  // the pool is asked for one of that size.
  if (!holdsBitmap_ || held_.Empty() || size_t(held_.Stride()) * held_.Height() != size_t(bmp->Stride()) * bmp->Height()) {
    GiveHeldBack();
    held_ = SpareBlocks().TakeBitmap(size_t(bmp->Stride()) * size_t(bmp->Height()));
  }
  held_.Assign(*bmp);
  holdsBitmap_ = true;
  // Size and settings are read back from held_ after Assign, so they describe what is actually
  // stored.
  width_ = held_.Width();
  height_ = held_.Height();
  transparent_ = held_.Transparent;
  transparentColor_ = held_.TransparentColor;
}

// r is clipped in place, so callers go on with the clipped rectangle. A 100 x 100 snapshot checked
// against a layer now 80 pixels wide clips to 80, does not match, and nothing is done.
bool TBmp24::Matches(const TBitmap& bmp, TRect& r) const {
  if (bmp.PixelFormat() != pf24bit) return false;
  ClipRectToBitmap(r, bmp);
  return r.Width() == width_ && r.Height() == height_;
}

void TBmp24::RestoreRect(TBitmap& bmp, TRect r) const {
  if (!Matches(bmp, r)) return;
  const size_t rowBytes = size_t(width_) * 3;
  if (!r.IsEmpty())
    ForRows(width_, height_, [&](int y) {
      std::memcpy(bmp.ScanLine(r.Top + y) + ptrdiff_t(r.Left) * 3, Row(y), rowBytes);
    });
  // The settings are written even when the rectangle is empty.
  bmp.Transparent = transparent_;
  bmp.TransparentColor = transparentColor_;
}

void TBmp24::RestoreWhole(TBitmap& bmp) const {
  // The brush belongs to the layer's bitmap, not to the snapshot, so it is saved and put back
  // after the bitmap is replaced.
  const TColor brush = bmp.BrushColor;
  if (holdsBitmap_) {
    bmp.Assign(held_);
    bmp.BrushColor = brush;
    return;
  }
  // The black fill is overwritten row by row; a 0 x 0 snapshot yields an empty 24-bit bitmap.
  TBitmap fresh(width_, height_, pf24bit, clBlack);
  const size_t rowBytes = size_t(width_) * 3;
  if (width_ > 0 && height_ > 0)
    ForRows(width_, height_, [&](int y) { std::memcpy(fresh.ScanLine(y), Row(y), rowBytes); });
  fresh.Transparent = transparent_;
  fresh.TransparentColor = transparentColor_;
  fresh.BrushColor = brush;
  bmp = std::move(fresh);
}

void TBmp24::BlendRect(TBitmap& bmp, TRect r, int percent) const {
  if (!Matches(bmp, r) || r.IsEmpty()) return;
  // 0 leaves the layer's pixels unchanged; 100 gives the stored ones.
  percent = std::clamp(percent, 0, 100);
  const int rowBytes = width_ * 3;
  ForRows(width_, height_, [&](int y) {
    BlendRow(bmp.ScanLine(r.Top + y) + ptrdiff_t(r.Left) * 3, Row(y), rowBytes, percent);
  });
}

void TBmp24::SwapHeld(TBitmap& bmp) {
  const TColor brush = bmp.BrushColor;
  // Only the bitmaps are exchanged, no pixels are copied; the layer's old bitmap becomes the
  // stored one.
  std::swap(bmp, held_);
  bmp.BrushColor = brush;
  width_ = held_.Width();
  height_ = held_.Height();
  transparent_ = held_.Transparent;
  transparentColor_ = held_.TransparentColor;
}

void TBmp24::SwapRect(TBitmap& bmp, TRect r) {
  if (!Matches(bmp, r)) return;
  // This shortcut is taken only for a bitmap-form snapshot whose rectangle covers the whole
  // bitmap; Matches has already checked that the sizes are equal.
  if (holdsBitmap_ && r == GetBitmapRect(bmp) && !r.IsEmpty()) {
    SwapHeld(bmp);
    return;
  }
  const size_t rowBytes = size_t(width_) * 3;
  // Rows are exchanged in place, so no row buffer (and no width limit) is needed.
  if (!r.IsEmpty())
    ForRows(width_, height_, [&](int y) {
      uint8_t* row = bmp.ScanLine(r.Top + y) + ptrdiff_t(r.Left) * 3;
      // Each thread swaps its own rows, and the rows do not overlap, so no buffer is shared.
      std::swap_ranges(row, row + rowBytes, MutableRow(y));
    });
  // The settings are swapped as well, so a second call restores both the pixels and the settings.
  std::swap(bmp.Transparent, transparent_);
  std::swap(bmp.TransparentColor, transparentColor_);
}

void TBmp24::SwapWhole(TBitmap& bmp) {
  // When the size is unchanged, the pixels are swapped in place and the layer keeps its bitmap
  // object.
  if (bmp.PixelFormat() == pf24bit && bmp.Width() == width_ && bmp.Height() == height_) {
    SwapRect(bmp, GetBitmapRect(bmp));
    return;
  }
  if (bmp.PixelFormat() != pf24bit) {
    // What the layer holds is kept as 24 bits, like every snapshot.
    if (bmp.Empty()) bmp = TBitmap(0, 0, pf24bit);
    else bmp.SetPixelFormat(pf24bit);
  }
  // A packed snapshot becomes a bitmap once; every later swap of this step exchanges bitmaps.
  if (!holdsBitmap_) {
    TBitmap stored;
    RestoreWhole(stored);
    data_.reset();
    held_ = std::move(stored);
    holdsBitmap_ = true;
  }
  SwapHeld(bmp);
}

// --- TUndoLayerItem -----------------------------------------------------------------

TUndoLayerItem::TUndoLayerItem(TLayerItem& layer, const std::string& name, uint8_t which)
    : Layer(&layer),
      Mode(umWholeLayer),
      Which(which),
      Rect(GetBitmapRect(layer.Image)),
      Name(name),
      SubSteps(kUnlimitedUndoSteps),
      SavedLeft(layer.Left),
      SavedTop(layer.Top),
      id_(++g_lastStepId) {
  // uwNothing stores neither bitmap, so the step keeps only its rectangle, position and
  // parameters.
  if (which == uwImageAndMask || which == uwImage) ImageSnap.SnapshotWhole(&layer.Image);
  if (which == uwImageAndMask || which == uwMask) MaskSnap.SnapshotWhole(&layer.Mask);
}

TUndoLayerItem::TUndoLayerItem(TLayerItem& layer, const std::string& name, uint8_t which, TRect r)
    : Layer(&layer),
      Mode(umRect),
      Which(which),
      Name(name),
      SubSteps(kUnlimitedUndoSteps),
      SavedLeft(layer.Left),
      SavedTop(layer.Top),
      id_(++g_lastStepId) {
  // The mask snapshot uses the same Rect, clipped against the Image.
  ClipRectToBitmap(r, layer.Image);
  Rect = r;
  if (which == uwImageAndMask || which == uwImage) ImageSnap.Snapshot(&layer.Image, Rect);
  if (which == uwImageAndMask || which == uwMask) MaskSnap.Snapshot(&layer.Mask, Rect);
}

void ResnapUndoStepRect(TUndoLayerItem& step, TRect r, const TBitmap& bmp) {
  // Whole-layer steps are left unchanged.
  if (step.Mode != umRect) return;
  ClipRectToBitmap(r, bmp);
  (step.Which == uwMask ? step.MaskSnap : step.ImageSnap).Snapshot(&bmp, r);
  // Rect follows the newly stored rectangle, so a later restore or swap covers the grown area.
  step.Rect = r;
}

void ResnapUndoStepFromCopy(TUndoLayerItem& step, TRect r, const TBitmap* before) {
  if (!step.Layer || step.Mode != umRect) return;
  const TBitmap& bmp = step.Which == uwMask ? step.Layer->Mask : step.Layer->Image;
  // The copy is used only when it has the bitmap's width, height and format.
  const bool copy = before && !before->Empty() && before->Width() == bmp.Width() &&
                    before->Height() == bmp.Height() && before->PixelFormat() == bmp.PixelFormat();
  ResnapUndoStepRect(step, r, copy ? *before : bmp);
}

namespace {
bool SameSize(const TBitmap& bmp, const TBmp24& snap) {
  return bmp.Width() == snap.Width() && bmp.Height() == snap.Height();
}
bool HoldsImage(const TUndoLayerItem& s) { return s.Which == uwImageAndMask || s.Which == uwImage; }
bool HoldsMask(const TUndoLayerItem& s) { return s.Which == uwImageAndMask || s.Which == uwMask; }
}  // namespace

bool UndoStepFitsLayer(const TUndoLayerItem& step) {
  // Rectangle steps always count as fitting, because RestoreRect and SwapRect check their sizes
  // themselves.
  if (step.Mode == umRect) return true;
  const TLayerItem& l = *step.Layer;
  return (!HoldsImage(step) || SameSize(l.Image, step.ImageSnap)) &&
         (!HoldsMask(step) || SameSize(l.Mask, step.MaskSnap));
}

void RestoreUndoStep(TUndoLayerItem& step) {
  TLayerItem& l = *step.Layer;
  if (step.Mode == umRect) {
    if (HoldsImage(step)) step.ImageSnap.RestoreRect(l.Image, step.Rect);
    if (HoldsMask(step)) step.MaskSnap.RestoreRect(l.Mask, step.Rect);
  } else if (UndoStepFitsLayer(step)) {
    // The sizes still match, so the pixels are copied in place and the layer keeps its bitmap
    // objects.
    if (HoldsImage(step)) step.ImageSnap.RestoreRect(l.Image, GetBitmapRect(l.Image));
    if (HoldsMask(step)) step.MaskSnap.RestoreRect(l.Mask, GetBitmapRect(l.Mask));
  } else {
    // The sizes differ, so the layer's bitmaps are replaced by rebuilt ones.
    if (HoldsImage(step)) step.ImageSnap.RestoreWhole(l.Image);
    if (HoldsMask(step)) step.MaskSnap.RestoreWhole(l.Mask);
  }
}

void BlendUndoStep(TUndoLayerItem& step, int percent) {
  if (step.Mode != umRect) return;
  TLayerItem& l = *step.Layer;
  if (HoldsImage(step)) step.ImageSnap.BlendRect(l.Image, step.Rect, percent);
  if (HoldsMask(step)) step.MaskSnap.BlendRect(l.Mask, step.Rect, percent);
}

void SwapUndoStep(TUndoLayerItem& step) {
  TLayerItem& l = *step.Layer;
  if (step.Mode == umRect) {
    if (HoldsImage(step)) step.ImageSnap.SwapRect(l.Image, step.Rect);
    if (HoldsMask(step)) step.MaskSnap.SwapRect(l.Mask, step.Rect);
  } else if (UndoStepFitsLayer(step)) {
    if (HoldsImage(step)) step.ImageSnap.SwapRect(l.Image, GetBitmapRect(l.Image));
    if (HoldsMask(step)) step.MaskSnap.SwapRect(l.Mask, GetBitmapRect(l.Mask));
  } else {
    if (HoldsImage(step)) step.ImageSnap.SwapWhole(l.Image);
    if (HoldsMask(step)) step.MaskSnap.SwapWhole(l.Mask);
  }
  // The position is swapped too, so the same call both undoes and redoes the move.
  std::swap(l.Left, step.SavedLeft);
  std::swap(l.Top, step.SavedTop);
}

void SetUndoStepParam(TUndoLayerItem& step, int i, int32_t value) {
  // Indices count from 1: i = 1 writes Params[0], and i = 0 or 11 is ignored.
  if (i >= 1 && i <= 10) step.Params[i - 1] = value;
}

int32_t GetUndoStepParam(const TUndoLayerItem& step, int i) {
  return (i >= 1 && i <= 10) ? step.Params[i - 1] : 0;
}

// --- TUndoList ---------------------------------------------------------------------

TUndoList::TUndoList(int capacity) : capacity_(std::max(capacity, 1)) {}

TUndoList::~TUndoList() {
  // A document's history (it has a limit; the nested lists of a step have none) gives
  // the spare snapshot blocks back when it goes, as when it is cleared.
  if (capacity_ == kUnlimitedUndoSteps) return;
  // Held steps are dropped before clearing, so their blocks reach the pool before it is emptied.
  KeepLastPush();
  steps_.clear();
  ReleaseUndoBufferPool();
}

void TUndoList::Changing() {
  if (!BeforeNextChange) return;
  // The callback is moved out and cleared before it runs, so a change it makes to this list does
  // not call it a second time.
  const std::function<void()> call = std::move(BeforeNextChange);
  BeforeNextChange = nullptr;
  call();
}

void TUndoList::ClearUndoList() {
  Changing();
  KeepLastPush();
  steps_.clear();
  current_ = -1;
  overflow_ = false;
  ReleaseUndoBufferPool();
}

TUndoLayerItem* TUndoList::GetUndoStep(int i) const {
  if (i < 0 || i >= GetUndoStepCount()) return nullptr;
  return steps_[size_t(i)].get();
}

// The hold flag is read before KeepLastPush clears it, together with anything an earlier hold
// kept.
TUndoLayerItem* TUndoList::Push(std::unique_ptr<TUndoLayerItem> step) {
  Changing();
  const bool hold = holdNext_;
  KeepLastPush();
  if (hold) {
    heldCurrent_ = current_;
    heldOverflow_ = overflow_;
    // The redo steps are moved out, leaving null pointers that DiscardRedoSteps then erases. With
    // 5 steps and current 2, steps 3 and 4 are held.
    for (auto it = steps_.begin() + (current_ + 1); it != steps_.end(); ++it) heldRedo_.push_back(std::move(*it));
  }
  DiscardRedoSteps();
  // With capacity 3 and 3 steps left after the discard, the oldest goes, the new step lands at
  // index 2, and current becomes 2.
  if (GetUndoStepCount() >= capacity_) {
    if (hold) heldOldest_ = std::move(steps_.front());
    steps_.erase(steps_.begin());
    overflow_ = true;
  }
  steps_.push_back(std::move(step));
  current_ = GetUndoStepCount() - 1;
  if (hold) heldPush_ = steps_.back().get();
  return steps_.back().get();
}

void TUndoList::KeepLastPush() {
  holdNext_ = false;
  heldPush_ = nullptr;
  heldOldest_.reset();
  heldRedo_.clear();
}

void TUndoList::TakeBackLastPush() {
  Changing();
  // When the last step is not the held push (nothing held, or the list changed since), the last
  // step is simply deleted.
  if (!heldPush_ || steps_.empty() || steps_.back().get() != heldPush_) {
    KeepLastPush();
    DeleteLastUndoStep();
    return;
  }
  steps_.pop_back();
  // The oldest step returns to the front and the redo steps to the end, in their earlier order.
  if (heldOldest_) steps_.insert(steps_.begin(), std::move(heldOldest_));
  for (auto& s : heldRedo_) steps_.push_back(std::move(s));
  current_ = heldCurrent_;
  overflow_ = heldOverflow_;
  KeepLastPush();
}

TUndoLayerItem* TUndoList::AddUndoRectStep(TLayerItem& layer, TRect r, const std::string& name, uint8_t which) {
  return Push(std::make_unique<TUndoLayerItem>(layer, name, which, r));
}

TUndoLayerItem* TUndoList::AddUndoLayerStep(TLayerItem& layer, uint8_t which, const std::string& name) {
  return Push(std::make_unique<TUndoLayerItem>(layer, name, which));
}

void TUndoList::UndoStep() {
  // Checked again after Changing, whose callback may have pushed or deleted steps.
  if (!GetCurrentUndoStep()) return;
  Changing();
  TUndoLayerItem* step = GetCurrentUndoStep();
  if (!step) return;
  SwapUndoStep(*step);
  // The nested steps are undone after the step's own swap; RedoStep reverses this order.
  step->SubSteps.UndoAll();
  --current_;
}

void TUndoList::RedoStep() {
  if (current_ + 1 >= GetUndoStepCount()) return;
  Changing();
  if (current_ + 1 >= GetUndoStepCount()) return;
  ++current_;
  TUndoLayerItem* step = GetCurrentUndoStep();
  SwapUndoStep(*step);
  step->SubSteps.RedoAll();
}

void TUndoList::UndoAll() {
  while (current_ >= 0) UndoStep();
}

void TUndoList::RedoAll() {
  while (current_ + 1 < GetUndoStepCount()) RedoStep();
}

void TUndoList::DiscardRedoSteps() {
  // Changing runs only when there really is a redo branch to drop.
  if (current_ + 1 < GetUndoStepCount()) Changing();
  if (current_ + 1 < GetUndoStepCount()) steps_.erase(steps_.begin() + (current_ + 1), steps_.end());
}

void TUndoList::DeleteLastUndoStep() {
  Changing();
  if (!steps_.empty()) steps_.pop_back();
  // The last step becomes current, even if it had been undone.
  current_ = GetUndoStepCount() - 1;
}

void TUndoList::RemoveLayerUndoSteps(const TLayerItem& layer) {
  Changing();
  KeepLastPush();
  DiscardRedoSteps();
  // First the layer's top-level steps are removed, then its nested steps inside the steps that
  // remain.
  std::erase_if(steps_, [&](const std::unique_ptr<TUndoLayerItem>& s) { return s->Layer == &layer; });
  for (auto& s : steps_) s->SubSteps.RemoveLayerUndoSteps(layer);
  current_ = GetUndoStepCount() - 1;
}

bool TUndoList::RefersToLayer(const TLayerItem& layer) const {
  for (const auto& s : steps_)
    if (s->Layer == &layer || s->SubSteps.RefersToLayer(layer)) return true;
  return false;
}

void SaveLayersForUndo(TUndoList& history, TLayerList& layers) {
  TUndoLayerItem* step = history.GetCurrentUndoStep();
  if (!step) return;
  // The loop starts at 1, so layer 0 is skipped; only bitmap layers get a nested step, named like
  // the parent step.
  for (int i = 1; i < layers.GetCount(); ++i) {
    TLayerItem& l = layers[i];
    if (l.LayerType == ltBitmap) step->SubSteps.AddUndoLayerStep(l, uwImageAndMask, step->Name);
  }
}

}  // namespace qm
