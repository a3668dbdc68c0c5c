/*
 * Places and sizes one of three things on the active image, picked by the request's mode: the
 * selection (0), the active layer (1) or a new white layer (2). FormShow loads a rectangle from
 * the document into the position and size fields and sets which shape items the combo offers. The
 * Typed callback keeps the other side in proportion, and MadeSize rebuilds a size whose shape is
 * kept. Apply checks the fields and the size, takes the target rectangle from the typed position
 * or the anchor grid, and hands it to PlaceSelection, PlaceLayer or AddBlankLayer. Combo rows past
 * the separator are one higher than item numbers.
 */
#include "dialogs/geometry/SelParamsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/SpinEdit.h"
#include "dialogs/command/CommandControls.h"
#include "document/LayerOps.h"
#include "document/LayeredImage.h"
#include "document/SelectionHost.h"
#include "platform/texts/TextUtils.h"
#include "shell/services/LayerChange.h"
#include "shell/services/CommandTable.h"
#include "views/SelectionControl.h"

namespace qm {
namespace {

// The shape kind for each combo item, not counting the separator. Items 4 to 7 carry kinds 5 to 8,
// that is the item number plus one.
constexpr int kShapeKinds[kGeometryShapeItems] = {ssRect, ssEllipse, ssRoundRect, ssLosange, 5, 6, 7, 8, ssPolygon,
                                                  ssMultiPoints};
// Item numbers of the polygon and bitmap shapes; the separator sits just before the bitmap.
constexpr int kPolygonItem = 8, kBitmapItem = 9;
// The position fields' reach: as far as a layer of the largest side is placed (a long
// layer centred on a small picture starts half its width to the left), and x + w stays
// an int.
constexpr int kPositionLimit = kUnboundedReach;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An empty string when no command row has that name.
std::string RowCaptionOf(const char* name) {
  const TCommandRow* row = FindCommandRow(name);
  return row ? CleanMenuCaption(CommandCaption(*row)) : std::string();
}

}  // namespace

// The separator at row 9 pushes the bitmap item to row 10: item 9 gives index 10 and index 10
// gives item 9, while lower numbers pass through unchanged.
int IndexOfItem(int item) { return item >= kBitmapItem ? item + 1 : item; }
int ItemOfIndex(int index) { return index > kBitmapItem ? index - 1 : index; }

// Items out of range fall back to the rectangle's kind.
int ShapeKindOfItem(int item) { return item >= 0 && item < kGeometryShapeItems ? kShapeKinds[item] : ssRect; }

// The table read backwards: kind 6 gives item 5. Polygon and bitmap fall back to item 0 when not
// offered, and an unknown kind gives -1 so the caller keeps the current item.
int ItemOfShapeKind(int kind, bool polygonOffered, bool bitmapOffered) {
  switch (kind) {
    case ssRect: return 0;
    case ssEllipse: return 1;
    case ssRoundRect: return 2;
    case ssLosange: return 3;
    case 5: case 6: case 7: case 8: return kind - 1;
    case ssPolygon: return polygonOffered ? kPolygonItem : 0;
    case ssMultiPoints: return bitmapOffered ? kBitmapItem : 0;
    default: return -1;
  }
}

TSelParamsForm::TSelParamsForm() : TCommandDialog(kTraits) {
  auto* position = new QGroupBox(CaptionText(TextId::GetTrLblPosition, TextId::TrFixPosition), this);
  auto* pos = new QGridLayout(position);
  RBPos1 = new QRadioButton(CaptionText(TextId::GetTrLblManual, TextId::TrFixPosManual), position);
  RBPos1->setObjectName(QStringLiteral("RBPos1"));
  RBPos2 = new QRadioButton(CaptionText(TextId::GetTrLblAuto, TextId::TrFixFilterAuto), position);
  RBPos2->setObjectName(QStringLiteral("RBPos2"));
  auto* group = new QButtonGroup(position);
  group->addButton(RBPos1);
  group->addButton(RBPos2);
  lblX_ = new QLabel(Q(Tr(TextId::TrFixLblX)), position);
  lblY_ = new QLabel(Q(Tr(TextId::TrFixLblY)), position);
  lblX_->setObjectName(QStringLiteral("LblX"));
  lblY_->setObjectName(QStringLiteral("LblY"));
  // Both position fields take the same range, negative and positive.
  for (TSpinEdit2** e : {&EdiX, &EdiY}) {
    *e = new TSpinEdit2(position);
    (*e)->SetMinValue(-kPositionLimit);
    (*e)->SetMaxValue(kPositionLimit);
  }
  EdiX->setObjectName(QStringLiteral("EdiX"));
  EdiY->setObjectName(QStringLiteral("EdiY"));
  LabelField(lblX_, EdiX);
  LabelField(lblY_, EdiY);
  ToolBar = new TAnchorGrid(position);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->SetAnchor(alCenter);
  pos->addWidget(RBPos1, 0, 0, 1, 2);
  pos->addWidget(lblX_, 1, 0);
  pos->addWidget(EdiX, 1, 1);
  pos->addWidget(lblY_, 2, 0);
  pos->addWidget(EdiY, 2, 1);
  pos->addWidget(RBPos2, 0, 2);
  pos->addWidget(ToolBar, 1, 2, 2, 1, Qt::AlignCenter);
  Body().addWidget(position);

  Size = new TSizeFields(*this, true, QString());
  // Only the new-size fields are used: the old-size group is hidden, and the unit list's second
  // entry is renamed to a percent of the image.
  Size->OldGroup->hide();
  Size->CmbUnit->setItemText(1, Q(Tr(TextId::TrFixPctImage)));
  sizeGroup_ = new QGroupBox(CaptionText(TextId::GetTrLblNewSize, TextId::TrFixNewSize), this);
  sizeGroup_->setObjectName(QStringLiteral("GBTaille"));
  auto* size = new QVBoxLayout(sizeGroup_);
  size->addWidget(Size->NewFields);
  CBProportions = new QCheckBox(CaptionText(TextId::GetTrLblAspectRation, TextId::TrFixKeepRatio), sizeGroup_);
  CBProportions->setObjectName(QStringLiteral("CBProportions"));
  size->addWidget(CBProportions);
  Body().addWidget(sizeGroup_);

  GBForme = new QGroupBox(CaptionText(TextId::GetTrLblShape, TextId::TrFixShape), this);
  GBForme->setObjectName(QStringLiteral("GBForme"));
  auto* shape = new QHBoxLayout(GBForme);
  EdiForme = new QComboBox(GBForme);
  EdiForme->setObjectName(QStringLiteral("EdiForme"));
  EdiForme->addItems(Q(Tr(TextId::TrFixShapeNames)).split(QLatin1Char('|')));
  // "Bitmap" stands apart, after a separator, both shown only over a free outline
  EdiForme->insertSeparator(kBitmapItem);
  CBInverser = new QCheckBox(CaptionText(TextId::GetTrMnuSelInvert, TextId::TrFixInvert), GBForme);
  CBInverser->setObjectName(QStringLiteral("CBInverser"));
  shape->addWidget(EdiForme, 1);
  shape->addWidget(CBInverser);
  Body().addWidget(GBForme);

  connect(RBPos1, &QRadioButton::toggled, this, [this] { PositionChanged(); });
  // Size takes its reported size from MadeSize, so the proportion rules below decide it.
  Size->MadeOf = [this] { return MadeSize(); };
  Size->Typed = [this](bool width) {
    // typed_ marks that the user changed a size; until then, Apply uses the loaded size exactly.
    typed_ = true;
    typedWidth_ = width;
    // Without the ratio kept, or with no ratio loaded, the other side is left as it is.
    if (!CBProportions->isChecked() || aspect_ <= 0) return;
    // (a long layer's other side may come out past what an int holds: the field's
    // range brings it back)
    auto side = [](double v) { return int(std::min(std::round(v), double(std::numeric_limits<int>::max()))); };
    // For example, aspect 2.0 (a 200x100 rectangle) with the width typed as 300 sets the height to
    // 150.
    if (width) Size->SetHeightPixels(side(Size->Width() / aspect_));
    else Size->SetWidthPixels(side(Size->Height() * aspect_));
  };
  // Automatic placement by default; FormShow picks manual whenever a selection is shown.
  RBPos2->setChecked(true);
  PositionChanged();
}

void TSelParamsForm::PositionChanged() {
  // Manual placement uses the X and Y fields and automatic placement uses the anchor grid; only
  // the one in use is enabled.
  const bool manual = RBPos1->isChecked();
  ToolBar->setEnabled(!manual);
  EdiX->setEnabled(manual);
  EdiY->setEnabled(manual);
}

void TSelParamsForm::Load(const TRect& r) {
  EdiX->SetValue(r.Left);
  EdiY->SetValue(r.Top);
  // Sides are held to at least 1, so aspect_ never divides by zero; an empty rectangle loads as
  // 1x1.
  loadedWidth_ = std::max(1, r.Width());
  loadedHeight_ = std::max(1, r.Height());
  aspect_ = double(loadedWidth_) / loadedHeight_;
  Size->SetPixels(loadedWidth_, loadedHeight_);
  // Each load resets typed_, so untouched fields give back the loaded size.
  typed_ = false;
}

bool TSelParamsForm::FormShow() {
  TNewImgForm* document = Host().GetActiveImgForm();
  TLayeredImage* image = Host().LayerHost().ActiveImage();
  if (!document || !image || image->GetLayerCount() == 0) return false;
  // A mode outside 0 to 2 is clamped, so -1 becomes 0.
  mode_ = std::clamp(Request().Mode, 0, 2);
  // The new-layer mode takes the new-layer command's caption, and the others take the selection
  // parameters' caption.
  setWindowTitle(Q(RowCaptionOf(mode_ == 2 ? "MenuCalqueNouveau" : "MenuSelParams")));
  TSelectionOverlay* sel = Host().LayerHost().ActiveSelection();
  const bool selected = sel && sel->Visible;
  (selected ? RBPos1 : RBPos2)->setChecked(true);
  PositionChanged();
  const TBitmap& bg = image->Layers[0].Image;
  baseWidth_ = std::max(1, bg.Width());
  baseHeight_ = std::max(1, bg.Height());
  // The background's size is what the percent unit and automatic placement are measured against.
  Size->StartFrom(Host().DialogPreferences().ImageUnit, baseWidth_, baseHeight_, image->ResolutionX);
  GBForme->setVisible(mode_ == 0);
  // The size group is disabled only when the layer mode finds a text layer active.
  sizeGroup_->setEnabled(mode_ != 1 || !IsTextLayerActive(image));
  TRect r{};
  if (mode_ == 0) {
    CBProportions->setChecked(selected);
    // Without a shown selection, mode 0 starts from ShrinkSelectionByTenth's rectangle.
    r = selected ? sel->SelRect : Host().ShrinkSelectionByTenth();
    CBInverser->setChecked(sel && sel->Inverted);
    const bool hasPoints = sel && sel->Shape.GetPointCount() > 0;
    // Polygon is offered for any selection with points that is not a bitmap outline; bitmap is
    // offered only for a shown bitmap outline.
    const bool polygon = hasPoints && sel->ShapeKind != ssMultiPoints;
    const bool bitmap = selected && sel->ShapeKind == ssMultiPoints;
    auto* model = static_cast<QStandardItemModel*>(EdiForme->model());
    model->item(IndexOfItem(kPolygonItem))->setEnabled(polygon);
    model->item(IndexOfItem(kBitmapItem))->setEnabled(bitmap);
    auto* list = static_cast<QListView*>(EdiForme->view());
    // The separator row and the bitmap row are hidden or shown together.
    list->setRowHidden(IndexOfItem(kBitmapItem) - 1, !bitmap);
    list->setRowHidden(IndexOfItem(kBitmapItem), !bitmap);
    if (sel) {
      const int item = ItemOfShapeKind(sel->ShapeKind, polygon, bitmap);
      if (item >= 0) EdiForme->setCurrentIndex(IndexOfItem(item));
    }
    // an item no longer offered gives way to the rectangle
    if (!model->item(EdiForme->currentIndex())->isEnabled()) EdiForme->setCurrentIndex(0);
    // shapeItem_ keeps the item shown at the start, so Apply replaces the shape only when another
    // item is picked.
    shapeItem_ = ItemOfIndex(EdiForme->currentIndex());
  } else if (mode_ == 1) {
    CBProportions->setChecked(true);
    // The layer mode keeps the ratio and starts from the active layer's bounds.
    r = image->GetActiveLayerBounds();
  } else {
    CBProportions->setChecked(false);
    // A new layer starts from the shown selection's rectangle, or else from the whole background.
    r = selected ? sel->SelRect : TRect{0, 0, bg.Width(), bg.Height()};
  }
  Load(r);
  return true;
}

TImageSize TSelParamsForm::MadeSize() const {
  const int w = Size->Width(), h = Size->Height();
  // Without the ratio kept, or before any typing, both sides are only clamped.
  if (!CBProportions->isChecked() || !typed_ || aspect_ <= 0) return ClampImageSize(w, h, false);
  // With the proportions kept, a size past the largest side comes back whole, its shape
  // kept: the side that follows the one typed is taken as it would be, before its
  // field's range held it back.
  double typed = typedWidth_ ? w : h;
  // If the follower would pass the largest side, both are scaled down together: a typed width
  // twice the largest side halves both, so a 2:1 ratio still holds.
  double other = typedWidth_ ? w / aspect_ : h * aspect_;
  const double larger = std::max(typed, other);
  if (larger > kMaxImageSide) {
    typed *= kMaxImageSide / larger;
    other *= kMaxImageSide / larger;
  } else {
    other = typedWidth_ ? h : w;  // the field as it shows
  }
  const int a = ClampImageSide(int(std::lround(typed))), b = ClampImageSide(int(std::lround(other)));
  // The typed side goes back to its own place, width first when the width was typed.
  return typedWidth_ ? TImageSize{a, b} : TImageSize{b, a};
}

TRect TSelParamsForm::Target(int w, int h) const {
  // Automatic: the anchor places w x h within the background's size.
  if (RBPos2->isChecked()) return AnchorPlacement(w, h, baseWidth_, baseHeight_, ToolBar->Anchor());
  // Manual: the fields give the top-left corner.
  return Bounds(EdiX->Value(), EdiY->Value(), w, h);
}

bool TSelParamsForm::Apply() {
  if (RefuseEmptyFields({EdiX, EdiY, Size->EdiL, Size->EdiH})) return false;
  // Untouched, the fields stand for the size loaded: a unit's rounding changes nothing.
  const TImageSize made = Size->MadeSize();
  const int w = typed_ ? made.Width : loadedWidth_;
  const int h = typed_ ? made.Height : loadedHeight_;
  // A layer, or a free outline's mask, of that size: refused before anything moves or
  // is made, the dialog staying open.
  if ((mode_ != 0 || ItemOfIndex(EdiForme->currentIndex()) == kBitmapItem) && RefuseSize(w, h)) return false;
  const TRect t = Target(w, h);
  // Only the layer mode reports its result back, so only a failed layer change keeps the dialog
  // open.
  if (mode_ == 0) PlaceSelection(t, w, h);
  else if (mode_ == 1) return PlaceLayer(t, w, h);
  else AddBlankLayer(t, w, h);
  return true;
}

void TSelParamsForm::PlaceSelection(const TRect& t, int w, int h) {
  TNewImgForm* document = Host().GetActiveImgForm();
  if (!document) return;
  TSelectionControl& sel = document->Selection();
  const bool shown = sel.Visible;
  // Hidden while the rectangle and the shape change, and shown again at the end if it was visible
  // before.
  sel.Hide();
  TRect r = t;
  sel.SetSelectionRect(r);
  const int item = ItemOfIndex(EdiForme->currentIndex());
  if (item == kBitmapItem) {
    // A bitmap outline's points are scaled into w x h; the rectangle comes back adjusted and is
    // applied only when it is not empty.
    sel.Shape.ScaleToSize(w, h, r);
    if (!r.IsEmpty()) sel.SetSelectionRect(r);
  }
  // Inversion is switched only when the box differs from the selection's current state.
  if (CBInverser->isChecked() != sel.Inverted) sel.SetOutlineInset(CBInverser->isChecked());
  // The shape is replaced only for a newly picked item below the bitmap item, so an unchanged
  // polygon keeps its points.
  if (item != shapeItem_ && item < kBitmapItem) sel.SetShape(TMyShape(ShapeKindOfItem(item)));
  if (shown) {
    sel.Show();
    document->Host().ShowSelectionRectStatus(*document, sel.SelRect);
  } else {
    // a selection the dialog made is shown as the selection tool shows one: its menu
    // entries ("Masquer la sélection") follow
    Host().ResetSelectionMode();
  }
}

bool TSelParamsForm::PlaceLayer(const TRect& t, int w, int h) {
  TNewImgForm* document = Host().GetActiveImgForm();
  TLayeredImage* image = Host().LayerHost().ActiveImage();
  TLayerItem* layer = image ? image->GetActiveLayer() : nullptr;
  if (!document || !layer) return true;
  // A new size goes through a whole-layer change step; a move alone only pushes a move undo.
  if (w != loadedWidth_ || h != loadedHeight_) {
    TLayerChangeOptions options;
    options.Kind = ukWholeLayer;
    options.Caption = RowCaptionOf("MenuSelParams");
    options.Restrict = false;
    // Scale factors are taken against the loaded size: 200 loaded and 300 typed give 1.5.
    const double sx = double(w) / loadedWidth_, sy = double(h) / loadedHeight_;
    // Scaled first, then placed: a failure leaves the layer where and as it was, and
    // drops the step (the change's barrier tells it).
    if (!RunLayerChange(Host(), options, [t, sx, sy](TLayerRun& run) {
          run.Item->ScaleBy(sx, sy);
          run.Item->Left = t.Left;
          run.Item->Top = t.Top;
        }))
      return false;
  } else {
    TBusyScope busy(Host());
    // The old position is pushed before the move, so undo puts the layer back.
    document->Host().PushLayerMoveUndo(*document, TPoint{layer->Left, layer->Top});
    layer->Left = t.Left;
    layer->Top = t.Top;
    image->InvalidateImage();
    Host().RepaintActiveImage();
  }
  Host().RefreshLayerNavigator();
  // the rectangle the user set, whatever the tool
  Host().ShowLayerBoundsStatus();
  return true;
}

void TSelParamsForm::AddBlankLayer(const TRect& t, int w, int h) {
  TNewImgForm* document = Host().GetActiveImgForm();
  if (!document) return;
  // A white 24-bit bitmap of the target size.
  const TBitmap blank(w, h, pf24bit, clWhite);
  TLayerHost& layers = Host().LayerHost();
  // A negative index means no layer was added, so nothing is marked or refreshed.
  if (AddLayerFromBitmap(layers, MakeNewLayerName(layers), blank, nullptr, TPoint{t.Left, t.Top}) < 0) return;
  // The document is marked as changed outside its undo history.
  document->NoteChangedOutsideHistory();
  Host().RefreshLayerNavigator();
  Host().UpdateCommandStates();
  SelectToolOnceHidden(13);
}

}  // namespace qm
