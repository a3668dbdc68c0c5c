/*
 * Builds a preferences dialog whose pages sit in a stacked widget, chosen by a combo box or by
 * wrap-around Prev and Next buttons. Captions come from the text table, and PrefTexts maps each
 * design text to the entries a translation may fill. Execute runs LoadControls, which fills the
 * controls from the shared TShellSettings and from keys read straight from the ini file, then
 * shows the dialog modally. While it is open, UpdateDependents keeps enabled states and value
 * labels in step with the controls. On OK, BOkClick writes the settings and the ini file, runs the
 * context's callbacks and accepts.
 */
#include "shell/services/Prefs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ColorEditor.h"
#include "controls/SpinEdit.h"
#include "controls/TableTexts.h"
#include "platform/texts/Format.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/ShellOps.h"

namespace qm {
namespace {

// Each pair of bounds is used twice: as the range of the slider or spin control built below, and
// as the clamp LoadControls applies to stored values, so a stored History of 30 shows as 24.
constexpr int kHistoryMin = 1, kHistoryMax = 24;
constexpr int kGridMin = 1, kGridMax = 50;
constexpr int kFitMin = 10, kFitMax = 5000, kFitWidth = 800, kFitHeight = 600;
// kJpegDefault is the slider's starting value and also what it shows when the stored compression
// is negative, that is, when the user is asked at each save.
constexpr int kJpegMin = 10, kJpegMax = 100, kJpegDefault = 90, kJpegPage = 10;
// The sentinel a missing key reads as.
constexpr const char* kMissing = "ERR!";

// The entries that replace the design texts once a translation fills them; a list's
// items, one entry each (none: the item stays as designed).
struct TPrefText {
  TextId Design;
  // Holds one entry per item when the design text is a '|' list. A TextId::Count entry keeps that
  // item as designed, as for index 6 of TrFixPrefPages, the 8BF page.
  std::vector<TextId> Entries;
};
const std::vector<TPrefText>& PrefTexts() {
  using enum TextId;
  // Built once on first use and shared by every form.
  static const std::vector<TPrefText> texts = {
      {TrFixPrefCaption, {GetTrMnuPreferences}},
      {TrFixPrefPages,
       {GetTrLblFolders, GetTrLblSaving, GetTrLblHistory, GetTrLblToolsGrid, GetTrLblDefaultValues, GetTrPlgBar, Count,
        GetTrLblJpegTitle, GetTrLblStartup}},
      {TrFixPrefOpenDir, {GetTrMnuExpOpeningDir}},
      {TrFixPrefSaveDir, {GetTrMnuExpSavingDir}},
      {TrFixPrefLockDir, {GetTrLblLockDir}},
      {TrFixPrefUniqueDir, {GetTrLblUniqueDir}},
      {TrFixPrefFileDate, {GetTrLblPreserveFileDate}},
      {TrFixPrefExif, {GetTrLblPreserveExif}},
      {TrFixPrefDefaultFormat, {GetTrLblDefaultFormat}},
      {TrFixPrefHistory, {GetTrLblHistory}},
      {TrFixPrefHistoryNote, {GetTrLblUsedByNextImage}},
      {TrFixPrefMemory, {GetTrLblRequiredMemory}},
      {TrFixPrefPalette, {GetTrLblToolsAlign}},
      {TrFixPrefPaletteItems, {GetTrLblFloating, GetTrLblLeft, GetTrLblRight}},
      {TrFixPrefGridSize, {GetTrLblCellSize}},
      {TrFixPrefGridColor, {GetTrLblColor}},
      {TrFixPrefWidth, {GetTrLblWidth}},
      {TrFixPrefHeight, {GetTrLblHeight}},
      {TrFixPrefDeform, {GetTrLblAcceptDeform}},
      {TrFixPrefImageUnit, {GetTrLblPicture}},
      {TrFixPrefImageUnits, {GetTrLblPixels, GetTrLblCm, GetTrLblInches}},
      {TrFixPrefPrintUnit, {GetTrBtnPrint}},
      {TrFixPrefPrintUnits, {GetTrLblCm, GetTrLblInches}},
      {TrFixPrefPluginButtons, {GetTrPlgButton}},
      {TrFixPref8bfDir, {GetTrLbl8bfDir}},
      {TrFixPref8bfRGB, {GetTrMnuModeRVB}},
      {TrFixPref8bfRGBA, {GetTrMnuModeRGBA}},
      {TrFixPrefJpegAsk, {GetTrLblAskToUser}},
      {TrFixPrefJpegForce, {GetTrLblForceCompression}},
      {TrFixPrefAdvancedDisplay, {GetTrLblDisableDisplay}},
      {TrFixPrefBkgTexture, {GetTrLblDisableBkgTexture}},
      {TrFixPrefLoadPlugins, {GetTrLblLoadPlugins}},
      {TrFixPrefClearFiles, {GetTrLblClearRecent}},
      {TrFixPrefWheelZoom, {GetTrLblDisableZoom}},
      {TrFixPrefXPMenu, {GetTrLblMenuXP}},
      {TrFixPrefRunMulti, {GetTrLblRunMulti}},
      {TrFixPrefAlphaBlend, {GetTrLblAlphaBlendForm}},
      {TrFixPrefRestart, {GetTrLblNeedRestart}},
  };
  return texts;
}

// Searches the table linearly and returns a copy of the entries. An unlisted design id gives an
// empty list, which T and Items take as "keep the design text".
std::vector<TextId> EntriesOf(TextId design) {
  for (const TPrefText& t : PrefTexts())
    if (t.Design == design) return t.Entries;
  return {};
}

// A caption: the entry's text once a translation fills it, dressed as the design is.
QString T(TextId id) {
  const std::vector<TextId> entries = EntriesOf(id);
  // Only the window caption passes kPlainCaption; every other caption passes -1.
  const int kind = id == TextId::TrFixPrefCaption ? kPlainCaption : -1;
  return QString::fromStdString(entries.empty() ? Tr(id) : CaptionLike(entries.front(), Tr(id), kind));
}

QStringList Items(TextId id) {
  // Design lists separate their items with '|', so "a|b|c" gives three items. Only the first
  // min(items, entries) positions are considered for replacement, and any extra items or entries
  // are left alone.
  QStringList items = QString::fromStdString(Tr(id)).split('|');
  const std::vector<TextId> entries = EntriesOf(id);
  for (int i = 0; i < items.size() && i < int(entries.size()); ++i)
    if (entries[size_t(i)] != TextId::Count)
      items[i] = QString::fromStdString(CaptionOr(entries[size_t(i)], items[i].toStdString()));
  return items;
}

// Appends the box to the given layout; the caller keeps the pointer for loading and saving.
QCheckBox* Check(TextId id, QWidget* page, QLayout* layout) {
  auto* box = new QCheckBox(T(id), page);
  layout->addWidget(box);
  return box;
}

// A page with its vertical layout, and the restart note at its foot when asked.
QWidget* Page(QStackedWidget* pages, QVBoxLayout*& layout) {
  auto* page = new QWidget(pages);
  layout = new QVBoxLayout(page);
  // Pages are appended in call order. BuildPages must therefore build them in the order of the
  // TrFixPrefPages items, because the combo index is used directly as the stack index.
  pages->addWidget(page);
  return page;
}

void RestartNote(QWidget* page, QVBoxLayout* layout) {
  // The stretch pushes the note to the bottom of the page, so callers add it last.
  layout->addStretch(1);
  auto* note = new QLabel(T(TextId::TrFixPrefRestart), page);
  note->setWordWrap(true);
  layout->addWidget(note);
}

// A "..." button that chooses a folder: read out by its hint rather than its dots.
QToolButton* FolderButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral("..."));
  button->setToolTip(T(TextId::GetTrHntChooseFolder));
  // The tooltip text doubles as the accessible name.
  button->setAccessibleName(button->toolTip());
  return button;
}

TSpinEdit2* Spin(QWidget* parent, int min, int max, int value) {
  auto* spin = new TSpinEdit2(parent);
  spin->SetMinValue(min);
  spin->SetMaxValue(max);
  spin->SetValue(value);
  return spin;
}

}  // namespace

TPrefForm::TPrefForm(TPrefContext context, QWidget* parent) : QDialog(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("PrefForm"));
  setWindowTitle(T(TextId::TrFixPrefCaption));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  CmbPrefs = new QComboBox(this);
  CmbPrefs->setObjectName(QStringLiteral("CmbPrefs"));
  // These items are the page names, and their count later drives the Prev and Next wrap-around.
  CmbPrefs->addItems(Items(TextId::TrFixPrefPages));
  BtnPrev = new QPushButton(QStringLiteral("<"), this);
  BtnNext = new QPushButton(QStringLiteral(">"), this);
  for (QPushButton* b : {BtnPrev, BtnNext}) {
    b->setAutoDefault(false);
    // Each arrow button gets twice the advance of "<<" in its own font.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("<<")) * 2);
  }
  top->addWidget(CmbPrefs, 1);
  top->addWidget(BtnPrev);
  top->addWidget(BtnNext);
  layout->addLayout(top);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages, 1);
  // BuildPages must run before the connects below, which dereference LstUnit, TBHisto, SBOuvrir
  // and other widgets it creates.
  BuildPages();
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QString::fromStdString(Tr(TextId::GetDlgOk)), QDialogButtonBox::AcceptRole);
  BtnAnnuler = buttons->addButton(QString::fromStdString(Tr(TextId::GetDlgCancel)), QDialogButtonBox::RejectRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnAnnuler->setObjectName(QStringLiteral("BtnAnnuler"));
  layout->addWidget(buttons);

  // ShowPage sets the combo back only when the index differs, so this signal does not loop.
  connect(CmbPrefs, &QComboBox::currentIndexChanged, this, [this](int i) { ShowPage(i); });
  const int count = CmbPrefs->count();
  connect(BtnPrev, &QPushButton::clicked, this,
          [this, count] { CmbPrefs->setCurrentIndex((CmbPrefs->currentIndex() + count - 1) % count); });
  connect(BtnNext, &QPushButton::clicked, this,
          [this, count] { CmbPrefs->setCurrentIndex((CmbPrefs->currentIndex() + 1) % count); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BtnAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  // activated fires only on a user choice, never on setCurrentIndex in LoadControls. The flags
  // therefore record choices the user made, even re-picking the same item.
  connect(LstUnit, &QComboBox::activated, this, [this] { unitChanged_ = true; });
  connect(LstUnitPrn, &QComboBox::activated, this, [this] { printUnitChanged_ = true; });
  // Each of these buttons changes what UpdateDependents enables. The two JPEG radios share a
  // parent, so toggling one also toggles the other.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(CBUnDossier), static_cast<QAbstractButton*>(CBFormatDefaut),
                             static_cast<QAbstractButton*>(RBForcer), static_cast<QAbstractButton*>(RBDialogJpeg)})
    connect(b, &QAbstractButton::toggled, this, [this] { UpdateDependents(); });
  connect(TBHisto, &QSlider::valueChanged, this, [this] { UpdateDependents(); });
  connect(TBCompress, &QSlider::valueChanged, this, [this] { UpdateDependents(); });
  connect(SBOuvrir, &QToolButton::clicked, this, [this] { ChooseFolder(EdiDirOuvrir, LblDirOuvrir, true); });
  connect(SBEnregistrer, &QToolButton::clicked, this,
          [this] { ChooseFolder(EdiDirEnregistrer, LblDirEnregistrer, true); });
  connect(SB8bfDir, &QToolButton::clicked, this, [this] { ChooseFolder(Edi8bfDir, Lbl8bfDir, false); });
  // The filter lets a click in a folder field open that field's chooser.
  for (QLineEdit* field : {EdiDirOuvrir, EdiDirEnregistrer, Edi8bfDir}) field->installEventFilter(this);
}

bool TPrefForm::eventFilter(QObject* watched, QEvent* e) {
  // Only a left press is taken over; other buttons and keys reach the field as usual.
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    const std::pair<QObject*, QToolButton*> fields[] = {
        {EdiDirOuvrir, SBOuvrir}, {EdiDirEnregistrer, SBEnregistrer}, {Edi8bfDir, SB8bfDir}};
    for (const auto& [field, button] : fields)
      if (watched == field && button->isEnabled()) {
        button->click();
        return true;
      }
  }
  return QDialog::eventFilter(watched, e);
}

void TPrefForm::BuildPages() {
  QVBoxLayout* v = nullptr;
  // Dossiers
  QWidget* p = Page(Pages, v);
  // The lambda captures p and v by reference, so it adds to whichever page is being built; it is
  // called only while p is the folders page.
  auto folderRow = [&](TextId label, QLineEdit*& edit, QToolButton*& button) {
    auto* l = new QLabel(T(label), p);
    v->addWidget(l);
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(p);
    button = FolderButton(p);
    row->addWidget(edit, 1);
    row->addWidget(button);
    v->addLayout(row);
    return l;
  };
  LblDirOuvrir = folderRow(TextId::TrFixPrefOpenDir, EdiDirOuvrir, SBOuvrir);
  LblDirEnregistrer = folderRow(TextId::TrFixPrefSaveDir, EdiDirEnregistrer, SBEnregistrer);
  SBOuvrir->setObjectName(QStringLiteral("SBOuvrir"));
  SBEnregistrer->setObjectName(QStringLiteral("SBEnregistrer"));
  CBVerrouiller = Check(TextId::TrFixPrefLockDir, p, v);
  CBUnDossier = Check(TextId::TrFixPrefUniqueDir, p, v);
  v->addStretch(1);
  // Enregistrement
  p = Page(Pages, v);
  CBDateFichier = Check(TextId::TrFixPrefFileDate, p, v);
  CBExif = Check(TextId::TrFixPrefExif, p, v);
  CBFormatDefaut = Check(TextId::TrFixPrefDefaultFormat, p, v);
  LstFormatDefaut = new QListWidget(p);
  // Rows follow context_.Formats in order, and DefaultFormat is stored as a row index.
  for (const std::string& f : context_.Formats) LstFormatDefaut->addItem(QString::fromStdString(f));
  v->addWidget(LstFormatDefaut, 1);
  // Historiques
  p = Page(Pages, v);
  v->addWidget(new QLabel(T(TextId::TrFixPrefHistory), p));
  TBHisto = new QSlider(Qt::Horizontal, p);
  TBHisto->setRange(kHistoryMin, kHistoryMax);
  // The slider with its scale, the memory guide, right under it: the fixed steps spread
  // from its left end to its right end, then their caption centred between dashes.
  auto* scale = new QVBoxLayout;
  scale->setSpacing(0);
  scale->addWidget(TBHisto);
  // The slider's groove starts and ends half a handle in from its edges.
  const int inset = TBHisto->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, TBHisto) / 2;
  auto* steps = new QHBoxLayout;
  const char* const mbs[] = {"48", "128", "256", "512"};
  for (const char* mb : mbs) {
    // This compares pointers. Every label except the first gets a stretch before it, so the four
    // labels spread evenly with the first and last at the ends.
    if (mb != mbs[0]) steps->addStretch(1);
    auto* step = new QLabel(QString::fromLatin1(mb), p);
    step->setObjectName(QStringLiteral("LblMemory%1").arg(QLatin1String(mb)));
    steps->addWidget(step);
  }
  // With a handle length of 20, inset is 10 and each side gets a 6-pixel margin. A handle under 8
  // pixels gives no margin.
  steps->setContentsMargins(std::max(0, inset - 4), 0, std::max(0, inset - 4), 0);
  scale->addLayout(steps);
  const QString guide = T(TextId::TrFixPrefMemory);
  // Each side gets (68 - guide length) / 2 dashes, floored at zero: a 20-character guide gives 24
  // dashes per side, and a guide of 68 or more characters gives none.
  const QString dashes(std::max<qsizetype>(0, (68 - guide.size()) / 2), '-');
  auto* caption = new QLabel(QStringLiteral("<") + dashes + ' ' + guide + ' ' + dashes + '>', p);
  caption->setAlignment(Qt::AlignHCenter);
  scale->addWidget(caption);
  v->addLayout(scale);
  v->addSpacing(8);
  LblHisto = new QLabel(p);
  v->addWidget(LblHisto);
  auto* note = new QLabel(T(TextId::TrFixPrefHistoryNote), p);
  note->setStyleSheet(QStringLiteral("color: red"));
  v->addWidget(note);
  v->addStretch(1);
  // Palette d'outils et grille
  p = Page(Pages, v);
  RGPosOutils = new QGroupBox(T(TextId::TrFixPrefPalette), p);
  auto* rg = new QVBoxLayout(RGPosOutils);
  // Button ids are the item indices, starting at 0, and the tool alignment is stored as this id.
  PosOutils = new QButtonGroup(this);
  const QStringList positions = Items(TextId::TrFixPrefPaletteItems);
  for (int i = 0; i < positions.size(); ++i) {
    auto* rb = new QRadioButton(positions[i], RGPosOutils);
    PosOutils->addButton(rb, i);
    rg->addWidget(rb);
  }
  v->addWidget(RGPosOutils);
  auto* form = new QFormLayout;
  SETailleGrille = Spin(p, kGridMin, kGridMax, 16);
  form->addRow(T(TextId::TrFixPrefGridSize), SETailleGrille);
  ColorEditGrid = new TColorEdit(p);
  // The colour stays black until LoadControls sets the stored one.
  ColorEditGrid->SetColor(0x000000);
  form->addRow(T(TextId::TrFixPrefGridColor), ColorEditGrid);
  v->addLayout(form);
  v->addStretch(1);
  // Valeurs par défaut
  p = Page(Pages, v);
  form = new QFormLayout;
  EdiL = Spin(p, kFitMin, kFitMax, kFitWidth);
  // Four characters are enough for the largest allowed value, 5000.
  EdiL->setMaxLength(4);
  EdiH = Spin(p, kFitMin, kFitMax, kFitHeight);
  EdiH->setMaxLength(4);
  form->addRow(T(TextId::TrFixPrefWidth), EdiL);
  form->addRow(T(TextId::TrFixPrefHeight), EdiH);
  v->addLayout(form);
  CBDeformer = Check(TextId::TrFixPrefDeform, p, v);
  form = new QFormLayout;
  LstUnit = new QComboBox(p);
  // The item index is the stored unit: 0 to 2 for ImageUnit and 0 to 1 for PrintUnit.
  LstUnit->addItems(Items(TextId::TrFixPrefImageUnits));
  LstUnitPrn = new QComboBox(p);
  LstUnitPrn->addItems(Items(TextId::TrFixPrefPrintUnits));
  form->addRow(T(TextId::TrFixPrefImageUnit), LstUnit);
  form->addRow(T(TextId::TrFixPrefPrintUnit), LstUnitPrn);
  v->addLayout(form);
  v->addStretch(1);
  // Barre de modules externes
  p = Page(Pages, v);
  v->addWidget(new QLabel(T(TextId::TrFixPrefPluginButtons), p));
  LstPlgPerso = new QListWidget(p);
  for (const std::string& name : context_.Plugins) {
    auto* item = new QListWidgetItem(QString::fromStdString(name), LstPlgPerso);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Every plugin starts unchecked; LoadControls checks the ones named in the file.
    item->setCheckState(Qt::Unchecked);
  }
  v->addWidget(LstPlgPerso, 1);
  RestartNote(p, v);
  // 8BF
  p = Page(Pages, v);
  Lbl8bfDir = new QLabel(T(TextId::TrFixPref8bfDir), p);
  v->addWidget(Lbl8bfDir);
  auto* row = new QHBoxLayout;
  Edi8bfDir = new QLineEdit(p);
  SB8bfDir = FolderButton(p);
  SB8bfDir->setObjectName(QStringLiteral("SB8bfDir"));
  row->addWidget(Edi8bfDir, 1);
  row->addWidget(SB8bfDir);
  v->addLayout(row);
  RB8bfRGB = new QRadioButton(T(TextId::TrFixPref8bfRGB), p);
  RB8bfRGBA = new QRadioButton(T(TextId::TrFixPref8bfRGBA), p);
  RB8bfRGBA->setChecked(true);
  v->addWidget(RB8bfRGB);
  v->addWidget(RB8bfRGBA);
  RestartNote(p, v);
  // Compression JPEG
  p = Page(Pages, v);
  RBDialogJpeg = new QRadioButton(T(TextId::TrFixPrefJpegAsk), p);
  RBForcer = new QRadioButton(T(TextId::TrFixPrefJpegForce), p);
  v->addWidget(RBDialogJpeg);
  v->addWidget(RBForcer);
  TBCompress = new QSlider(Qt::Horizontal, p);
  TBCompress->setRange(kJpegMin, kJpegMax);
  TBCompress->setPageStep(kJpegPage);
  // The value is set after the range, so 90 falls inside 10 to 100.
  TBCompress->setValue(kJpegDefault);
  v->addWidget(TBCompress);
  LblTaux = new QLabel(p);
  v->addWidget(LblTaux);
  v->addStretch(1);
  // Démarrage
  p = Page(Pages, v);
  CBAffichageAvance = Check(TextId::TrFixPrefAdvancedDisplay, p, v);
  CBAffichageFond = Check(TextId::TrFixPrefBkgTexture, p, v);
  CBPlugins = Check(TextId::TrFixPrefLoadPlugins, p, v);
  CBViderListe = Check(TextId::TrFixPrefClearFiles, p, v);
  CBZoomMolette = Check(TextId::TrFixPrefWheelZoom, p, v);
  CBmenuXP = Check(TextId::TrFixPrefXPMenu, p, v);
  CBRunMulti = Check(TextId::TrFixPrefRunMulti, p, v);
  CBAlphaBlend = Check(TextId::TrFixPrefAlphaBlend, p, v);
  // An unavailable option stays visible but disabled, and LoadControls and BOkClick then skip its
  // key.
  CBmenuXP->setEnabled(context_.ThemedMenus);
  CBAlphaBlend->setEnabled(context_.TranslucentDialogs);
  RestartNote(p, v);
}

void TPrefForm::ShowPage(int index) {
  // Out-of-range indexes are ignored, such as the -1 a combo reports when it has no current item.
  if (index < 0 || index >= Pages->count()) return;
  // This keeps the combo in step when ShowPage is called directly, as Execute does.
  if (CmbPrefs->currentIndex() != index) CmbPrefs->setCurrentIndex(index);
  Pages->setCurrentIndex(index);
  // Focus moves only while the dialog is shown, so the focus LoadControls gives to OK survives the
  // first ShowPage in Execute.
  if (isVisible()) Pages->currentWidget()->setFocus();
}

void TPrefForm::UpdateDependents() {
  // When one folder serves both purposes, the save-folder label, field and button are disabled.
  const bool separate = !CBUnDossier->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(EdiDirEnregistrer), static_cast<QWidget*>(LblDirEnregistrer),
                     static_cast<QWidget*>(SBEnregistrer)})
    w->setEnabled(separate);
  LblTaux->setEnabled(RBForcer->isChecked());
  TBCompress->setEnabled(RBForcer->isChecked());
  LstFormatDefaut->setEnabled(CBFormatDefaut->isChecked());
  // Each label uses the translated format when the text table fills it, otherwise the fixed one,
  // with the slider value as its only argument.
  LblHisto->setText(QString::fromStdString(Format(IsTextFilled(TextId::GetTrFmtHistory) ? TextId::GetTrFmtHistory : TextId::TrFixPrefFmtHistory,
                                                   {TBHisto->value()})));
  LblTaux->setText(QString::fromStdString(Format(IsTextFilled(TextId::GetTrFmtCompress) ? TextId::GetTrFmtCompress : TextId::TrFixPrefFmtJpeg,
                                                  {TBCompress->value()})));
}

void TPrefForm::LoadControls() {
  const TShellSettings& s = *context_.Settings;
  EdiDirOuvrir->setText(QString::fromStdString(s.OpenDir));
  EdiDirEnregistrer->setText(QString::fromStdString(s.SaveDir));
  CBVerrouiller->setChecked(s.LockDir);
  CBUnDossier->setChecked(s.UniqueDir);
  CBDateFichier->setChecked(s.PreserveFileDate);
  CBExif->setChecked(s.PreserveExif);
  // A stored format index is valid only inside the list. A value of -1 or one past the end
  // unchecks the box and selects row 0, so the list still has a selection if the user checks the
  // box.
  const bool format = s.DefaultFormat >= 0 && s.DefaultFormat < LstFormatDefaut->count();
  CBFormatDefaut->setChecked(format);
  LstFormatDefaut->setCurrentRow(format ? s.DefaultFormat : 0);
  TBHisto->setValue(std::clamp(s.History, kHistoryMin, kHistoryMax));
  // button() returns null for an id that has no radio, for example when fewer than three positions
  // were listed; no radio is then checked.
  if (QAbstractButton* b = PosOutils->button(std::clamp(s.ToolsAlignment, 0, 2))) b->setChecked(true);
  SETailleGrille->SetValue(std::clamp(s.GridCellSize, kGridMin, kGridMax));
  ColorEditGrid->SetColor(s.ColorGrid);
  LstUnit->setCurrentIndex(std::clamp(s.ImageUnit, 0, 2));
  LstUnitPrn->setCurrentIndex(std::clamp(s.PrintUnit, 0, 1));
  Edi8bfDir->setText(QString::fromStdString(s.Dir8bf));
  (s.Mode8bf ? RB8bfRGBA : RB8bfRGB)->setChecked(true);
  // A negative compression means "ask at each save". The slider then shows the default, and
  // UpdateDependents disables it.
  if (s.JpgCompression < 0) {
    RBDialogJpeg->setChecked(true);
    TBCompress->setValue(kJpegDefault);
  } else {
    RBForcer->setChecked(true);
    TBCompress->setValue(std::clamp(s.JpgCompression, kJpegMin, kJpegMax));
  }
  CBViderListe->setChecked(s.ClearFileListe);
  // Without the 8BF bridge, that page's controls are disabled, but they are still loaded and
  // saved.
  for (QWidget* w : {static_cast<QWidget*>(Edi8bfDir), static_cast<QWidget*>(SB8bfDir),
                     static_cast<QWidget*>(RB8bfRGB), static_cast<QWidget*>(RB8bfRGBA)})
    w->setEnabled(context_.Bridge8bf);

  // The keys that live only in the file.
  const TIniFile& ini = *context_.Ini;
  // A missing key reads as the sentinel, which is neither "0" nor "1". Boxes tested with ==
  // therefore come out unchecked, while those tested with != "0" (LoadPlugins, RunMulti) come out
  // checked.
  auto key = [&ini](const char* section, const char* name) { return ini.ReadString(section, name, kMissing); };
  // A missing or unreadable size is the built-in one, never what a cancelled showing
  // left in the field.
  EdiL->SetValue(std::clamp(StrToIntDef(key("FitImage", "Width"), kFitWidth), kFitMin, kFitMax));
  EdiH->SetValue(std::clamp(StrToIntDef(key("FitImage", "Height"), kFitHeight), kFitMin, kFitMax));
  CBDeformer->setChecked(key("FitImage", "Deform") == "1");
  // These boxes are worded as disabling a feature. They are checked when the key is "0", and
  // BOkClick stores the negation.
  CBAffichageAvance->setChecked(key("Params", "AdvancedDisplay") == "0");
  CBAffichageFond->setChecked(key("Params", "BkgTexture") == "0");
  if (context_.ThemedMenus) CBmenuXP->setChecked(key("Params", "XPMenu") == "0");
  CBZoomMolette->setChecked(key("Params", "TrackBallZoom") == "0");
  if (context_.TranslucentDialogs) CBAlphaBlend->setChecked(key("Params", "AlphaBlendForm") == "1");
  CBPlugins->setChecked(key("Plugins", "LoadPlugins") != "0");
  CBRunMulti->setChecked(key("Params", "RunMulti") != "0");
  // The list is cleared so that a second showing does not keep names from the previous one.
  selectedPlugins_.clear();
  for (int n = 1; n <= kMaxPluginButtons; ++n) {
    const std::string v = key("Plugins", ("Plugin" + std::to_string(n)).c_str());
    // Keys Plugin1 up to kMaxPluginButtons are read in order; missing or empty ones are skipped,
    // and later keys are still read.
    if (v != kMissing && !v.empty()) selectedPlugins_.push_back(v);
  }
  // setChecked and setValue emit nothing when the value is unchanged, so this call is needed to
  // set enabled states and label texts in every case.
  UpdateDependents();
  BtnOk->setFocus();
  // The flags are reset after loading so that a choice made in a cancelled showing does not free
  // dialogs on a later OK.
  unitChanged_ = printUnitChanged_ = false;
  for (int i = 0; i < LstPlgPerso->count(); ++i) {
    QListWidgetItem* item = LstPlgPerso->item(i);
    // Names are matched by exact text; a stored name with no matching list item is ignored.
    const bool chosen = std::find(selectedPlugins_.begin(), selectedPlugins_.end(), item->text().toStdString()) !=
                        selectedPlugins_.end();
    item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
  }
}

bool TPrefForm::Execute() {
  LoadControls();
  // The page shown last stays selected across showings; the first showing opens at index 0.
  ShowPage(CmbPrefs->currentIndex());
  return exec() == QDialog::Accepted;
}

void TPrefForm::BOkClick() {
  TShellSettings& s = *context_.Settings;
  s.LockDir = CBVerrouiller->isChecked();
  s.UniqueDir = CBUnDossier->isChecked();
  s.OpenDir = EdiDirOuvrir->text().toStdString();
  // With one folder for both, the save folder is stored empty whatever the field holds.
  s.SaveDir = s.UniqueDir ? std::string() : EdiDirEnregistrer->text().toStdString();
  // checkedId is -1 when no radio is checked, which is stored as 0.
  s.ToolsAlignment = std::max(0, PosOutils->checkedId());
  // -1 encodes "ask at each save"; any other value is the forced rate, 10 to 100.
  s.JpgCompression = RBForcer->isChecked() ? TBCompress->value() : -1;
  // A currentRow of -1 (no selection) is stored as row 0.
  s.DefaultFormat = CBFormatDefaut->isChecked() ? std::max(0, LstFormatDefaut->currentRow()) : -1;
  s.PreserveFileDate = CBDateFichier->isChecked();
  s.ImageUnit = LstUnit->currentIndex();
  s.PrintUnit = LstUnitPrn->currentIndex();
  s.GridCellSize = SETailleGrille->Value();
  s.ColorGrid = ColorEditGrid->Color();
  s.History = TBHisto->value();
  s.ClearFileListe = CBViderListe->isChecked();
  s.PreserveExif = CBExif->isChecked();
  s.Dir8bf = Edi8bfDir->text().toStdString();
  s.Mode8bf = RB8bfRGBA->isChecked();
  // The keys read at the next start.
  s.LoadPlugins = CBPlugins->isChecked();
  s.AdvancedDisplay = !CBAffichageAvance->isChecked();
  s.BkgTexture = !CBAffichageFond->isChecked();
  if (context_.ThemedMenus) s.XPMenu = !CBmenuXP->isChecked();
  s.TrackBallZoom = !CBZoomMolette->isChecked();
  if (context_.TranslucentDialogs) s.AlphaBlendForm = CBAlphaBlend->isChecked();
  s.RunMulti = CBRunMulti->isChecked();
  s.PluginButtons.clear();
  // Checked plugins are stored in list order, up to kMaxPluginButtons; any further checked ones
  // are dropped.
  for (int i = 0; i < LstPlgPerso->count() && int(s.PluginButtons.size()) < kMaxPluginButtons; ++i)
    if (LstPlgPerso->item(i)->checkState() == Qt::Checked) s.PluginButtons.push_back(LstPlgPerso->item(i)->text().toStdString());
  // Applied runs once the settings struct is complete and before the file is written.
  if (context_.Applied) context_.Applied();

  TPreferenceExtras extras;
  extras.FitWidth = EdiL->Value();
  extras.FitHeight = EdiH->Value();
  extras.FitDeform = CBDeformer->isChecked();
  extras.ThemedMenus = context_.ThemedMenus;
  extras.TranslucentDialogs = context_.TranslucentDialogs;
  // extras carries values that have no field in TShellSettings, plus which optional features are
  // available.
  WritePreferenceSettings(*context_.Ini, s, extras);
  context_.Ini->Save();  // a failure keeps the file as it was; the settings hold for this run

  // Unit dialogs are freed only when the user picked a unit in the combo during this showing.
  if (unitChanged_ && context_.FreeImageUnitDialogs) context_.FreeImageUnitDialogs();
  if (printUnitChanged_ && context_.FreePrintDialog) context_.FreePrintDialog();
  unitChanged_ = printUnitChanged_ = false;
  accept();
}

void TPrefForm::ChooseFolder(QLineEdit* edit, QLabel* label, bool lock) {
  // An empty result means the chooser was dismissed, and the field is left unchanged.
  const std::string folder = ChooseFolderForField(label, *edit);
  if (folder.empty()) return;
  edit->setText(QString::fromStdString(folder));
  // Choosing an open or save folder also checks the lock box; choosing the 8BF folder does not.
  if (lock) CBVerrouiller->setChecked(true);
}

void TPrefForm::keyPressEvent(QKeyEvent* e) {
  // Enter acts as Ok from any control; Esc closes without writing.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Return and Enter never reach QDialog, so they save even when focus is on Cancel or a list.
    // Esc passes on to QDialog, which rejects.
    BOkClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qm
