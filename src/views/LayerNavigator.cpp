/*
 * Paints and drives the layer strip: row r shows layer Count()-1-r, so the top layer is row 0 and
 * the background is the last row. Two caches keep painting cheap. The thumbnail geometry is kept
 * per contents width and background size, and the thumbnails are kept per layer Id together with a
 * fingerprint of what they were made from. Both are refreshed lazily in paintEvent, which first
 * follows any change in layer count, geometry or active layer and scrolls once to the active row.
 * A press selects a layer. Moving past a small threshold turns the press into a drag, with an
 * application-wide Esc filter and a timer that scrolls the rows; the release moves the layer.
 */
#include "views/LayerNavigator.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "document/Layers.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/UiTexts.h"
#include "controls/PrevNextButton.h"

// Resources compiled into a static library are registered by hand: nothing else refers
// to their object file, so the linker would leave it out.
static void InitNavigatorResources() { Q_INIT_RESOURCE(NavigatorGlyphs); }

namespace qm {

namespace {

// The glyphs of the strip, our own drawings, loaded once for the process.
struct TGlyphs {
  QImage Lock, Hide, Text, Params;
};

const TGlyphs& Glyphs() {
  // Initialised once, on first use; the resource is registered before the images are loaded so
  // that their ":/navigator" paths resolve.
  static const TGlyphs glyphs = [] {
    InitNavigatorResources();
    return TGlyphs{QImage(QStringLiteral(":/navigator/LOCK")), QImage(QStringLiteral(":/navigator/HIDE")),
                   QImage(QStringLiteral(":/navigator/TEXT")), QImage(QStringLiteral(":/navigator/PARAMS"))};
  }();
  return glyphs;
}

// Light on the top and left edges, dark on the bottom and right, giving the thumbnail a raised
// look.
constexpr TColor kFrameLight = 0xCCCCCC, kFrameDark = 0x555555;
// How far the pointer must move, in x or in y, before a press becomes a drag.
constexpr int kDragThreshold = 4;
// A drag scrolls the rows while the pointer stays this close to their top or bottom
// edge (or over the scroll buttons), one row per tick.
constexpr int kAutoScrollBand = 10;
// One row per tick, so a held drag scrolls about 6.7 rows a second (1000 / 150).
constexpr int kAutoScrollMs = 150;
// The colour swatch of a colour layer sits in the thumbnail's top-left corner, 2 pixels in from
// its edges.
constexpr int kSwatchWidth = 23, kSwatchHeight = 18, kSwatchInset = 2;
// The kind glyph is at most 32 pixels and shrinks to the thumbnail's smaller side.
constexpr int kKindGlyphSize = 32;

QColor ToQColor(TColor c) { return QColor(ColorToQRgb(c)); }

}  // namespace

TLayerNavigator::TLayerNavigator(TLayeredImage& image, QWidget* parent)
    : QFrame(parent), image_(image), btnUp_(new TPrevNextButton(this)), btnDown_(new TPrevNextButton(this)) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFont(QFont(QStringLiteral("Arial"), 8));
  resize(80, 80);
  btnUp_->setObjectName(QStringLiteral("BtnUp"));
  btnDown_->setObjectName(QStringLiteral("BtnDown"));
  btnUp_->setToolTip(QString::fromStdString(Tr(TextId::GetTrHntLayersAbove)));
  btnDown_->setToolTip(QString::fromStdString(Tr(TextId::GetTrHntLayersBelow)));
  btnUp_->SetStyle(stUp);
  btnDown_->SetStyle(stDown);
  btnUp_->OnClick = [this] { ScrollRows(-1); };
  btnDown_->OnClick = [this] { ScrollRows(1); };
  btnUp_->hide();
  btnDown_->hide();
  autoScroll_.setInterval(kAutoScrollMs);
  connect(&autoScroll_, &QTimer::timeout, this, [this] { AutoScrollTick(); });
  // The image may outlive the strip; the handler then only passes the selection on to the handler
  // that was there first.
  QPointer<TLayerNavigator> self(this);
  // The earlier handler is moved into the new one and called first, so every subscriber keeps
  // being told; each strip made on this image adds one more wrapper.
  auto previous = std::move(image_.OnLayerSelect);
  image_.OnLayerSelect = [self, previous](TLayeredImage& sender, TLayerItem& layer) {
    if (previous) previous(sender, layer);
    if (self) self->FollowImageSelection();
  };
  // Loads the glyphs here rather than during the first paint.
  Glyphs();
  LayOut();
  InstallLayerNavigatorAccessibility();
}

TLayerNavigator::~TLayerNavigator() {
  // Removes the application-wide filter that mouseMoveEvent installed when the drag began.
  if (dragState_ == TDragState::Dragging) qApp->removeEventFilter(this);
}

// --- Geometry ---------------------------------------------------------------------------

bool TLayerNavigator::CheckGeometry() {
  // With no layers there is no background to size against, so the previous geometry stays.
  if (Count() == 0) return false;
  const TBitmap& bg = image_.Layers[0].Image;
  const int cw = contentsRect().width();
  if (cw == geometryClientWidth_ && bg.Width() == geometryBackgroundWidth_ &&
      bg.Height() == geometryBackgroundHeight_)
    return false;
  geometryClientWidth_ = cw;
  geometryBackgroundWidth_ = bg.Width();
  geometryBackgroundHeight_ = bg.Height();
  const TThumbGeometry g = ComputeThumbGeometry(cw, bg.Width(), bg.Height(), Spacing, Margin);
  // The key changed but the sizes did not (for example a width change too small to alter the
  // thumbnail), so the existing thumbnails stay valid.
  if (g == geometry_ && !thumbs_.empty()) return false;
  geometry_ = g;
  // Clearing the cache makes EnsureThumbnails render every layer again.
  thumbs_.clear();
  showActivePending_ = true;  // the rows' height follows the width and the background
  return true;
}

const TThumbGeometry& TLayerNavigator::Geometry() {
  CheckGeometry();
  return geometry_;
}

int TLayerNavigator::RowHeight() {
  // For example, a ListHeight of 40 gives 40 + 4 + 6 + 2 = 52 pixels per row.
  return Geometry().ListHeight + Margin + 2 * Spacing + 2;
}

int TLayerNavigator::VisibleRows() {
  const int rh = RowHeight(), ch = contentsRect().height();
  // 64-bit so that the product cannot overflow. For example, 5 rows of 52 pixels in 250 pixels do
  // not fit, leaving (250 - 13) / 52 = 4 visible rows; the max keeps at least one row.
  const bool fits = int64_t(Count()) * rh <= ch;
  return std::max(1, (ch - (fits ? 0 : ButtonHeight)) / rh);
}

QRect TLayerNavigator::RowRect(int row) {
  const QRect cr = contentsRect();
  const int rh = RowHeight();
  // Rows scrolled above firstRow_ get negative offsets and fall outside the contents.
  return QRect(cr.left(), cr.top() + (row - firstRow_) * rh, cr.width(), rh);
}

QRect TLayerNavigator::CellRect(int row) {
  const TThumbGeometry& g = Geometry();
  const QRect r = RowRect(row);
  // The cell starts Spacing + Margin / 2 + 1 = 6 pixels in from the row's top-left corner.
  return QRect(r.left() + Spacing + Margin / 2 + 1, r.top() + Spacing + Margin / 2 + 1, g.ListWidth, g.ListHeight);
}

QRect TLayerNavigator::ThumbnailRect(int row) {
  const TThumbGeometry& g = Geometry();
  const QRect cell = CellRect(row);
  return QRect(cell.left() + (g.ListWidth - g.ThumbWidth) / 2, cell.top() + (g.ListHeight - g.ThumbHeight) / 2,
               g.ThumbWidth, g.ThumbHeight);
}

QRect TLayerNavigator::HiddenGlyphRect(int row) {
  const QRect cell = CellRect(row);
  return QRect(cell.left() + 1, cell.bottom() - GlyphSize, GlyphSize, GlyphSize);
}

QRect TLayerNavigator::LockedGlyphRect(int row) {
  const QRect cell = CellRect(row);
  return QRect(cell.right() - GlyphSize, cell.bottom() - GlyphSize, GlyphSize, GlyphSize);
}

int TLayerNavigator::LayerAtPoint(int x, int y) {
  QRect rows = contentsRect();
  if (btnUp_->isVisible()) rows.setBottom(rows.bottom() - ButtonHeight);
  if (!rows.contains(x, y)) return -1;
  // Converts a visible row to a layer index. With 5 layers and firstRow_ 0, a point in the first
  // row gives row 0, which is layer 4, the top layer.
  const int row = firstRow_ + (y - rows.top()) / RowHeight();
  return row < Count() ? Count() - 1 - row : -1;
}

void TLayerNavigator::LayOut() {
  const int n = Count(), rh = RowHeight();
  const QRect cr = contentsRect();
  const bool fits = int64_t(n) * rh <= cr.height();
  const int visible = VisibleRows();
  // When the rows do not fit, the first row is clamped so that the last page is full. For example,
  // 6 layers with 4 visible allow firstRow_ 0 to 2.
  firstRow_ = fits ? 0 : std::clamp(firstRow_, 0, std::max(0, n - visible));
  btnUp_->setVisible(!fits);
  btnDown_->setVisible(!fits);
  if (!fits) {
    // The two buttons share the bottom strip; with an odd width the down button gets the extra
    // pixel.
    const int half = cr.width() / 2, top = cr.bottom() + 1 - ButtonHeight;
    btnUp_->setGeometry(cr.left(), top, half, ButtonHeight);
    btnDown_->setGeometry(cr.left() + half, top, cr.width() - half, ButtonHeight);
    btnUp_->setEnabled(firstRow_ >= 1);
    btnDown_->setEnabled(firstRow_ + visible < n);
  }
  // paintEvent compares against this count to notice stack changes nobody reported.
  laidOutCount_ = n;
}

QSize TLayerNavigator::sizeHint() const { return QSize(80, 80); }

QSize TLayerNavigator::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  // Uses the same formula as RowHeight, but reads the last computed geometry_, because a const
  // method cannot call CheckGeometry. The width is the frame plus 2*3 + 4 + 2 + 7 = 19 pixels.
  const int row = geometry_.ListHeight + Margin + 2 * Spacing + 2;
  return QSize(frame + 2 * Spacing + Margin + 2 + 7, frame + row + ButtonHeight);
}

void TLayerNavigator::SetHighlightColor(TColor c) {
  if (c == highlightColor_) return;
  highlightColor_ = c;
  // Only the active row is painted in the highlight colour, so only that row is repainted.
  UpdateRowOfLayer(activeRow_);
}

// --- Thumbnails ----------------------------------------------------------------------------

TLayerNavigator::TThumbSource TLayerNavigator::SourceOf(const TLayerItem& layer) {
  // The bitmaps are compared by the address of their bits. Replacing or reallocating a bitmap
  // counts as a change, but pixels edited in place keep the same address, which is why
  // UpdateLayerThumbnail exists.
  TThumbSource s;
  s.ImageBits = layer.Image.Bits();
  s.MaskBits = layer.Mask.Bits();
  s.ImageWidth = layer.Image.Width();
  s.ImageHeight = layer.Image.Height();
  s.MaskWidth = layer.Mask.Width();
  s.MaskHeight = layer.Mask.Height();
  s.Left = layer.Left;
  s.Top = layer.Top;
  s.Opacity = layer.Opacity;
  s.LayerType = layer.LayerType;
  s.Transparent = layer.Image.Transparent;
  s.TransparentColor = layer.Image.TransparentColor;
  return s;
}

void TLayerNavigator::EnsureThumbnails() {
  // A rebuild deferred by InvalidateLayerNavigator(false) happens here, at the next paint.
  if (rebuildPending_) {
    thumbs_.clear();
    rebuildPending_ = false;
  }
  // CheckGeometry may itself empty the cache when the sizes changed.
  CheckGeometry();
  const int n = Count();
  std::unordered_set<int32_t> present;
  std::vector<int> todo;
  for (int i = 0; i < n; ++i) {
    const TLayerItem& layer = image_.Layers[i];
    present.insert(layer.Id());
    const auto it = thumbs_.find(layer.Id());
    // A thumbnail is redone when it is missing, marked stale, or made from different bits, sizes,
    // position, opacity or kind.
    if (it == thumbs_.end() || it->second.Stale || !(it->second.Source == SourceOf(layer))) todo.push_back(i);
  }
  // Drops thumbnails whose layer Id is no longer in the stack.
  std::erase_if(thumbs_, [&](const auto& entry) { return !present.count(entry.first); });
  if (todo.empty()) return;
  std::vector<TBitmap> pictures;
  RenderLayerThumbnails(image_.Layers, geometry_, todo, pictures);
  for (size_t k = 0; k < todo.size(); ++k) {
    const TLayerItem& layer = image_.Layers[todo[k]];
    // operator[] creates the entry for a layer seen for the first time.
    TThumb& t = thumbs_[layer.Id()];
    t.Picture = std::move(pictures[k]);
    t.Source = SourceOf(layer);
    t.Stale = false;
  }
}

void TLayerNavigator::UpdateLayerThumbnail(int index) {
  if (index < 0 || index >= Count()) return;
  const auto it = thumbs_.find(image_.Layers[index].Id());
  // Only marks the thumbnail; the rendering happens in EnsureThumbnails at the next paint. A layer
  // with no entry yet is rendered anyway.
  if (it != thumbs_.end()) it->second.Stale = true;
  UpdateRowOfLayer(index);
}

void TLayerNavigator::RebuildThumbnails() {
  thumbs_.clear();
  rebuildPending_ = false;
  EnsureThumbnails();
  update();
}

void TLayerNavigator::InvalidateLayerNavigator(bool rebuildNow) {
  // The count and active row are brought up to date before the thumbnails are rebuilt against
  // them.
  SyncLayerNavigatorCount();
  if (rebuildNow) {
    RebuildThumbnails();
  } else {
    rebuildPending_ = true;
    update();
  }
}

// --- Rows and scrolling --------------------------------------------------------------------

void TLayerNavigator::UpdateRowOfLayer(int index) {
  if (index >= 0 && index < Count()) update(RowRect(RowOfLayer(index)));
}

void TLayerNavigator::SetActiveRow(int index) {
  // Going through SetActiveRow sets showActivePending_, so the next paint scrolls to the newly
  // active row.
  if (index == activeRow_) return;
  UpdateRowOfLayer(activeRow_);
  activeRow_ = index;
  showActivePending_ = true;
  UpdateRowOfLayer(activeRow_);
}

void TLayerNavigator::SyncLayerNavigatorCount() {
  if (Count() != laidOutCount_) update();  // every row moves when the count changes
  LayOut();
  SetActiveRow(image_.ActiveIndex());
}

void TLayerNavigator::ShowActiveLayerRow() {
  LayOut();
  if (activeRow_ < 0 || activeRow_ >= Count()) return;
  // A row in view stays where the user scrolled it (a command on the active layer
  // shows it again); one out of view comes in at the bottom.
  const int row = RowOfLayer(activeRow_);
  // For example, with 10 layers, 4 visible rows and firstRow_ 0, row 7 scrolls by max(0, 7 - 4 +
  // 1) - 0 = 4, making it the last visible row.
  if (row >= firstRow_ && row < firstRow_ + VisibleRows()) return;
  ScrollRows(std::max(0, row - VisibleRows() + 1) - firstRow_);
}

bool TLayerNavigator::KeepActiveRowInView() {
  LayOut();
  if (activeRow_ < 0 || activeRow_ >= Count()) return false;
  const int row = RowOfLayer(activeRow_), visible = VisibleRows();
  int first = firstRow_;
  // Scrolls the fewest rows needed: a row above the view becomes the first row, and a row below it
  // becomes the last.
  if (row < first) first = row;
  else if (row >= first + visible) first = row - visible + 1;
  if (first == firstRow_) return false;
  firstRow_ = first;
  // Lays out again so the buttons' enabled states match the new first row.
  LayOut();
  return true;
}

void TLayerNavigator::FollowImageSelection() {
  SyncLayerNavigatorCount();
  ShowActiveLayerRow();
}

void TLayerNavigator::ScrollRows(int delta) {
  LayOut();
  // The new first row is clamped to 0 through Count() - VisibleRows(). For example, with 6 layers,
  // 4 visible and firstRow_ 1, a delta of +5 stops at 2.
  const int first = std::clamp(firstRow_ + delta, 0, std::max(0, Count() - VisibleRows()));
  if (first == firstRow_) return;
  // Scrolling toward the top (a negative delta) gives a positive dy, so the pixels move down.
  const int dy = (firstRow_ - first) * RowHeight();
  firstRow_ = first;
  LayOut();
  QRect rows = contentsRect();
  if (btnUp_->isVisible()) rows.setBottom(rows.bottom() - ButtonHeight);
  if (dragState_ == TDragState::Dragging) {
    update(rows);  // the bar follows the pointer, not the pixels
  } else {
    // Moves the existing pixels and repaints only the strip uncovered by the move.
    scroll(0, dy, rows);
  }
}

void TLayerNavigator::MoveLayerRow(int from, int to) {
  const int n = Count();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  // activeRow_ is set directly, not through SetActiveRow, so the next paint does not scroll to the
  // moved row.
  image_.Layers.Move(from, to);
  image_.SetActiveLayerIndex(to);
  activeRow_ = to;
  // Every layer between from and to shifts by one row, and the union of the two rows' rectangles
  // covers all of them.
  const QRect a = RowRect(RowOfLayer(from)), b = RowRect(RowOfLayer(to));
  update(a.united(b));
  emit LayerMoved(from, to);
}

// --- Painting ---------------------------------------------------------------------------------

void TLayerNavigator::paintEvent(QPaintEvent* e) {
  // The stack may have changed under us (merges, undo, a command that did not say):
  // follow it before painting.
  if (Count() != laidOutCount_) {
    LayOut();
    update();
    showActivePending_ = true;
  }
  // New thumbnail sizes change every row, so the whole strip is repainted.
  if (CheckGeometry()) update();
  if (activeRow_ != image_.ActiveIndex()) SetActiveRow(image_.ActiveIndex());
  // The active row is brought into view once, after it changed or the rows moved
  // under it; the rows are the user's to scroll away from it after that.
  if (showActivePending_) {
    showActivePending_ = false;
    if (KeepActiveRowInView()) update();
  }
  EnsureThumbnails();

  QPainter p(this);
  QRect rows = contentsRect();
  if (btnUp_->isVisible()) rows.setBottom(rows.bottom() - ButtonHeight);
  const QRect dirty = e->rect() & rows;
  if (!dirty.isEmpty() && Count() > 0) {
    const int rh = RowHeight();
    // Only the rows that meet the dirty area are painted. For example, with a row height of 52,
    // firstRow_ 2 and the dirty area starting 60 pixels below the top of the rows, painting starts
    // at row 3.
    const int first = std::max(firstRow_, firstRow_ + (dirty.top() - rows.top()) / rh);
    const int last = std::min(Count() - 1, firstRow_ + (dirty.bottom() - rows.top()) / rh);
    p.save();
    // The clip keeps a partly visible last row from painting over the scroll buttons.
    p.setClipRect(rows);
    for (int row = first; row <= last; ++row) PaintRow(p, row);
    if (dragState_ == TDragState::Dragging) {
      const QRect bar = InsertionBarRect();
      // The bar is drawn after the rows so that it lies on top of them.
      if (!bar.isEmpty()) p.fillRect(bar, ToQColor(highlightColor_));
    }
    p.restore();
  }
  drawFrame(&p);
}

void TLayerNavigator::PaintRow(QPainter& p, int row) {
  const int index = RowOfLayer(row);
  const TLayerItem& layer = image_.Layers[index];
  const QRect r = RowRect(row);
  p.save();
  p.setClipRect(r, Qt::IntersectClip);  // a thumbnail wider than its cell stays in its row
  // The highlight is inset by Spacing so that neighbouring active and inactive rows stay apart.
  if (index == activeRow_)
    p.fillRect(r.adjusted(Spacing, Spacing, -Spacing, -Spacing), ToQColor(highlightColor_));

  const QRect t = ThumbnailRect(row);
  const auto it = thumbs_.find(layer.Id());
  if (it != thumbs_.end() && !it->second.Picture.Empty()) {
    p.drawImage(t.topLeft(), BitmapAsQImage(it->second.Picture));
  } else {
    // A flat checker-coloured placeholder is drawn while there is no picture, or when the picture
    // is empty.
    p.fillRect(t, ToQColor(kThumbCheckerColor));
  }
  // a raised one-pixel frame
  const QRect f = t.adjusted(-1, -1, 0, 0);
  p.fillRect(QRect(f.left(), f.top(), f.width(), 1), ToQColor(kFrameLight));
  p.fillRect(QRect(f.left(), f.top(), 1, f.height()), ToQColor(kFrameLight));
  p.fillRect(QRect(f.left(), f.bottom() + 1, f.width() + 1, 1), ToQColor(kFrameDark));
  p.fillRect(QRect(f.right() + 1, f.top(), 1, f.height() + 1), ToQColor(kFrameDark));

  const TGlyphs& glyphs = Glyphs();
  if (layer.LayerType != ltBitmap) {
    // Text layers get the text glyph; every other kind that is not a bitmap gets the settings
    // glyph.
    const QImage& g = layer.LayerType == ltText ? glyphs.Text : glyphs.Params;
    // For example, a 24 x 30 thumbnail gets a 24-pixel glyph, centred.
    const int side = std::min({kKindGlyphSize, t.width(), t.height()});
    p.save();
    p.setClipRect(t, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(t.left() + (t.width() - side) / 2, t.top() + (t.height() - side) / 2, side, side), g);
    if (layer.LayerType == ltColor) {
      const QRect swatch(t.left() + kSwatchInset, t.top() + kSwatchInset, kSwatchWidth, kSwatchHeight);
      p.fillRect(swatch, ToQColor(layer.Color));
      p.setPen(ToQColor(kFrameDark));
      p.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    p.restore();
  }

  // The glyphs only show the flags: hiding and locking are the Calque menu's and the
  // strip's pop-up's, so that a press anywhere on a row selects its layer.
  if (!layer.Visible) p.drawImage(HiddenGlyphRect(row), glyphs.Hide);
  if (layer.Locked) p.drawImage(LockedGlyphRect(row), glyphs.Lock);

  p.restore();
}

// --- Mouse --------------------------------------------------------------------------------------

QRect TLayerNavigator::InsertionBarRect() {
  // There is no bar without a target, when the target is the source itself, or when the target is
  // out of range.
  if (dragTarget_ < 0 || dragTarget_ == dragSource_ || dragTarget_ >= Count()) return QRect();
  const QRect r = RowRect(RowOfLayer(dragTarget_));
  // up the stack the layer lands above the target's row, down the stack below it
  const int y = dragTarget_ > dragSource_ ? r.top() - 1 : r.bottom() - 1;
  return QRect(r.left() + 1, y, r.width() - 2, 3);
}

void TLayerNavigator::SetDragTarget(int target) {
  if (target == dragTarget_) return;
  // The old bar's rectangle is repainted before the target changes, and the new one after.
  update(InsertionBarRect());
  dragTarget_ = target;
  update(InsertionBarRect());
}

void TLayerNavigator::EndDrag() {
  if (dragState_ == TDragState::Dragging) {
    update(InsertionBarRect());
    unsetCursor();
    qApp->removeEventFilter(this);
  }
  autoScroll_.stop();
  autoScrollDirection_ = 0;
  dragState_ = TDragState::None;
  // Everything is reset, so the next press starts from a clean state.
  dragSource_ = dragTarget_ = -1;
  dragInside_ = true;
}

void TLayerNavigator::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int index = LayerAtPoint(pos.x(), pos.y());
  if (index < 0) return;
  const bool left = e->button() == Qt::LeftButton;
  // Any mouse button selects the layer; only the left button can start a drag.
  image_.SetActiveLayerIndex(index);
  SetActiveRow(index);
  emit ActiveChanged(index);
  // Reordering needs two upper layers: with a background and one layer there is
  // nowhere to move it.
  if (left && index >= 1 && index < Count() && Count() > 2) {
    dragState_ = TDragState::Pressed;
    pressPoint_ = pos;
    dragSource_ = dragTarget_ = index;
  }
}

void TLayerNavigator::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (dragState_ == TDragState::None) return;
  if (dragState_ == TDragState::Pressed) {
    // The press stays a press until either axis moves 4 pixels: a move of (3, 3) is ignored, a
    // move of (4, 0) starts the drag.
    if (std::abs(pos.x() - pressPoint_.x()) < kDragThreshold && std::abs(pos.y() - pressPoint_.y()) < kDragThreshold)
      return;
    dragState_ = TDragState::Dragging;
    qApp->installEventFilter(this);  // Esc cancels the drag
  }
  dragPos_ = pos;
  // Outside the strip the cursor shows the drop is forbidden, and a release there moves nothing.
  dragInside_ = contentsRect().contains(pos);
  setCursor(dragInside_ ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
  SetDragTarget(DragTargetAt(pos));
  const QRect cr = contentsRect();
  const int rowsBottom = cr.bottom() - (btnUp_->isVisible() ? ButtonHeight : 0);
  autoScrollDirection_ = 0;
  // The bottom band is measured from the rows' bottom above the buttons, so holding the pointer
  // over the buttons also scrolls down.
  if (dragInside_ && pos.y() < cr.top() + kAutoScrollBand) autoScrollDirection_ = -1;
  if (dragInside_ && pos.y() > rowsBottom - kAutoScrollBand) autoScrollDirection_ = 1;
  if (autoScrollDirection_ == 0) {
    autoScroll_.stop();
  } else if (!autoScroll_.isActive()) {
    // The timer is started only when it is not running, so repeated moves do not keep restarting
    // its interval.
    autoScroll_.start();
  }
}

int TLayerNavigator::DragTargetAt(QPoint pos) {
  const int target = contentsRect().contains(pos) ? LayerAtPoint(pos.x(), pos.y()) : -1;
  // Both -1 (off the rows) and 0 (the background's row) fall back to the source, which draws no
  // bar and moves nothing.
  return target < 1 ? dragSource_ : target;
}

void TLayerNavigator::AutoScrollTick() {
  // With no drag or no direction left, the timer stops itself.
  if (dragState_ != TDragState::Dragging || autoScrollDirection_ == 0) return autoScroll_.stop();
  ScrollRows(autoScrollDirection_);
  // The rows moved under a pointer that stayed still, so the target is looked up again at its last
  // position.
  SetDragTarget(DragTargetAt(dragPos_));
}

void TLayerNavigator::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Read before EndDrag resets them. A press released without a drag, or a drag released outside
  // the strip, moves nothing.
  const bool dragged = dragState_ == TDragState::Dragging && dragInside_;
  const int from = dragSource_, to = dragTarget_;
  EndDrag();
  if (dragged) MoveLayerRow(from, to);
}

void TLayerNavigator::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int index = LayerAtPoint(pos.x(), pos.y());
  if (index < 0) return;
  emit LayerDoubleClicked(index);
}

void TLayerNavigator::wheelEvent(QWheelEvent* e) {
  // Deltas are collected into steps of 120 units, so fine-grained wheels add up. For example,
  // three deltas of 40 make one step. A positive delta scrolls toward the top layer; division
  // truncates toward zero, so -130 gives one step and keeps -10.
  wheelRemainder_ += e->angleDelta().y();
  const int steps = wheelRemainder_ / 120;
  wheelRemainder_ %= 120;
  if (steps != 0) ScrollRows(-steps);
  // The rows may have moved under the pointer, so the drag target is updated.
  if (dragState_ == TDragState::Dragging) SetDragTarget(DragTargetAt(e->position().toPoint()));
  e->accept();
}

bool TLayerNavigator::eventFilter(QObject* watched, QEvent* e) {
  if (dragState_ == TDragState::Dragging && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    EndDrag();
    // Consuming the Esc keeps it from reaching the focused widget.
    return true;
  }
  return QFrame::eventFilter(watched, e);
}

void TLayerNavigator::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  LayOut();
  // A new height can change how many rows are visible, so the active row is kept in view.
  KeepActiveRowInView();
  update();
}

void TLayerNavigator::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
    LayOut();
    update();
  }
}

}  // namespace qm
