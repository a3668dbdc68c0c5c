/*
 * Builds the image-size dialog and the resolution fields that it shares with the new-image dialog.
 * TResolutionFields keeps the resolution in pixels per inch in ppi_ and shows it per inch or per
 * centimetre. An edit updates ppi_ and calls Typed, while Show writes with silent_ set so that its
 * own writes are not taken for edits. TRedimForm reads the background's size and resolution in
 * FormShow and keeps the aspect ratio as a side is typed. On Apply it either records only the new
 * resolution, or resizes through RunWholeImageChange and ResizeBackground with the filter taken
 * from the list.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "controls/SpinEdit.h"
#include "dialogs/imagesize/ImageSizeForms.h"
#include "document/LayeredImage.h"
#include "platform/core/Numeric.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "shell/services/CommandChecks.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The choices of the filter list after "<Automatique>" and "Au plus proche".
constexpr TResampleFilter kListedFilters[] = {TResampleFilter::Triangle, TResampleFilter::Hermite,
                                              TResampleFilter::Bell,     TResampleFilter::BSpline,
                                              TResampleFilter::Lanczos,  TResampleFilter::Mitchell};

}  // namespace

// --- The resolution fields --------------------------------------------------------------

TResolutionFields::TResolutionFields(QWidget& dialog) : QObject(&dialog) {
  // The field holds the value in the shown unit, limited to kMinResolution..kMaxResolution; ppi_
  // holds it per inch.
  EdiRes = new TFloatSpinEdit(&dialog);
  EdiRes->setObjectName(QStringLiteral("EdiRes"));
  EdiRes->SetMinValue(kMinResolution);
  EdiRes->SetMaxValue(kMaxResolution);
  EdiRes->SetFormat(QStringLiteral("0.00"));
  EdiRes->SetValue(kDefaultResolution);
  CmbRes = new QComboBox(&dialog);
  CmbRes->setObjectName(QStringLiteral("CmbRes"));
  const QString pixels = Q(CaptionOr(TextId::GetTrLblPixels, "pixels"));
  // Index 0 is per inch and index 1 per centimetre, as PerCentimetre reads it.
  CmbRes->addItem(pixels + "/" + CaptionText(TextId::GetTrLblInch, TextId::TrFixInch));
  CmbRes->addItem(pixels + "/" + Q(CaptionOr(TextId::GetTrLblCm, "cm")));
  EdiRes->OnChange = [this] {
    // Ignored while Show writes, while the field is empty, or when its text equals what ppi_
    // already shows, so a reformatted display does not round ppi_.
    if (silent_ || HoldsNoEntry(*EdiRes) || EdiRes->text() == Shown()) return;
    // The typed value is first brought into the field's range, then converted to per inch from the
    // current unit.
    ppi_ = qm::PixelsPerInch(EdiRes->CheckValue(EdiRes->Value()), PerCentimetre());
    if (Typed) Typed();
  };
  // The value follows its unit: the same resolution shown per inch or per centimetre.
  connect(CmbRes, &QComboBox::currentIndexChanged, this, [this] {
    // ppi_ is kept; only the display is redrawn in the new unit.
    if (!silent_) Show();
  });
}

bool TResolutionFields::Empty() const { return HoldsNoEntry(*EdiRes); }

bool TResolutionFields::PerCentimetre() const { return CmbRes->currentIndex() == 1; }

// The text the field would show for ppi_, range-checked and in the field's own format; the change
// handler compares it with the field's text to tell real edits apart.
QString TResolutionFields::Shown() const {
  return Q(FormatFloat(EdiRes->Format().toStdString(), EdiRes->CheckValue(ResolutionInUnit(ppi_, PerCentimetre()))));
}

void TResolutionFields::Show() {
  silent_ = true;
  // silent_ keeps the field's OnChange from reading back this write.
  EdiRes->SetValue(ResolutionInUnit(ppi_, PerCentimetre()));
  silent_ = false;
}

void TResolutionFields::SetPixelsPerInch(double ppi) {
  // through the field's range, as it shows it
  ppi_ = qm::PixelsPerInch(EdiRes->CheckValue(ResolutionInUnit(ppi, PerCentimetre())), PerCentimetre());
  Show();
}

void TResolutionFields::SetPerInch() {
  // silent_ blocks only this object's own list handler, so Show runs once, after it; other
  // handlers connected to the list still fire.
  silent_ = true;
  CmbRes->setCurrentIndex(0);
  silent_ = false;
  Show();
}

// --- The image size ---------------------------------------------------------------------

TRedimForm::TRedimForm() : TCommandDialog(kTraits) {
  size_ = new TSizeFields(*this, true, BackgroundSizeCaption());
  size_->OldGroup->setEnabled(false);
  Body().addWidget(size_->OldGroup);

  auto* group = new QGroupBox(CaptionText(TextId::GetTrLblNewSize, TextId::TrFixNewSize), this);
  auto* column = new QVBoxLayout(group);
  column->addWidget(size_->NewFields);
  CBProportions = new QCheckBox(CaptionText(TextId::GetTrLblAspectRation, TextId::TrFixKeepRatio), group);
  CBProportions->setObjectName(QStringLiteral("CBProportions"));
  column->addWidget(CBProportions);
  res_ = new TResolutionFields(*this);
  auto* resolution = new QHBoxLayout;
  resolution->addWidget(new QLabel(CaptionText(TextId::GetTrLblResolution, TextId::TrFixLblResolution), group));
  resolution->addWidget(res_->EdiRes);
  resolution->addWidget(res_->CmbRes);
  resolution->addStretch(1);
  column->addLayout(resolution);
  Body().addWidget(group);

  auto* filters = new QGridLayout;
  CBFiltres = new QComboBox(this);
  CBFiltres->setObjectName(QStringLiteral("CBFiltres"));
  CBFiltres->addItem("<" + CaptionText(TextId::GetTrLblAutoFilter, TextId::TrFixFilterAuto) + ">");
  CBFiltres->addItem(CaptionText(TextId::GetTrLblNearest, TextId::TrFixNearest));
  CBFiltres->addItem(CaptionText(TextId::GetTrLblBilinear, TextId::TrFixBilinear));
  // Entry 2 and the names split from this text map in order onto kListedFilters in ChooseFilter:
  // entry 2 takes Triangle, the split names the rest.
  CBFiltres->addItems(Q(Tr(TextId::TrFixFilterNames)).split('|'));
  filters->addWidget(new QLabel(CaptionText(TextId::GetTrLblResampling, TextId::TrFixLblResampling), this), 0, 0);
  filters->addWidget(CBFiltres, 0, 1);
  CBTous = new QCheckBox(CaptionText(TextId::GetTrLblAllLayers, TextId::TrFixAllLayers), this);
  CBTous->setObjectName(QStringLiteral("CBTous"));
  filters->addWidget(CBTous, 1, 0, 1, 2);
  filters->setColumnStretch(2, 1);
  Body().addLayout(filters);

  // Each typed side may set the other one when the proportions are kept.
  size_->Typed = [this](bool width) { SizeTyped(width); };
  // The size fields obtain the clamped size of NewSize through MadeOf.
  size_->MadeOf = [this] { return NewSize(); };
  res_->Typed = [this] { ResolutionTyped(); };
  // A resolution per centimetre shows the same pixels too.
  connect(res_->CmbRes, &QComboBox::currentIndexChanged, this, [this] { size_->SetPixelsPerInch(res_->PixelsPerInch()); });
}

bool TRedimForm::FormShow() {
  TLayeredImage* image = Host().LayerHost().ActiveImage();
  // No document or no layer: there is no background to measure, and showing is refused.
  if (!image || image->GetLayerCount() == 0) return false;
  const TBitmap& bg = image->Layers[0].Image;
  // A document without a positive resolution starts at the default.
  res_->SetPixelsPerInch(image->ResolutionX > 0 ? image->ResolutionX : kDefaultResolution);
  size_->StartFrom(Host().DialogPreferences().ImageUnit, bg.Width(), bg.Height(), res_->PixelsPerInch());
  // At least 1, so ratio_ never divides by zero, even for an empty background.
  oldWidth_ = std::max(1, bg.Width());
  oldHeight_ = std::max(1, bg.Height());
  // A 640x480 background gives 1.333…; with proportions kept, typing width 800 then sets height
  // 600.
  ratio_ = double(oldWidth_) / oldHeight_;
  // A background with a transparent colour has no filter choice and is put back on automatic;
  // UsesFilter ignores the filter for it anyway.
  CBFiltres->setEnabled(!bg.Transparent);
  if (!CBFiltres->isEnabled()) CBFiltres->setCurrentIndex(0);
  CBProportions->setChecked(true);
  CBTous->setEnabled(image->GetLayerCount() > 1);
  // All layers starts ticked whenever there is more than one layer.
  CBTous->setChecked(CBTous->isEnabled());
  return true;
}

void TRedimForm::SizeTyped(bool width) {
  if (CBProportions->isChecked()) {
    // Rounded half to even: a 400x100 ratio of 4 with width 10 gives 2.5, and the height becomes
    // 2.
    if (width) size_->SetHeightPixels(RoundHalfEven(size_->Width() / ratio_));
    else size_->SetWidthPixels(RoundHalfEven(size_->Height() * ratio_));
  }
  // The pixels beside the fields are shown whether the proportions are kept or not.
  size_->ShowFieldPixels();
}

void TRedimForm::ResolutionTyped() {
  // At a physical unit the fields keep their values: the pixels follow the resolution.
  size_->SetPixelsPerInch(res_->PixelsPerInch());
  size_->ShowFieldPixels();
}

TImageSize TRedimForm::NewSize() const {
  return ClampImageSize(size_->Width(), size_->Height(), CBProportions->isChecked());
}

void TRedimForm::ChooseFilter(TResizeRequest& request) const {
  const int choice = CBFiltres->currentIndex();
  // Index 1, nearest pixel, is the only unfiltered choice.
  request.Filtered = choice != 1;
  // Index 0, and any index beyond the list, takes AutomaticFilter from the old and new sizes, so
  // the request's size must be set before this call.
  request.Filter = choice >= 2 && choice - 2 < int(std::size(kListedFilters))
                       ? kListedFilters[choice - 2]
                       : AutomaticFilter(oldWidth_, oldHeight_, request.Width, request.Height);
}

bool TRedimForm::Apply() {
  if (RefuseEmptyFields({size_->EdiL, size_->EdiH, res_->EdiRes})) return false;
  size_->ShowMadeSize();
  TDialogHost& host = Host();
  TLayeredImage* image = host.LayerHost().ActiveImage();
  // No document: nothing to change, and OK is not refused.
  if (!image) return true;
  // A disabled box counts as unticked, whatever its check state.
  const bool all = CBTous->isEnabled() && CBTous->isChecked();
  // When all layers follow, CheckNoTextLayer can refuse the whole change.
  if (all && CheckNoTextLayer(image)) return false;
  TResizeRequest request;
  const TImageSize size = NewSize();
  request.Width = size.Width;
  request.Height = size.Height;
  request.AllLayers = all;
  ChooseFilter(request);
  const double ppi = res_->PixelsPerInch();
  const TBitmap& bg = image->Layers[0].Image;
  // Same pixel size: no resampling and no whole-image step.
  if (request.Width == bg.Width() && request.Height == bg.Height()) {
    // Only the resolution changes, in a step of its own.
    TLayerChangeOptions options;
    options.Caption = Caption();
    options.Restrict = false;
    options.Kind = ukImageRect;
    // The resolution is written inside the operation so that the step holds it; only ResolutionX
    // is set, here as in the resize below.
    if (!RunLayerChange(host, options, [image, ppi](TLayerRun&) { image->ResolutionX = ppi; })) return false;
    host.RefreshLayerNavigator();
    return true;
  }
  // Both refusals are checked before any step starts.
  if (RefuseSize(request.Width, request.Height) || (all && RefuseScaledLayers(*image, request.Width, request.Height)))
    return false;
  // The operation captures by reference; it runs during RunWholeImageChange, while request and ppi
  // are still alive, and reports the colour reduction in the host's status text.
  return RunWholeImageChange(host, Caption(), [&](TLayerRun& run) {
    ResizeBackground(host.LayerHost(), run, request, [&host](const std::string& text) { host.SetStatusText(text); });
    image->ResolutionX = ppi;
  });
}

}  // namespace qm
