/*
 * Builds and runs the free rotation, skew and wrap-around offset dialogs over the active layered
 * image. Rotation and skew share TWholeImageForm. FormShow sets the fill colour, smoothing and
 * all-layers boxes from the document. Apply first asks RefuseGrownSizes whether any bitmap it
 * would touch grows too large, then RunChange wraps the pixel work in one whole-image step. The
 * offset dialog works over a step its command already opened: Preview shifts the background and
 * moves the layers, undoing its own earlier preview first; Apply records the final shift in that
 * step; FormHide puts a preview back when OK was never reached.
 */
#include "dialogs/geometry/ImageGeometryForms.h"

#include <QButtonGroup>
#include <QCheckBox>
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

#include "controls/ColorEditor.h"
#include "controls/SpinEdit.h"
#include "dialogs/command/CommandControls.h"
#include "dialogs/imagesize/ImageSizeOps.h"
#include "document/LayerOps.h"
#include "document/LayeredImage.h"
#include "document/Undo.h"
#include "pixel/Distortion.h"
#include "pixel/ImgUtils.h"
#include "pixel/Rotation.h"
#include "platform/texts/Format.h"
#include "shell/services/CommandChecks.h"

namespace qm {
namespace {

QLabel* Label(QWidget* parent, TextId entry, TextId design) { return new QLabel(CaptionText(entry, design), parent); }

QCheckBox* CheckBox(QWidget* parent, const char* name, TextId entry, TextId design) {
  auto* box = new QCheckBox(CaptionText(entry, design), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QRadioButton* Radio(QWidget* parent, const char* name, TextId entry, TextId design) {
  auto* rb = new QRadioButton(CaptionText(entry, design), parent);
  rb->setObjectName(QString::fromLatin1(name));
  return rb;
}

// The background's mask turns with it under an alpha image: the kind-0 step keeps it.
TBitmap* AlphaMask(TLayeredImage& image) {
  // Layer 0 is the background. An empty mask gives nullptr, and every caller then skips its mask
  // step.
  TBitmap& mask = image.Layers[0].Mask;
  return mask.Empty() ? nullptr : &mask;
}

}  // namespace

// --- Rotation and skew --------------------------------------------------------------------

void TWholeImageForm::AddCommonRows(QGridLayout& grid, int row) {
  // row is advanced after each row so the three rows stack under the caller's own controls; the
  // all-layers box takes the last row without advancing.
  CBLisser = CheckBox(this, "CBLisser", TextId::GetTrLblSmooth, TextId::TrFixSmooth);
  grid.addWidget(CBLisser, row++, 0, 1, 2);
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  // White only until FormShow picks the colour from the document.
  ColorEdit->SetColor(clWhite);
  grid.addWidget(Label(this, TextId::GetTrLblBkg, TextId::TrFixLblBkg), row, 0);
  grid.addWidget(ColorEdit, row++, 1, Qt::AlignLeft);
  CBTous = CheckBox(this, "CBTous", TextId::GetTrLblAllLayers, TextId::TrFixAllLayers);
  grid.addWidget(CBTous, row, 0, 1, 2);
}

bool TWholeImageForm::FormShow() {
  TLayeredImage* image = Host().LayerHost().ActiveImage();
  // No image or no layer: false, with no control touched.
  if (!image || image->GetLayerCount() == 0) return false;
  const TBitmap& bg = image->Layers[0].Image;
  const bool trueColor = Host().LayerHost().IsActiveImageTrueColor();
  // The form's own title, whichever entry opened it.
  setWindowTitle(QString::fromStdString(DialogCaption(Traits())));
  // What the turned corners uncover: the key colour of a keyed background, hidden
  // white under an alpha image, a palette image's own first pixel.
  if (bg.Transparent) ColorEdit->SetColor(bg.EffectiveTransparentColor());
  else if (AlphaMask(*image)) ColorEdit->SetColor(clWhite);
  else if (!trueColor && !bg.Empty()) ColorEdit->SetColor(bg.GetPixel(0, 0));
  // A palette image takes its fill from its own pixel, so the colour can be edited only for true
  // colour.
  ColorEdit->SetReadOnly(!trueColor);
  // Smoothing is offered only for true colour without a key colour, and it is checked whenever it
  // is offered, so each showing resets it.
  CBLisser->setEnabled(trueColor && !bg.Transparent);
  CBLisser->setChecked(CBLisser->isEnabled());
  // With a single layer there is nothing above to carry along, so the box is disabled and
  // unchecked.
  CBTous->setEnabled(image->GetLayerCount() > 1);
  CBTous->setChecked(CBTous->isEnabled());
  return true;
}

// A colour picked from the image is taken only while the editor is writable, that is for
// true-colour images.
void TWholeImageForm::TakePickedColor(TColor color) {
  if (!ColorEdit->ReadOnly()) ColorEdit->SetColor(color);
}

// isEnabled is checked as well, so a box left checked but disabled (one layer) counts as false.
bool TWholeImageForm::AllLayers() const { return CBTous->isChecked() && CBTous->isEnabled(); }

bool TWholeImageForm::RefuseGrownSizes(
    const std::function<void(int width, int height, bool background, int64_t& outWidth, int64_t& outHeight)>& grown) {
  TLayeredImage* image = Host().LayerHost().ActiveImage();
  if (!image || image->GetLayerCount() == 0) return false;
  const bool all = AllLayers();
  // Only the background is checked unless all layers are chosen. In that case each bitmap layer
  // above is checked too, skipping empty images and layers of any other type.
  for (int i = 0; i < (all ? image->GetLayerCount() : 1); ++i) {
    const TLayerItem& l = image->Layers[i];
    if (l.Image.Empty() || (i > 0 && l.LayerType != ltBitmap)) continue;
    // w and h start at the current size, so a callback that only adds to one side (as the skew's
    // does) builds on it. int64_t keeps the sum from overflowing int.
    int64_t w = l.Image.Width(), h = l.Image.Height();
    grown(l.Image.Width(), l.Image.Height(), i == 0, w, h);
    // Stops at the first refused layer; RefuseSize is what shows the reason.
    if (RefuseSize(w, h)) return true;
  }
  return false;
}

bool TWholeImageForm::RunChange(const std::string& name,
                                const std::function<void(TLayerRun& run, int width, int height)>& change) {
  TLayeredImage* image = Host().LayerHost().ActiveImage();
  if (!image || image->GetLayerCount() == 0) return false;
  const bool all = AllLayers();
  // With all layers chosen, CheckNoTextLayer returning true stops the change before any step is
  // opened.
  if (all && CheckNoTextLayer(image)) return false;
  return RunWholeImageChange(Host(), name, [&](TLayerRun& run) {
    // The layers above are saved inside the run, before change touches them, so the one step
    // restores them along with the background.
    if (all) SaveLayersForUndo(Host().LayerHost());
    // The size is read from run.Source before change runs, so the callback gets the background's
    // size from before the turn or skew.
    change(run, run.Source.Width(), run.Source.Height());
  });
}

TRotForm::TRotForm() : TWholeImageForm(kTraits) {
  auto* grid = new QGridLayout;
  SEAngle = new TFloatSpinEdit(this);
  SEAngle->setObjectName(QStringLiteral("SEAngle"));
  SEAngle->SetFormat(QStringLiteral("0.0"));
  SEAngle->SetIncrement(1);
  SEAngle->SetMinValue(-359.9);
  // (the upper bound is the editor's own: a whole turn less one tenth is not offered)
  SEAngle->SetMaxValue(349.9);
  // FormShow does not reset the angle, so the last value typed stays between showings.
  SEAngle->SetValue(45);
  grid->addWidget(Label(this, TextId::GetTrLblAngle, TextId::TrFixLblAngle), 0, 0);
  grid->addWidget(SEAngle, 0, 1, Qt::AlignLeft);
  CBAjuster = CheckBox(this, "CBAjuster", TextId::GetTrLblAdjustSize, TextId::TrFixAdjustSize);
  grid->addWidget(CBAjuster, 1, 0, 1, 2);
  AddCommonRows(*grid, 2);
  Body().addLayout(grid);
}

bool TRotForm::FormShow() {
  // The base FormShow then sets smoothing again from whether it is offered, so the line below only
  // holds where smoothing is available.
  CBAjuster->setChecked(true);
  CBLisser->setChecked(true);
  return TWholeImageForm::FormShow();
}

bool TRotForm::Apply() {
  if (RefuseEmptyFields({SEAngle})) return false;
  // through the field's range, as it shows it once left: Enter in the field is OK too
  const double angle = SEAngle->CheckValue(SEAngle->Value());
  // A zero angle reports success without opening any step.
  if (angle == 0) return true;
  const bool enlarge = CBAjuster->isChecked();
  // (a layer above grows to hold its turned picture, as the background with "Ajuster")
  if (RefuseGrownSizes([&](int w, int h, bool background, int64_t& outW, int64_t& outH) {
        // Layers above always get the enlarged frame; the background gets it only with Ajuster
        // checked, and otherwise keeps its size.
        RotatedFrameSize(w, h, angle, !background || enlarge, outW, outH);
      }))
    return false;
  const bool smooth = CBLisser->isChecked();
  const TColor color = ColorEdit->Color();
  // (the step takes the dialog's name, not the menu entry's)
  return RunChange(DialogCaption(kTraits), [&](TLayerRun& run, int w, int h) {
    // The background is turned from run.Source into run.Layer; an alpha mask is turned in place
    // with white as its fill.
    RotateBitmapAngleTo(run.Source, run.Layer, smooth, angle, enlarge, color);
    if (TBitmap* mask = AlphaMask(*Host().LayerHost().ActiveImage()))
      RotateBitmapAngle(*mask, smooth, enlarge, angle, clWhite);
    // w and h are the background's size before the turn and are passed on with the angle.
    if (AllLayers()) RotateAllLayers(Host().LayerHost(), w, h, angle);
  });
}

TInclinerForm::TInclinerForm() : TWholeImageForm(kTraits) {
  auto* grid = new QGridLayout;
  lbl_ = new QLabel(this);
  lbl_->setObjectName(QStringLiteral("Lbl"));
  TB = new QSlider(Qt::Horizontal, this);
  TB->setObjectName(QStringLiteral("TB"));
  // The slider holds a percent from -50 to 50; Relabel shows it, and Apply turns it into a pixel
  // shift.
  TB->setRange(-50, 50);
  TB->setPageStep(5);
  TB->setMinimumWidth(220);
  grid->addWidget(lbl_, 0, 0, 1, 2);
  grid->addWidget(TB, 1, 0, 1, 2);
  auto* axes = new QHBoxLayout;
  RBHorz = Radio(this, "RBHorz", TextId::GetTrLblHorzAxis, TextId::TrFixHorzAxis);
  RBVert = Radio(this, "RBVert", TextId::GetTrLblVertAxis, TextId::TrFixVertAxis);
  RBHorz->setChecked(true);
  axes->addWidget(RBHorz);
  axes->addWidget(RBVert);
  grid->addLayout(axes, 2, 0, 1, 2);
  AddCommonRows(*grid, 3);
  Body().addLayout(grid);
  // Watching RBHorz alone is enough: both radios share a parent and are auto-exclusive, so picking
  // RBVert also toggles RBHorz.
  connect(TB, &QSlider::valueChanged, this, [this] { Relabel(); });
  connect(RBHorz, &QRadioButton::toggled, this, [this] { Relabel(); });
  Relabel();
}

void TInclinerForm::Relabel() {
  lbl_->setText(QString::fromStdString(
      Format(RBHorz->isChecked() ? TextId::GetTrFmtSkewLeftRight : TextId::GetTrFmtSkewTopBootom, {TB->value()})));
}

bool TInclinerForm::FormShow() {
  if (!TWholeImageForm::FormShow()) return false;
  Relabel();
  return true;
}

bool TInclinerForm::Apply() {
  const int p = TB->value();
  // No lean: success without a step.
  if (p == 0) return true;
  const bool horizontal = RBHorz->isChecked();
  // The background's rows (columns) move by a share of its height (width), a layer
  // above's by the same share of its own.
  const auto grows = [p](int side) { return std::abs(int64_t(side) * p / 100); };
  if (RefuseGrownSizes([&](int w, int h, bool background, int64_t& outW, int64_t& outH) {
        (horizontal ? outW : outH) += grows(horizontal ? h : w);
      }))
    return false;
  const bool smooth = CBLisser->isChecked();
  const TColor color = ColorEdit->Color();
  return RunChange(Caption(), [&](TLayerRun& run, int w, int h) {
    TBitmap* mask = AlphaMask(*Host().LayerHost().ActiveImage());
    // Integer division truncates toward zero and keeps the sign: h = 33 and p = 10 give 330 / 100
    // = 3 pixels.
    const int amount = (horizontal ? h : w) * p / 100;
    if (horizontal) {
      SkewHorizontal(run.Source, run.Layer, amount, smooth, color, true);
      if (mask) SkewHorizontalInPlace(*mask, amount, smooth, clWhite, true);
    } else {
      SkewVertical(run.Source, run.Layer, amount, smooth, color, true);
      if (mask) SkewVerticalInPlace(*mask, amount, smooth, clWhite, true);
    }
    // The background's rows (columns) moved against the percent as they go down
    // (right): each layer leans the same way, x moved by y for the horizontal axis.
    if (AllLayers()) {
      // For example, p = 20 gives f = -0.2; on the horizontal axis SkewAllLayers gets -0.2 for x
      // and 0 for y.
      const double f = -p / 100.0;
      SkewAllLayers(Host().LayerHost(), w, h, horizontal ? f : 0, horizontal ? 0 : f);
    }
  });
}

// --- Offset -----------------------------------------------------------------------------

TDecalerForm::TDecalerForm() : TCommandDialog(kTraits) {
  // One axis group: a 0 to 1000 distance field and its two direction radios, with the first radio
  // checked. Edits and toggles set changed_, which makes Apply preview again.
  auto makeAxis = [this](TextId entry, TextId design, TSpinEdit2*& edit, const char* name, QRadioButton*& a,
                         QRadioButton*& b) {
    auto* group = new QGroupBox(CaptionText(entry, design), this);
    auto* row = new QHBoxLayout(group);
    edit = new TSpinEdit2(group);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetMinValue(0);
    edit->SetMaxValue(1000);
    // Four characters hold the largest value, 1000.
    edit->setMaxLength(4);
    edit->SetValue(0);
    row->addWidget(edit);
    row->addWidget(a);
    row->addWidget(b);
    auto* buttons = new QButtonGroup(group);
    buttons->addButton(a);
    buttons->addButton(b);
    a->setChecked(true);
    Body().addWidget(group);
    // Typing, the arrows, the Up and Down keys: every new text counts.
    edit->OnChange = [this] { changed_ = true; };
    // Only a's toggle is watched: a and b share a button group, so picking b also toggles a.
    connect(a, &QRadioButton::toggled, this, [this] { changed_ = true; });
  };
  RBDroite = Radio(this, "RBDroite", TextId::GetTrLblRight, TextId::TrFixAlignRight);
  RBGauche = Radio(this, "RBGauche", TextId::GetTrLblLeft, TextId::TrFixAlignLeft);
  RBBas = Radio(this, "RBBas", TextId::GetTrLblBottom, TextId::TrFixBottom);
  RBHaut = Radio(this, "RBHaut", TextId::GetTrLblTop, TextId::TrFixTop);
  makeAxis(TextId::GetTrLblHorzAxis, TextId::TrFixHorzAxis, SEDX, "SEDX", RBDroite, RBGauche);
  makeAxis(TextId::GetTrLblVertAxis, TextId::TrFixVertAxis, SEDY, "SEDY", RBBas, RBHaut);
  BApercu = new QPushButton(CaptionText(TextId::GetTrBtnPreview, TextId::TrFixBtnPreview), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  // Without auto-default, giving the button focus does not make it the button that Enter presses.
  BApercu->setAutoDefault(false);
  Body().addWidget(BApercu, 0, Qt::AlignLeft);
  connect(BApercu, &QPushButton::clicked, this, [this] { Preview(); });
}

bool TDecalerForm::FormShow() {
  // Opened over the step its command pushed for it, on the active document.
  if (!Request().NewStep || !step_.Take(Host())) return false;
  setWindowTitle(QString::fromStdString(DialogCaption(Traits())));
  RBDroite->setChecked(true);
  RBBas->setChecked(true);
  SEDX->SetValue(0);
  SEDY->SetValue(0);
  // A showing starts from no shift: OK untouched writes none into the step.
  dx_ = dy_ = 0;
  // applied_ and previewed_ drive FormHide, which undoes a preview that was never confirmed with
  // OK.
  changed_ = applied_ = previewed_ = false;
  return true;
}

bool TDecalerForm::Preview() {
  // A hidden dialog returns false, and Apply then stops too.
  if (!isVisible()) return false;
  if (RefuseEmptyFields({SEDX, SEDY})) return false;
  // When the step cannot be resumed, the dialog hides itself and reports false.
  if (!step_.Resume(Host())) {
    hide();
    return false;
  }
  TBusyScope busy(Host());
  TLayerHost& layers = Host().LayerHost();
  TLayeredImage& image = *layers.ActiveImage();
  // A later preview first restores the background from history and moves the layers back by the
  // last shift, so shifts never add up: previewing 10 and then 15 leaves 15, not 25.
  if (previewed_) {
    Host().Operations().RestoreFromHistory();
    OffsetAllLayers(layers, -dx_, -dy_, false);
  }
  TLayerItem& bg = image.Layers[0];
  // The fields hold 0 to 1000 and the radios give the sign: 30 with Gauche checked gives dx_ =
  // -30.
  const int dx = SEDX->CheckValue(SEDX->Value()), dy = SEDY->CheckValue(SEDY->Value());
  dx_ = RBGauche->isChecked() ? -dx : dx;
  ScrollBitmapWrapHorizontal(bg.Image, dx_);
  if (TBitmap* mask = AlphaMask(image)) ScrollBitmapWrapHorizontal(*mask, dx_);
  dy_ = RBHaut->isChecked() ? -dy : dy;
  ScrollBitmapWrapVertical(bg.Image, dy_);
  if (TBitmap* mask = AlphaMask(image)) ScrollBitmapWrapVertical(*mask, dy_);
  // The layers above move by the same shift; only the background and its mask wrap.
  OffsetAllLayers(layers, dx_, dy_, false);
  image.InvalidateImage();
  Host().RepaintActiveImage();
  // Cleared here, so Apply previews again only if a field or radio changes after this.
  changed_ = false;
  previewed_ = true;
  return true;
}

bool TDecalerForm::Apply() {
  // Edits not yet previewed are previewed first, so OK applies what the fields show even if the
  // button was never pressed.
  if (changed_ && !Preview()) return false;
  if (!isVisible()) return false;
  // No shift: nothing to keep, the step goes with the hide.
  if (dx_ == 0 && dy_ == 0) return true;
  // When the step cannot be resumed, true still lets the dialog close, with nothing recorded.
  if (!step_.Resume(Host())) return true;
  TLayerHost& layers = Host().LayerHost();
  // Moved back and again, refreshing: the layer strip shows the new places.
  OffsetAllLayers(layers, -dx_, -dy_, false);
  OffsetAllLayers(layers, dx_, dy_, true);
  // The shift is written into the current undo step, the one FormShow took.
  TUndoLayerItem& step = *step_.Document()->History().GetCurrentUndoStep();
  SetUndoStepParam(step, upOffsetX, dx_);
  SetUndoStepParam(step, upOffsetY, dy_);
  Host().RefreshLayerNavigator();
  // Keeps FormHide from undoing the preview.
  applied_ = true;
  return true;
}

void TDecalerForm::FormHide() {
  if (!applied_) {
    // Closed without OK after a preview: the layers are moved back, and TakeBack is told whether a
    // preview changed the image.
    if (previewed_ && step_.Resume(Host())) OffsetAllLayers(Host().LayerHost(), -dx_, -dy_, false);
    step_.TakeBack(Host(), previewed_);
  }
  step_.Release();
  // Zeroed so nothing from this showing carries into the next.
  dx_ = dy_ = 0;
}

}  // namespace qm
