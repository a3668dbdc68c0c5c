/*
 * Builds and runs the two clipboard dialogs of the edit menu. RadioGroup makes their numbered
 * choice frames. The assemble dialog reads the clipboard's picture, lays the background colour
 * over its transparent parts, grows the document's canvas and copies the picture beside the old
 * one. The cut-out dialog copies the working rectangle of the active layer and keeps the
 * selection's mask in pristine_; each Preview recomputes mask_ from a clone of it through
 * CutOutMask. FormShow creates image_ and the masks that Preview, DrawPreview and Apply use, and
 * FormHide frees them. Any control change sets changed_, so Apply previews once more before
 * sending the cut out.
 */
#include "dialogs/effects/EditForms.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "dialogs/command/CommandControls.h"
#include "dialogs/imagesize/ImageSizeOps.h"
#include "document/LayerHost.h"
#include "document/qt/Clipboard.h"
#include "document/qt/SelectionMask.h"
#include "document/SelectionHost.h"
#include "pixel/Blend.h"
#include "pixel/Blur.h"
#include "pixel/ColorAdjust.h"
#include "pixel/Composite.h"
#include "pixel/ImgUtils.h"
#include "pixel/Mask.h"
#include "platform/core/Messages.h"
#include "platform/texts/Format.h"
#include "shell/services/CommandChecks.h"
#include "views/CustomImage.h"

namespace qm {
namespace {

// One radio button: its object name and the two texts CaptionText picks between for its caption.
struct TChoice {
  const char* Name;
  TextId Entry, Design;
};

// A titled frame of radio buttons, the first checked, numbered in their order.
QButtonGroup* RadioGroup(QWidget& dialog, QBoxLayout& into, const char* name, TextId entry, TextId design,
                         std::initializer_list<TChoice> items) {
  // The frame owns the column, the group and the buttons, so deleting it deletes them all.
  auto* box = new QGroupBox(CaptionText(entry, design), &dialog);
  box->setObjectName(QLatin1String(name));
  auto* column = new QVBoxLayout(box);
  // Ids run 0, 1, 2… in list order, so checkedId reads directly as the enum of the choices (TSide,
  // TCutEffect). The list must not be empty, since button 0 is checked below.
  auto* group = new QButtonGroup(box);
  int id = 0;
  for (const TChoice& item : items) {
    auto* b = new QRadioButton(CaptionText(item.Entry, item.Design), box);
    b->setObjectName(QLatin1String(item.Name));
    column->addWidget(b);
    group->addButton(b, id++);
  }
  group->button(0)->setChecked(true);
  into.addWidget(box);
  return group;
}

}  // namespace

// --- Assemble -------------------------------------------------------------------------

TAssemblerForm::TAssemblerForm() : TCommandDialog(kTraits) {
  // Listed in TSide order: 0 right, 1 bottom, 2 left, 3 top.
  RGPos = RadioGroup(*this, Body(), "RGPos", TextId::GetTrLblAssemblePos, TextId::TrFixAssemblePos,
                     {{"RBDroite", TextId::GetTrLblRight, TextId::TrFixAlignRight},
                      {"RBBas", TextId::GetTrLblBottom, TextId::TrFixBottom},
                      {"RBGauche", TextId::GetTrLblLeft, TextId::TrFixAlignLeft},
                      {"RBHaut", TextId::GetTrLblTop, TextId::TrFixTop}});
}

// An empty clipboard refuses the command as the paste commands do, saying why.
bool TAssemblerForm::FormShow() { return CheckClipboardHasImage(); }

bool TAssemblerForm::Apply() {
  TDialogHost& host = Host();
  TBitmap clip, mask;
  GetClipboardImageAndMask(ClipboardData(), clip, mask);
  // A picture that does not read (a format of another program's, a transfer that
  // failed) is no picture: the reader said why, and nothing changes.
  if (clip.Empty()) return true;
  const TColor background = host.LayerHost().BackgroundColor();
  // The clipboard's transparent parts take the palette's background colour.
  if (!mask.Empty()) {
    // The clipboard's mask is turned over before the colour is blended through it, as the cut-out
    // turns its masks between the clipboard's polarity and the kernels'.
    InvertRect(mask, UnboundedRect);
    BlendColorThroughMask(mask, UnboundedRect, clip, 0, 0, UnboundedRect, background, 100);
  }
  // A group with nothing checked answers -1; taking 0 instead keeps kAnchors indexed within its
  // four entries.
  const int side = std::max(0, RGPos->checkedId());
  const bool across = side == asRight || side == asLeft;
  // The size is checked on the background layer before anything runs, so a refused size leaves the
  // document untouched. Example: a background of 800 x 600 and a clip of 300 x 400 give 1100 x 600
  // to the right and 800 x 1000 below.
  if (const TLayeredImage* image = host.LayerHost().ActiveImage(); image && image->GetLayerCount() > 0) {
    const TBitmap& bg = image->Layers[0].Image;
    if (RefuseSize(across ? bg.Width() + clip.Width() : std::max(bg.Width(), clip.Width()),
                   across ? std::max(bg.Height(), clip.Height()) : bg.Height() + clip.Height()))
      return false;
  }
  return RunWholeImageChange(host, Caption(), [&](TLayerRun& run) {
    const int w = run.Source.Width(), h = run.Source.Height();
    TCanvasRequest request;
    request.Width = across ? w + clip.Width() : std::max(w, clip.Width());
    request.Height = across ? std::max(h, clip.Height()) : h + clip.Height();
    request.Color = background;
    // Indexed by side. To the right or below, the old picture stays at the top-left. To the left
    // it is pushed to the top-right, and on top to the bottom-left, leaving the clip's place at 0,
    // 0.
    static constexpr TAlignment kAnchors[] = {alTopLeft, alTopLeft, alTopRight, alBottomLeft};
    request.Anchor = kAnchors[side];
    // The old picture lands where the anchor puts it, the other layers moved with it.
    EnlargeDocumentCanvas(host.LayerHost(), run, request);
    // For right the clip starts just past the old width, for bottom just past the old height, else
    // at the origin. Any canvas left beside a smaller clip keeps request.Color.
    const TPoint at = side == asRight ? TPoint{w, 0} : side == asBottom ? TPoint{0, h} : TPoint{0, 0};
    CopyBitmap24At(clip, run.Layer, at.X, at.Y);
  });
}

// --- Cut-out --------------------------------------------------------------------------

void CutOutMask(const TBitmap& region, TBitmap& mask, int tolerance, bool horizontal, bool vertical,
                TCutEffect effect) {
  // The scan removes runs from the edges of the region. Each effect then reworks the mask's border
  // with its fixed strengths. cutNone, and any value outside the list, keep the scan's mask as it
  // is.
  MaskOutBackgroundFromEdges(region, mask, horizontal, vertical, tolerance, UnboundedRect);
  switch (effect) {
    case cutSmooth:
      RampMaskEdges(mask, UnboundedRect, 33);
      break;
    case cutBlur:
      ApplyMinMaxPasses(mask, -3, UnboundedRect);
      ApplyBlurPasses(mask, 3, UnboundedRect);
      break;
    case cutProgressive:
      ApplyMinMaxPasses(mask, -8, UnboundedRect);
      GaussianBlurMaskRect(mask, 4, UnboundedRect);
      break;
    case cutDiffuse:
      ApplyMinMaxPasses(mask, -4, UnboundedRect);
      SpreadRect(mask, 8, 0, UnboundedRect);
      break;
    default:
      break;
  }
}

// The preview pane takes the row's stretch on the left, with the controls in a column on its
// right.
TDetourForm::TDetourForm() : TCommandDialog(kTraits) {
  auto* row = new QHBoxLayout;
  Body().addLayout(row);
  PnlImage = new QWidget(this);
  PnlImage->setObjectName(QStringLiteral("PnlImage"));
  PnlImage->setMinimumSize(260, 260);
  auto* panel = new QVBoxLayout(PnlImage);
  panel->setContentsMargins(0, 0, 0, 0);
  row->addWidget(PnlImage, 1);
  auto* side = new QVBoxLayout;
  row->addLayout(side);

  LblN = new QLabel(this);
  LblN->setObjectName(QStringLiteral("LblN"));
  side->addWidget(LblN);
  TBN = new QSlider(Qt::Horizontal, this);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(0, 100);
  TBN->setPageStep(10);
  side->addWidget(TBN);
  auto showTolerance = [this] { LblN->setText(QString::fromStdString(Format(TextId::GetTrFmtTolerance, {TBN->value()}))); };
  // Called once here so that the label shows the slider's starting value before any move.
  showTolerance();
  // A tolerance change marks the preview stale, so that Apply recomputes the cut.
  connect(TBN, &QSlider::valueChanged, this, [this, showTolerance] {
    showTolerance();
    Changed();
  });

  auto* scans = new QGroupBox(CaptionText(TextId::GetTrLblFindEdges, TextId::TrFixFindEdgesGroup), this);
  scans->setObjectName(QStringLiteral("GroupBox1"));
  auto* scanColumn = new QVBoxLayout(scans);
  RBHorz = new QRadioButton(CaptionText(TextId::GetTrLblHorz, TextId::TrFixHorizontal), scans);
  RBVert = new QRadioButton(CaptionText(TextId::GetTrLblVert, TextId::TrFixVertical), scans);
  RBHorzVert = new QRadioButton(CaptionText(TextId::GetTrLblBoth, TextId::TrFixBoth), scans);
  RBHorz->setObjectName(QStringLiteral("RBHorz"));
  RBVert->setObjectName(QStringLiteral("RBVert"));
  RBHorzVert->setObjectName(QStringLiteral("RBHorzVert"));
  RBHorz->setChecked(true);
  for (QRadioButton* b : {RBHorz, RBVert, RBHorzVert}) {
    scanColumn->addWidget(b);
    // Every scan counts as a change, "Bidirectionnel" as the others.
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) Changed();
    });
  }
  side->addWidget(scans);

  RGEffet = RadioGroup(*this, *side, "RGEffet", TextId::GetTrLblEffect, TextId::TrFixEffectGroup,
                       {{"RBAucun", TextId::GetTrLblNone, TextId::TrFixFilterNone},
                        {"RBLissage", TextId::GetTrLblSmooth, TextId::TrFixSmoothing},
                        {"RBFlou", TextId::GetTrMnuBlur, TextId::TrFixBlur},
                        {"RBContourProgressif", TextId::GetTrMnuProgressiveContour, TextId::TrFixProgressiveEdge},
                        {"RBDiffusion", TextId::GetTrLblDiffusion, TextId::TrFixDiffusion}});
  connect(RGEffet, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) Changed();
  });
  // Read in Apply only: 0 clipboard, 1 new image. It does not touch the mask, so it does not mark
  // a change.
  RGResultat = RadioGroup(*this, *side, "RGResultat", TextId::GetTrLblResult, TextId::TrFixResultGroup,
                          {{"RBPressePapiers", TextId::GetTrLblSendToClipboard, TextId::TrFixSendToClipboard},
                           {"RBNouvelleImage", TextId::GetTrLblNewImage, TextId::TrFixNewImage}});
  auto* preview = new QPushButton(CaptionText(TextId::GetTrBtnPreview, TextId::TrFixBtnPreview), this);
  preview->setObjectName(QStringLiteral("BApercu"));
  // Keeps this button from becoming the dialog's default when it has the focus.
  preview->setAutoDefault(false);
  connect(preview, &QPushButton::clicked, this, [this] { Preview(); });
  side->addWidget(preview);
  side->addStretch(1);
}

TDetourForm::~TDetourForm() = default;

bool TDetourForm::FormShow() {
  TDialogHost& host = Host();
  const TBitmap* layer = host.GetActiveLayerBitmap();
  // Without an active layer, or with a work rectangle outside it, the command refuses.
  if (!layer || layer->Empty()) return false;
  rect_ = IntersectRect(host.GetWorkRect(), GetBitmapRect(*layer));
  if (rect_.IsEmpty()) return false;
  const TSelectionOverlay* sel = host.LayerHost().ActiveSelection();
  // The last argument is false only when the selection is inverted.
  std::unique_ptr<TBitmap> mask = BuildSelectionMask(host.LayerHost(), rect_, !(sel && sel->Inverted));
  if (!mask) return false;
  // Kept untouched. Each Preview starts again from a clone of it, so cuts never pile up on one
  // another.
  pristine_ = std::move(*mask);
  mask_ = pristine_.Clone();
  checker_ = TMyCustomImage::CreateCheckerTile(RGB(204, 204, 204), 8);
  image_ = new TMyCustomImage(PnlImage);
  image_->setObjectName(QStringLiteral("ImgPreview"));
  image_->setFrameShape(QFrame::NoFrame);
  image_->SetMarge(0);
  image_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the whole region always shows
  image_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  static_cast<QVBoxLayout*>(PnlImage->layout())->addWidget(image_, 0, Qt::AlignCenter);
  // The view shows the layer's region at rect_, with the tile painted over removed pixels by
  // DrawPreview.
  CopyBitmapRegion(*layer, image_->Picture(), rect_);
  DrawPreview();
  image_->resize(PnlImage->size());  // fitted again once the dialog is laid out
  changed_ = true;  // OK without a preview cuts once
  return true;
}

// Fitted after the base class has shown the dialog, when the pane has its final size.
void TDetourForm::showEvent(QShowEvent* e) {
  TCommandDialog::showEvent(e);
  FitPreview();
}

void TDetourForm::FitPreview() {
  if (!image_ || rect_.IsEmpty()) return;
  // The whole region as large as the pane takes it, centred in the pane.
  const QSize pane = PnlImage->size();
  // Example: a 260 x 260 pane and a region of 520 x 130 give zoom min(0.5, 2) = 0.5, so the view
  // shows 260 x 65.
  const double zoom = std::min(double(pane.width()) / rect_.Width(), double(pane.height()) / rect_.Height());
  // ceil can pass the pane by rounding, and a tiny side can reach 0, so each side is kept within
  // 1..pane.
  const QSize shown(std::clamp(int(std::ceil(rect_.Width() * zoom)), 1, pane.width()),
                    std::clamp(int(std::ceil(rect_.Height() * zoom)), 1, pane.height()));
  image_->setFixedSize(shown);
  image_->ZoomToFitSize(shown.width(), shown.height());
}

void TDetourForm::FormHide() {
  // Once image_ is null, FitPreview, Preview and Apply do nothing until the next FormShow.
  delete image_;
  image_ = nullptr;
  mask_ = TBitmap();
  pristine_ = TBitmap();
  checker_ = TBitmap();
}

void TDetourForm::DrawPreview() {
  // Paints checker_ into the picture through mask_, so removed pixels show the tile.
  FillPatternThroughMask(mask_, UnboundedRect, image_->Picture(), 0, 0, UnboundedRect, checker_, false, clNone, 100);
  image_->PictureChanged();
}

void TDetourForm::Preview() {
  if (!image_) return;
  TDialogHost& host = Host();
  const TBitmap* layer = host.GetActiveLayerBitmap();
  if (!layer) return;
  TBusyScope busy(host);
  // Recopied because DrawPreview painted the tile into the picture, and the scan must read the
  // layer's own colours.
  CopyBitmapRegion(*layer, image_->Picture(), rect_);
  mask_ = pristine_.Clone();
  // The mask kernels remove at 255: the cut works in their polarity, the view in the
  // other.
  InvertRect(mask_, UnboundedRect);
  const bool both = RBHorzVert->isChecked();
  // Bidirectionnel turns on both scans; otherwise exactly one of the other two buttons is checked.
  CutOutMask(image_->Picture(), mask_, TBN->value(), both || RBHorz->isChecked(), both || RBVert->isChecked(),
             TCutEffect(std::max(0, RGEffet->checkedId())));
  InvertRect(mask_, UnboundedRect);
  // Reset before drawing, so Apply sends this cut without computing it again.
  changed_ = false;
  DrawPreview();
  image_->viewport()->update();
}

bool TDetourForm::Apply() {
  // changed_ is also set by FormShow, so OK without any preview still computes the cut once.
  if (changed_) Preview();
  TDialogHost& host = Host();
  const TBitmap* layer = host.GetActiveLayerBitmap();
  // Nothing is sent when the layer or the view is gone, yet the dialog still closes as applied.
  if (!layer || !image_) return true;
  TBitmap cut;
  CopyBitmapRegion(*layer, cut, rect_);
  if (RGResultat->checkedId() == 1) {
    // Removed pixels take the palette's background colour.
    BlendColorThroughMask(mask_, UnboundedRect, cut, 0, 0, UnboundedRect, host.LayerHost().BackgroundColor(), 100);
    host.CreateImageWindow(std::move(cut), nullptr, 16777216, true, {});
  } else {
    // Cloned so that mask_ keeps the view's polarity for any later preview.
    TBitmap mask = mask_.Clone();
    InvertRect(mask, UnboundedRect);  // the clipboard's: 0 copied, 255 transparent
    CopyBitmapWithMask(ClipboardData(), std::move(cut), std::move(mask));
  }
  return true;
}

}  // namespace qm
