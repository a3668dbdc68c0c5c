/*
 * Builds the new-image dialog: the size fields, a list of preset sizes, the resolution fields, a
 * background colour and an optional pattern; on OK it makes a 24-bit picture in a new document
 * window. Presets write into the size and resolution fields with silent_ set, so the size fields'
 * Typed handler, which sends the list back to its first entry on a hand edit, leaves the chosen
 * preset shown. The first FormShow takes the unit from the preferences and selects preset 2. Apply
 * checks the fields, builds the picture filled or tiled, and gives the new document its
 * resolution.
 */
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/ColorEditor.h"
#include "controls/SpinEdit.h"
#include "dialogs/imagesize/ImageSizeForms.h"
#include "document/LayeredImage.h"
#include "pixel/Blend.h"
#include "views/DocumentWindow.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TNewForm::TNewForm() : TCommandDialog(kTraits) {
  size_ = new TSizeFields(*this, false, CaptionText(TextId::GetTrLblSizeMemory, TextId::TrFixSizeMemory));
  size_->OldGroup->setEnabled(false);
  Body().addWidget(size_->OldGroup);

  auto* group = new QGroupBox(CaptionText(TextId::GetTrLblNewSize, TextId::TrFixNewSize), this);
  auto* grid = new QGridLayout(group);
  LstTaille = new QComboBox(group);
  LstTaille->setObjectName(QStringLiteral("LstTaille"));
  // Index 0 is also the entry that a hand-typed size sends the list back to.
  for (int i = 0; i < kNewImagePresetCount; ++i) LstTaille->addItem(Q(NewImagePresetText(i)));
  grid->addWidget(new QLabel(CaptionText(TextId::GetTrLblSizeList, TextId::TrFixSizeList), group), 0, 0);
  grid->addWidget(LstTaille, 0, 1);
  grid->addWidget(size_->NewFields, 1, 0, 1, 2);
  // Tab takes the list of sizes first, then the fields it fills, as they stand.
  QWidget* previous = LstTaille;
  // findChildren lists every descendant, not only the direct children; each one that takes Tab is
  // chained after the one before.
  for (QWidget* w : size_->NewFields->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::TabFocus) {
      setTabOrder(previous, w);
      previous = w;
    }
  res_ = new TResolutionFields(*this);
  auto* resolution = new QHBoxLayout;
  resolution->addWidget(res_->EdiRes);
  resolution->addWidget(res_->CmbRes);
  resolution->addStretch(1);
  grid->addWidget(new QLabel(CaptionText(TextId::GetTrLblResolution, TextId::TrFixLblResolution), group), 2, 0);
  grid->addLayout(resolution, 2, 1);
  Body().addWidget(group);

  auto* fill = new QGridLayout;
  ColorEdit = new TColorEdit(this);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->SetColor(clWhite);
  fill->addWidget(new QLabel(CaptionText(TextId::GetTrLblBkg, TextId::TrFixLblBkg), this), 0, 0);
  fill->addWidget(ColorEdit, 0, 1, Qt::AlignLeft);
  pattern_ = new TPatternRow(*this, *fill, 1);
  fill->setColumnStretch(1, 1);
  Body().addLayout(fill);

  connect(LstTaille, &QComboBox::activated, this, [this](int i) { PresetChosen(i); });
  // A hand edit of width or height sends the list to entry 0; silent_ keeps PresetChosen's own
  // writes from doing so.
  size_->Typed = [this](bool) {
    if (!silent_) LstTaille->setCurrentIndex(0);
    size_->ShowFieldPixels();
  };
  // A typed resolution reaches the size fields; the pixels shown change only at a unit other than
  // pixels, where the same physical size makes a different pixel count.
  res_->Typed = [this] {
    size_->SetPixelsPerInch(res_->PixelsPerInch());
    if (size_->Unit() != suPixels) size_->ShowFieldPixels();
  };
  // Switching between per inch and per centimetre passes the resolution on as well.
  connect(res_->CmbRes, &QComboBox::currentIndexChanged, this, [this] { size_->SetPixelsPerInch(res_->PixelsPerInch()); });
}

void TNewForm::PresetChosen(int index) {
  TSizePreset preset;
  // An index that NewImagePreset rejects leaves every field as it was.
  if (!NewImagePreset(index, Host().DialogPreferences().PrintUnit, preset)) return;
  // silent_ stays set across all the writes below, so Typed does not reset the list partway
  // through.
  silent_ = true;
  LstTaille->setCurrentIndex(index);
  size_->SetUnit(preset.Unit);
  // The resolution list goes back to per inch before the preset's resolution is written.
  res_->SetPerInch();
  res_->SetPixelsPerInch(preset.Resolution);
  // Both the resolution fields and the size fields take the resolution, so values in a physical
  // unit convert with it.
  size_->SetPixelsPerInch(preset.Resolution);
  size_->SetValues(preset.Width, preset.Height);
  size_->ShowFieldPixels();
  silent_ = false;
}

bool TNewForm::FormShow() {
  // The first showing starts from the preference's unit, then the second preset; later
  // ones keep every choice.
  if (!unitSet_) {
    unitSet_ = true;
    size_->SetUnit(UnitFromPreference(Host().DialogPreferences().ImageUnit));
    PresetChosen(2);
  }
  return true;
}

bool TNewForm::Apply() {
  // An empty width, height or resolution stops OK before anything is made.
  if (RefuseEmptyFields({size_->EdiL, size_->EdiH, res_->EdiRes})) return false;
  size_->ShowMadeSize();
  // When the pattern row reports itself incomplete, the empty-field warning is shown and OK stops.
  if (pattern_->Incomplete()) {
    ShowEmptyFieldWarning();
    return false;
  }
  TDialogHost& host = Host();
  const TImageSize size = size_->MadeSize();
  const int w = size.Width, h = size.Height;
  // The pixel size is checked before any bitmap is allocated.
  if (RefuseSize(w, h)) return false;
  // A pattern that does not load leaves the plain colour (its reader said why).
  TBitmap pattern;
  TColor key = clNone;
  const bool tiled = pattern_->Checked() && pattern_->Load(host, pattern, key);
  TBitmap picture;
  if (tiled && key == clNone) {
    // every pixel is the pattern's: the colour would be written for nothing
    picture = TBitmap::Uninitialized(w, h, pf24bit);
    // The pixels are left unset for the tiling below to cover; only the padding of each row is
    // zeroed.
    for (int y = 0; y < h; ++y) picture.ZeroRowPadding(y);
  } else {
    // With a key, the keyed pixels of the pattern are skipped, so this colour shows through them.
    picture = TBitmap(w, h, pf24bit, ColorEdit->Color());
  }
  // Tiled from (0, 0) over the whole picture; pixels of the key colour are left as they were.
  if (tiled) FillRectWithPattern(pattern, picture, 0, 0, UnboundedRect, 100, key, 0);
  const double ppi = res_->PixelsPerInch();
  // The picture is moved into the window and not used after this; a null window makes OK fail.
  TNewImgForm* window = host.CreateImageWindow(std::move(picture), nullptr, 16777216, true, std::string());
  if (!window) return false;
  // A new document has no other resolution: both directions take it.
  window->Image().ResolutionX = ppi;
  window->Image().ResolutionY = ppi;
  host.UpdateStatusBar();
  return true;
}

}  // namespace qm
