/*
 * Builds the shared pieces of the command dialogs: a size editor, a nine-button anchor grid and a
 * pattern-file row, plus helpers for captions. TSizeFields keeps the typed width and height as
 * numbers in the current unit (width_, height_) and converts them to pixels against a reference
 * size and a resolution set by StartFrom. Code that writes the fields raises silent_ so that the
 * spin edits' change callbacks and the unit combo's signal do not treat it as typing. TAnchorGrid
 * redraws every button's glyph whenever the checked button changes. TPatternRow enables its file
 * edit and chooser only while its box is both checked and enabled, and Load reads the chosen file
 * into a 24-bit bitmap.
 */
#include "dialogs/command/CommandControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "controls/SpinEdit.h"
#include "dialogs/command/CommandGlyphs.h"
#include "imagefiles/PictureFiles.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/DialogHost.h"
#include "views/PictureDialogs.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A display-only field: it cannot take focus, so tabbing through the dialog skips it.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

TFloatSpinEdit* SizeEdit(QWidget* parent, const char* name) {
  auto* e = new TFloatSpinEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->SetMinValue(0);
  e->SetMaxValue(kMaxImageSide);
  e->SetIncrement(1);
  e->setMaxLength(10);  // the largest side with two decimals: "1048576,00"
  return e;
}

}  // namespace

// The translated menu entry when one is filled, else the fixed design text.
QString CaptionText(TextId entry, TextId design) { return Q(CaptionOr(entry, Tr(design))); }

// Without the translated size label, a fixed caption is used; otherwise the label is followed by
// the background layer's name in brackets and decorated as a group caption.
QString BackgroundSizeCaption() {
  if (!IsTextFilled(TextId::GetTrLblSizeMemory)) return Q(Tr(TextId::TrFixSizeMemoryBkg));
  return Q(DecorateCaption(Tr(TextId::GetTrLblSizeMemory) + " (" + CaptionOr(TextId::GetTrLblLayerBkg, "Fond") + ")",
                           ckGroup));
}

// --- The size fields --------------------------------------------------------------------

TSizeFields::TSizeFields(QWidget& dialog, bool withPercent, const QString& groupCaption)
    : QObject(&dialog), withPercent_(withPercent) {
  // The group of read-only fields that ShowPixels writes: a width, a height and the memory that
  // size takes.
  OldGroup = new QGroupBox(groupCaption, &dialog);
  OldGroup->setObjectName(QStringLiteral("GBOld"));
  auto* old = new QGridLayout(OldGroup);
  EdiLargeur = ReadOnlyEdit(OldGroup, "EdiLargeur");
  EdiHauteur = ReadOnlyEdit(OldGroup, "EdiHauteur");
  EdiMem = ReadOnlyEdit(OldGroup, "EdiMem");
  old->addWidget(new QLabel(CaptionText(TextId::GetTrLblWidth, TextId::TrFixLblWidth), OldGroup), 0, 0);
  old->addWidget(EdiLargeur, 0, 1);
  old->addWidget(new QLabel(CaptionText(TextId::GetTrLblHeight, TextId::TrFixLblHeight), OldGroup), 1, 0);
  old->addWidget(EdiHauteur, 1, 1);
  old->addWidget(new QLabel(CaptionText(TextId::GetTrLblMemory, TextId::TrFixLblMemory), OldGroup), 2, 0);
  old->addWidget(EdiMem, 2, 1);

  NewFields = new QWidget(&dialog);
  auto* grid = new QGridLayout(NewFields);
  grid->setContentsMargins(0, 0, 0, 0);
  EdiL = SizeEdit(NewFields, "EdiL");
  EdiH = SizeEdit(NewFields, "EdiH");
  CmbUnit = new QComboBox(NewFields);
  CmbUnit->setObjectName(QStringLiteral("CmbUnit"));
  // The combo's entries must stay in the order that UnitAt and UnitIndex map, with percent present
  // only when withPercent is set.
  CmbUnit->addItem(Q(CaptionOr(TextId::GetTrLblPixels, "pixels")));
  if (withPercent) CmbUnit->addItem(CaptionText(TextId::GetTrLblPct, TextId::TrFixPct));
  CmbUnit->addItem(Q(CaptionOr(TextId::GetTrLblCm, "cm")));
  CmbUnit->addItem(Q(CaptionOr(TextId::GetTrLblInches, "pouces")));
  grid->addWidget(new QLabel(CaptionText(TextId::GetTrLblWidth, TextId::TrFixLblWidth), NewFields), 0, 0);
  grid->addWidget(EdiL, 0, 1);
  grid->addWidget(CmbUnit, 0, 2, 2, 1, Qt::AlignVCenter);
  grid->addWidget(new QLabel(CaptionText(TextId::GetTrLblHeight, TextId::TrFixLblHeight), NewFields), 1, 0);
  grid->addWidget(EdiH, 1, 1);
  grid->setColumnStretch(3, 1);

  EdiL->SetFormat(QStringLiteral("0"));
  EdiH->SetFormat(QStringLiteral("0"));
  EdiL->OnChange = [this] { FieldChanged(true); };
  EdiH->OnChange = [this] { FieldChanged(false); };
  EdiL->OnExit = [this] { ShowMadeSize(); };
  EdiH->OnExit = [this] { ShowMadeSize(); };
  // SetUnit sets the index itself under silent_, so its own change does not re-enter here.
  connect(CmbUnit, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!silent_) SetUnit(UnitAt(i, withPercent_));
  });
}

// Handles user typing in either field, storing the new value in the unit shown and telling Typed
// which side moved.
void TSizeFields::FieldChanged(bool width) {
  TFloatSpinEdit* field = width ? EdiL : EdiH;
  double& value = width ? width_ : height_;
  // An empty field leaves the stored value as it was, so Width and Height still give a size while
  // it is empty.
  if (silent_ || HoldsNoEntry(*field)) return;
  // The field rewriting the value it holds in its own format (as it does when it is
  // left) is no change: the value keeps every decimal it had.
  if (field->text() == Shown(*field, value)) return;
  value = field->CheckValue(field->Value());
  if (Typed) Typed(width);
}

// Runs when a field is left: if MadeSize differs from the pixel size the fields stand for, the
// fields are rewritten to it and the read-only fields show it.
void TSizeFields::ShowMadeSize() {
  if (silent_ || Empty()) return;
  const TImageSize made = MadeSize();
  if (made == TImageSize{Width(), Height()}) return;
  SetPixels(made.Width, made.Height);
  ShowPixels(made.Width, made.Height);
}

// The text the field would show for this value in its current format; FieldChanged compares
// against it to tell a reformat from an edit.
QString TSizeFields::Shown(const TFloatSpinEdit& field, double value) {
  return Q(FormatFloat(field.Format().toStdString(), field.CheckValue(value)));
}

// Both pixel sizes are read under the old unit before unit_ changes, so the same pixel size is
// written back in the new unit, with no decimals for pixels and two decimals otherwise.
void TSizeFields::SetUnit(TSizeUnit unit) {
  if (!withPercent_ && unit == suPercent) unit = suPixels;
  const int w = Width(), h = Height();
  unit_ = unit;
  silent_ = true;
  CmbUnit->setCurrentIndex(UnitIndex(unit, withPercent_));
  const QString format = unit == suPixels ? QStringLiteral("0") : QStringLiteral("0.00");
  EdiL->SetFormat(format);
  EdiH->SetFormat(format);
  silent_ = false;
  SetPixels(w, h);
}

bool TSizeFields::Empty() const { return HoldsNoEntry(*EdiL) || HoldsNoEntry(*EdiH); }

int TSizeFields::Width() const { return UnitToPixels(width_, unit_, refWidth_, ppi_); }
int TSizeFields::Height() const { return UnitToPixels(height_, unit_, refHeight_, ppi_); }

void TSizeFields::SetPixels(int width, int height) {
  SetValues(PixelsToUnit(width, unit_, refWidth_, ppi_), PixelsToUnit(height, unit_, refHeight_, ppi_));
}

// Each value goes through CheckValue before it is stored, so width_ and height_ hold what the
// edits show; silent_ keeps SetValue from counting as typing.
void TSizeFields::SetValues(double width, double height) {
  width_ = EdiL->CheckValue(width);
  height_ = EdiH->CheckValue(height);
  silent_ = true;
  EdiL->SetValue(width_);
  EdiH->SetValue(height_);
  silent_ = false;
}

// Rewrites the width alone, leaving the height and its stored value untouched; SetHeightPixels
// does the same for the height.
void TSizeFields::SetWidthPixels(int width) {
  width_ = EdiL->CheckValue(PixelsToUnit(width, unit_, refWidth_, ppi_));
  silent_ = true;
  EdiL->SetValue(width_);
  silent_ = false;
}

void TSizeFields::SetHeightPixels(int height) {
  height_ = EdiH->CheckValue(PixelsToUnit(height, unit_, refHeight_, ppi_));
  silent_ = true;
  EdiH->SetValue(height_);
  silent_ = false;
}

// Only the first call applies the image's unit preference; later calls keep the unit the user
// chose. A reference side below 1 becomes 1, and a resolution of zero or less becomes
// kDefaultResolution. The new fields start at the reference size.
void TSizeFields::StartFrom(int imageUnitPreference, int width, int height, double ppi) {
  if (!started_) SetUnit(UnitFromPreference(imageUnitPreference));
  started_ = true;
  SetReference(std::max(1, width), std::max(1, height));
  SetPixelsPerInch(ppi > 0 ? ppi : kDefaultResolution);
  ShowPixels(refWidth_, refHeight_);
  SetPixels(refWidth_, refHeight_);
}

void TSizeFields::ShowPixels(int width, int height) {
  EdiLargeur->setText(QString::number(width));
  EdiHauteur->setText(QString::number(height));
  EdiMem->setText(Q(FormatImageMemory(width, height)));
}

// --- The anchor grid --------------------------------------------------------------------

TAnchorGrid::TAnchorGrid(QWidget* parent) : QWidget(parent), buttons_(new QButtonGroup(this)) {
  // Button ids 0 to 8 read row by row: id i sits at row i/3, column i%3, and the same id is the
  // TAlignment value.
  setObjectName(QStringLiteral("ToolBar"));
  auto* grid = new QGridLayout(this);
  grid->setSpacing(1);
  grid->setContentsMargins(0, 0, 0, 0);
  // QStringList::value gives an empty tip to any button beyond the parts of the hint text.
  const QStringList hints = Q(Tr(TextId::GetTrHntAnchors)).split('|');
  for (int i = 0; i < 9; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("TB%1").arg(i));
    b->setToolTip(hints.value(i));
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(26, 26);
    buttons_->addButton(b, i);
    grid->addWidget(b, i / 3, i % 3);
  }
  buttons_->setExclusive(true);
  // Only the button turned on redraws the glyphs; in an exclusive group the one turned off also
  // signals, and it is skipped.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) ShowGlyphs();
  });
  SetAnchor(alCenter);
}

// With no button checked, checkedId is -1 and the centre is returned.
TAlignment TAnchorGrid::Anchor() const {
  const int id = buttons_->checkedId();
  return id >= 0 && id <= 8 ? TAlignment(id) : alCenter;
}

void TAnchorGrid::SetAnchor(TAlignment anchor) {
  if (int(anchor) > 8) anchor = alCenter;
  buttons_->button(anchor)->setChecked(true);
  ShowGlyphs();
}

// Each icon is chosen by its column and row offset from the anchor. With the centre (id 4) as
// anchor, button 0 gets (0-1, 0-1) = (-1,-1) and button 8 gets (2-1, 2-1) = (1,1).
void TAnchorGrid::ShowGlyphs() {
  const int anchor = Anchor();
  for (int i = 0; i < 9; ++i)
    buttons_->button(i)->setIcon(AnchorGlyph(i % 3 - anchor % 3, i / 3 - anchor / 3));
}

// --- The pattern row --------------------------------------------------------------------

TPatternRow::TPatternRow(QWidget& dialog, QGridLayout& grid, int row) : QObject(&dialog) {
  CBMotif = new QCheckBox(CaptionText(TextId::GetTrLblBkgPattern, TextId::TrFixLblBkgPattern), &dialog);
  CBMotif->setObjectName(QStringLiteral("CBMotif"));
  EdiMotif = new QLineEdit(&dialog);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  EdiMotif->setReadOnly(true);
  EdiMotif->setMinimumWidth(160);
  EdiMotif->installEventFilter(this);
  SBMotif = new QToolButton(&dialog);
  SBMotif->setObjectName(QStringLiteral("SBMotif"));
  SetPatternChooser(SBMotif);
  auto* file = new QHBoxLayout;
  file->setSpacing(2);
  file->addWidget(EdiMotif, 1);
  file->addWidget(SBMotif);
  grid.addWidget(CBMotif, row, 0);
  // The edit and its chooser button span from column 1 to the grid's last column.
  grid.addLayout(file, row, 1, 1, -1);
  connect(CBMotif, &QCheckBox::toggled, this, [this] { Follow(); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { Choose(); });
  Follow();
}

bool TPatternRow::Checked() const { return CBMotif->isChecked(); }
std::string TPatternRow::FileName() const { return EdiMotif->text().toStdString(); }
// A checked box with no file chosen; callers can refuse to go on in that case.
bool TPatternRow::Incomplete() const { return Checked() && EdiMotif->text().isEmpty(); }

// An unavailable pattern is also unchecked, so a later enable does not revive an old choice;
// SetEnabled below keeps the check state.
void TPatternRow::SetAvailable(bool available) {
  if (!available) CBMotif->setChecked(false);
  CBMotif->setEnabled(available);
  Follow();
}

void TPatternRow::SetEnabled(bool enabled) {
  CBMotif->setEnabled(enabled);
  Follow();
}

// The edit and chooser work only while the box is both checked and enabled.
void TPatternRow::Follow() {
  const bool on = CBMotif->isChecked() && CBMotif->isEnabled();
  EdiMotif->setEnabled(on);
  SBMotif->setEnabled(on);
}

// An empty name leaves the file already chosen in place.
void TPatternRow::Choose() {
  const std::string name = ChoosePatternFile();
  if (!name.empty()) EdiMotif->setText(Q(name));
}

// A click released on the enabled read-only edit opens the chooser as the button does; the event
// still goes on to the edit.
bool TPatternRow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == EdiMotif && e->type() == QEvent::MouseButtonRelease && EdiMotif->isEnabled()) Choose();
  return QObject::eventFilter(watched, e);
}

// On any failure (no name, a load result other than 1, an empty picture) it returns false before
// writing, so pattern and key keep their values. The key is taken from the picture before it is
// converted to 24 bits, and clNone means the picture has no transparent colour.
bool TPatternRow::Load(TDialogHost& host, TBitmap& pattern, TColor& key) const {
  std::string name = FileName();
  if (name.empty()) return false;
  TBitmap picture;
  if (LoadBitmapFile(host.PictureFiles(), name, picture) != 1 || picture.Empty()) return false;
  key = picture.Transparent ? picture.EffectiveTransparentColor() : clNone;
  picture.SetPixelFormat(pf24bit);
  pattern = std::move(picture);
  return true;
}

}  // namespace qm
