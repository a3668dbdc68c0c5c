/*
 * Builds and runs the dialog that edits a text layer. The dialog is a two-page form whose controls
 * mirror a TTextData record, alongside helpers that give that record its defaults from the [Text]
 * settings section and write the section back. FormShow picks the image and, when editing, the
 * active layer's text record, then fills defaults; Load pushes the record into the controls and
 * Follow brings the enabled states in line. Apply validates the form and uses Store to pull the
 * controls into edited_, then saves the section. It then draws the text into a new or existing
 * layer, or turns it into a selection. lastText_ and keptColor_ outlive a showing, so a new text
 * starts from the last accepted lines and colour.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <utility>

#include "controls/ColorEditor.h"
#include "controls/NumberList.h"
#include "controls/SpinEdit.h"
#include "controls/TableTexts.h"
#include "dialogs/command/CommandGlyphs.h"
#include "dialogs/layers/LayerControls.h"
#include "dialogs/layers/LayerForms.h"
#include "document/LayerOps.h"
#include "document/LayeredImage.h"
#include "document/qt/TextRender.h"
#include "pixel/ImgUtils.h"
#include "platform/core/Messages.h"
#include "platform/texts/Format.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/TextUtils.h"
#include "views/DocumentWindow.h"
#include "views/PictureDialogs.h"

namespace qm {
namespace {

// Settings section shared by InitializeTextData and WriteTextSection.
constexpr const char* kSection = "Text";
// Default handed to ReadString so an absent key can be told apart; a stored value equal to this
// string is treated as absent too.
constexpr const char* kMissing = "ERR!";
// Default, minimum and maximum font size, handed to StrToIntClamped both for the size box and for
// the stored Size key.
constexpr int kDefaultSize = 12, kMinSize = 6, kMaxSize = 1000;

using namespace layerforms;

// Size typed in the size box, parsed with the same bounds as the stored size, so Store, SizeLeft
// and FontChanged all derive one value from the same text.
int SizeOf(const QString& text) { return StrToIntClamped(text.toStdString(), kDefaultSize, kMinSize, kMaxSize); }

}  // namespace

// --- [Text] and the record's defaults --------------------------------------------------

std::string TextStyleLetters(uint8_t fontStyle) {
  // Encodes the style bits as letters in the fixed order b, i, u, s; a plain style gives an empty
  // string, and bold plus underline gives "bu".
  std::string s;
  if (fontStyle & fsBold) s += 'b';
  if (fontStyle & fsItalic) s += 'i';
  if (fontStyle & fsUnderline) s += 'u';
  if (fontStyle & fsStrikeOut) s += 's';
  return s;
}

// Inverse of TextStyleLetters: lower-cases its own copy, then sets one bit for each letter found
// anywhere, so order, case, repeats and other characters do not matter; "UB" and "xbu" both give
// bold plus underline.
uint8_t TextStyleFromLetters(std::string letters) {
  std::transform(letters.begin(), letters.end(), letters.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  uint8_t style = 0;
  if (letters.find('b') != std::string::npos) style |= fsBold;
  if (letters.find('i') != std::string::npos) style |= fsItalic;
  if (letters.find('u') != std::string::npos) style |= fsUnderline;
  if (letters.find('s') != std::string::npos) style |= fsStrikeOut;
  return style;
}

// Gives a record its defaults only once: Kind 0 marks a record never initialised, and Kind 1 at
// the end turns later calls into no-ops, so a layer's own record keeps its values. Stored Font,
// Size, Style and Color keys override the built-in values when present, while the effect fields
// are always set to fixed starting values.
void InitializeTextData(TTextData& data, const TIniFile* ini, TColor color) {
  if (data.Kind != 0) return;
  // The caller's colour is the starting text colour; a stored Color key below replaces it.
  data.TextColor = color;
  if (data.FontSize == 0) data.FontSize = kDefaultSize;
  if (ini) {
    const std::string font = ini->ReadString(kSection, "Font", kMissing);
    if (font != kMissing) data.FontName = font;
    const std::string size = ini->ReadString(kSection, "Size", kMissing);
    if (size != kMissing) data.FontSize = StrToIntClamped(size, kDefaultSize, kMinSize, kMaxSize);
    const std::string style = ini->ReadString(kSection, "Style", kMissing);
    if (style != kMissing) data.FontStyle = TextStyleFromLetters(style);
    const std::string c = ini->ReadString(kSection, "Color", kMissing);
    if (c != kMissing) data.TextColor = HexStrToColor(c, color, true);
  }
  // An empty name after the settings, including an empty stored Font, becomes Arial.
  if (data.FontName.empty()) data.FontName = "Arial";
  data.ShadowOffsetX = 5;
  data.ShadowOffsetY = 5;
  data.Opacity = 100;
  data.ShadowOpacity = 70;
  // Style 1 gives blur radius 2 without diffusion, the second entry of the shadow style list.
  SetShadowStyle(1, data.ShadowRadius, data.ShadowSpread);
  data.OutlineColor = 0xFFFFFF;
  data.Antialias = true;
  // Marks the record as initialised; see the check at the top.
  data.Kind = 1;
}

// Writes only the four keys InitializeTextData reads back, in matching forms: size as decimal,
// style as letters, colour as hex with the same flag.
void WriteTextSection(TIniFile& ini, const TTextData& data) {
  ini.WriteString(kSection, "Font", data.FontName);
  ini.WriteString(kSection, "Size", std::to_string(data.FontSize));
  ini.WriteString(kSection, "Style", TextStyleLetters(data.FontStyle));
  ini.WriteString(kSection, "Color", ColorToHexStr(data.TextColor, true));
}

// Drops trailing lines that are empty or whitespace only, while leading and inner blank lines
// stay; an all-blank text ends as an empty vector, which Apply treats as nothing to draw.
std::vector<std::string> TrimTrailingBlankLines(std::vector<std::string> lines) {
  while (!lines.empty() && QString::fromStdString(lines.back()).trimmed().isEmpty()) lines.pop_back();
  return lines;
}

// Maps the record's blur radius and diffuse flag to the style list index: no blur is 0, blur
// without diffusion 1, blur with diffusion 2. Any non-zero radius counts as blurred, so radius 5
// with diffusion gives 2.
int ShadowStyleOf(int blur, bool diffuse) { return blur == 0 ? 0 : diffuse ? 2 : 1; }

// Inverse of ShadowStyleOf for the three indexes: 0 gives radius 0, 1 and 2 give radius 2, and
// only 2 sets diffusion. Any other index, such as -1 from an empty combo, gives radius 2 without
// diffusion.
void SetShadowStyle(int style, int32_t& blur, bool& diffuse) {
  blur = style == 0 ? 0 : 2;
  diffuse = style == 2;
}

// --- The form ---------------------------------------------------------------------------

namespace {

// The controls' captions: the entry's text once a translation fills it, the design's
// until then.
QCheckBox* Check(QWidget* parent, const char* name, TTableText caption) {
  auto* b = new QCheckBox(parent);
  b->setObjectName(QLatin1String(name));
  SetTexts(b, caption);
  return b;
}

// Named label whose caption follows a translation entry with a design fallback; the unnamed
// overload below does the same for labels no code looks up by name.
QLabel* Label(QWidget* parent, const char* name, TextId entry, TextId design) {
  QLabel* l = layerforms::Label(parent, name);
  SetTexts(l, {entry, design});
  return l;
}

QLabel* Label(QWidget* parent, TextId entry, TextId design) { return SetTexts(new QLabel(parent), {entry, design}); }

// A menu's text as a control's caption, without its key mark.
TTableText MenuText(TextId entry, TextId design) { return {entry, design, kPlainCaption}; }

TColorEdit* ColorEdit(QWidget* parent, const char* name) {
  auto* e = new TColorEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

QToolButton* ToolButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

// Builds both pages and wires the signals. Captions and tooltips are registered through SetTexts
// callbacks rather than set once. The controls' working states come later from Load and Follow in
// FormShow, not from here.
TTextForm::TTextForm() : TCommandDialog(kTraits) {
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("PageControl"));

  // "Texte"
  auto* text = new QWidget;
  auto* tg = new QGridLayout(text);
  CBPolices = new QComboBox(text);
  CBPolices->setObjectName(QStringLiteral("CBPolices"));
  FillFontList(CBPolices);
  CBTaille = new QComboBox(text);
  CBTaille->setObjectName(QStringLiteral("CBTaille"));
  // The size box stays editable: the list offers common sizes, and the four-character limit below
  // lets a typed value reach kMaxSize.
  MakeNumberList(*CBTaille, kMaxSize);
  for (const char* size : {"8", "10", "12", "14", "18", "24", "30", "36", "48", "60", "72", "100", "150", "200", "300"})
    CBTaille->addItem(QLatin1String(size));
  CBTaille->lineEdit()->setMaxLength(4);
  // Leaving the size field rewrites it with the value SizeOf derives from its text, so the field
  // always shows what Store will record.
  connect(CBTaille->lineEdit(), &QLineEdit::editingFinished, this, [this] { SizeLeft(); });
  ColorEditText = ColorEdit(text, "ColorEditText");
  ColorEditText->SetColor(clBlack);
  tg->addWidget(Label(text, TextId::GetTrLblFont, TextId::TrFixLblFont), 0, 0);
  tg->addWidget(CBPolices, 0, 1, 1, 3);
  tg->addWidget(Label(text, TextId::GetTrLblSize, TextId::TrFixLblSize), 0, 4);
  tg->addWidget(CBTaille, 0, 5);

  auto* style = new QHBoxLayout;
  CBGras = Check(text, "CBGras", {TextId::GetTrLblFontBold, TextId::TrFixBold});
  CBItalique = Check(text, "CBItalique", {TextId::GetTrLblFontItalic, TextId::TrFixItalic});
  CBSouligne = Check(text, "CBSouligne", {TextId::GetTrLblFontUnderline, TextId::TrFixUnderline});
  CBBarre = Check(text, "CBBarre", {TextId::GetTrLblFontStrikeOut, TextId::TrFixStrikeOut});
  for (QCheckBox* b : {CBGras, CBItalique, CBSouligne, CBBarre}) style->addWidget(b);
  style->addStretch(1);
  // The button ids 0, 1 and 2 equal the record's Alignment values, so Load can check a button by
  // id.
  alignment_ = new QButtonGroup(this);
  QToolButton** aligns[] = {&SBGauche, &SBCentre, &SBDroite};
  const char* alignNames[] = {"SBGauche", "SBCentre", "SBDroite"};
  const TTableText alignHints[] = {{TextId::GetTrLblLeft, TextId::TrFixAlignLeft},
                                   {TextId::Count, TextId::TrFixAlignCenter},
                                   {TextId::GetTrLblRight, TextId::TrFixAlignRight}};
  // Creates the three alignment buttons and stores each through the pointer table, so SBGauche,
  // SBCentre and SBDroite are all set in one pass.
  for (int i = 0; i < 3; ++i) {
    QToolButton* b = ToolButton(text, alignNames[i]);
    b->setCheckable(true);
    b->setIcon(AlignmentGlyph(i));
    SetTexts(b, [b, hint = alignHints[i]] { b->setToolTip(Q(hint.Text())); });
    alignment_->addButton(b, i);
    style->addWidget(b);
    *aligns[i] = b;
  }
  tg->addLayout(style, 1, 0, 1, 6);

  EdiAngle = Spin(text, "EdiAngle", -180, 180, 4);
  CBLisser = Check(text, "CBLisser", {TextId::GetTrLblSmooth, TextId::TrFixSmoothText});
  tg->addWidget(Label(text, TextId::GetTrLblColor, TextId::TrFixLblColor), 2, 0);
  tg->addWidget(ColorEditText, 2, 1);
  tg->addWidget(Label(text, TextId::GetTrLblAngle, TextId::TrFixLblAngle), 2, 2);
  tg->addWidget(EdiAngle, 2, 3);
  tg->addWidget(CBLisser, 2, 4, 1, 2);

  Memo = new QPlainTextEdit(text);
  Memo->setObjectName(QStringLiteral("Memo"));
  // No wrapping, so each visible memo line is one record line; Store and Apply split the plain
  // text on newlines.
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont = Memo->font();
  // Fixed pixel size for the memo; FontChanged later changes only its family.
  memoFont.setPixelSize(16);
  Memo->setFont(memoFont);
  Memo->setMinimumSize(360, 140);
  tg->addWidget(Memo, 3, 0, 1, 6);

  // Disabled so the sample serves as a preview, not an input; FontChanged gives it the chosen
  // font.
  PnlApercu = new QLabel(Fixed(TextId::TrFixTextSample), text);
  PnlApercu->setObjectName(QStringLiteral("PnlApercu"));
  PnlApercu->setEnabled(false);
  // The style's own frame: a plain sunken panel draws its right and bottom edges in the
  // light colour, lost on the dialog's ground.
  PnlApercu->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  PnlApercu->setAlignment(Qt::AlignCenter);
  PnlApercu->setFixedHeight(56);
  auto* clear = new QPushButton(text);
  SetTexts(clear, {TextId::GetTrBtnEraseText, TextId::TrFixClearText});
  clear->setObjectName(QStringLiteral("BEffacer"));
  clear->setAutoDefault(false);
  tg->addWidget(PnlApercu, 4, 0, 1, 4);
  tg->addWidget(clear, 4, 4, 1, 2, Qt::AlignVCenter);
  tg->setColumnStretch(1, 1);
  Pages->addTab(text, QString());
  // The tab title is found by page widget when the callback runs, not by a fixed index.
  SetTexts(text, [this, text, name = MenuText(TextId::GetTrMnuText, TextId::TrFixTextPage)] {
    Pages->setTabText(Pages->indexOf(text), Q(name.Text()));
  });

  // "Effets"
  auto* effects = new QWidget;
  auto* eg = new QGridLayout(effects);
  LblOpacite = layerforms::Label(effects, "LblOpacite", Fixed(TextId::TrFixLblOpacity));
  TBOpacite = new QSlider(Qt::Horizontal, effects);
  TBOpacite->setObjectName(QStringLiteral("TBOpacite"));
  // The opacity slider runs from 10 to 100, the same floor as the shadow opacity spin; its label
  // is rebuilt on each value change.
  TBOpacite->setRange(10, 100);
  eg->addWidget(LblOpacite, 0, 0, 1, 2);
  eg->addWidget(TBOpacite, 0, 2, 1, 4);

  CBOmbre = Check(effects, "CBOmbre", MenuText(TextId::GetTrMnuDropShadow, TextId::TrFixDropShadow));
  LblDX = Label(effects, "LblDX", TextId::Count, TextId::TrFixDeltaX);
  LblDY = Label(effects, "LblDY", TextId::Count, TextId::TrFixDeltaY);
  EdiDX = Spin(effects, "EdiDX", -50, 50, 3);
  EdiDY = Spin(effects, "EdiDY", -50, 50, 3);
  LblCouleurOmbre = Label(effects, "LblCouleurOmbre", TextId::GetTrLblColor, TextId::TrFixLblColor);
  ColorEditOmbre = ColorEdit(effects, "ColorEditOmbre");
  ColorEditOmbre->SetColor(clBlack);
  SB1 = ToolButton(effects, "SB1");
  LblAlphaShadow = Label(effects, "LblAlphaShadow", TextId::GetTrLblOpacity, TextId::TrFixLblOpacity);
  EdiAlphaShadow = Spin(effects, "EdiAlphaShadow", 10, 100, 3);
  LblStyle = Label(effects, "LblStyle", TextId::GetTrLblStyle, TextId::TrFixLblStyle);
  CBStyle = new QComboBox(effects);
  CBStyle->setObjectName(QStringLiteral("CBStyle"));
  {
    // The style names come from one fixed string split on '|'. The callback rewrites the three
    // items through CaptionOr, passing each entry and the split name at the same index;
    // styles.value(i) yields an empty string when fewer parts exist.
    const QStringList styles = Fixed(TextId::TrFixShadowStyles).split('|');
    const TextId entries[] = {TextId::GetTrLblFlat, TextId::GetTrLblSmooth, TextId::GetTrLblDiffusion};
    CBStyle->addItems(styles);
    SetTexts(CBStyle, [this, styles, entries] {
      for (int i = 0; i < 3; ++i) CBStyle->setItemText(i, Q(CaptionOr(entries[i], styles.value(i).toStdString())));
    });
  }
  eg->addWidget(CBOmbre, 1, 0, 1, 6);
  eg->addWidget(LblDX, 2, 0);
  eg->addWidget(EdiDX, 2, 1);
  eg->addWidget(LblDY, 2, 2);
  eg->addWidget(EdiDY, 2, 3);
  eg->addWidget(LblCouleurOmbre, 3, 0);
  eg->addWidget(ColorEditOmbre, 3, 1);
  eg->addWidget(SB1, 3, 2, Qt::AlignLeft);
  eg->addWidget(LblAlphaShadow, 4, 0);
  eg->addWidget(EdiAlphaShadow, 4, 1);
  eg->addWidget(LblStyle, 4, 2);
  eg->addWidget(CBStyle, 4, 3, 1, 3);

  CBContour = Check(effects, "CBContour", {TextId::GetTrLblContour, TextId::TrFixOutlineText});
  LblCouleurContour = Label(effects, "LblCouleurContour", TextId::GetTrLblColor, TextId::TrFixLblColor);
  ColorEditContour = ColorEdit(effects, "ColorEditContour");
  SB2 = ToolButton(effects, "SB2");
  eg->addWidget(CBContour, 5, 0, 1, 2);
  eg->addWidget(LblCouleurContour, 6, 0);
  eg->addWidget(ColorEditContour, 6, 1);
  eg->addWidget(SB2, 6, 2, Qt::AlignLeft);
  // SB1 and SB2 form an exclusive group, and the checked one decides whether a picked colour goes
  // to the shadow or the outline field; see TakePickedColor.
  pickTarget_ = new QButtonGroup(this);
  for (QToolButton* b : {SB1, SB2}) {
    b->setCheckable(true);
    b->setAutoRaise(true);
    SetColorButtonGlyph(b);
    pickTarget_->addButton(b);
  }

  CBFlou = Check(effects, "CBFlou", MenuText(TextId::GetTrMnuBlur, TextId::TrFixBlurText));
  RBFlouLeger = new QRadioButton(effects);
  SetTexts(RBFlouLeger, {TextId::GetTrLblLow, TextId::TrFixBlurLight});
  RBFlouLeger->setObjectName(QStringLiteral("RBFlouLeger"));
  RBFlouFort = new QRadioButton(effects);
  SetTexts(RBFlouFort, {TextId::GetTrLblHigh, TextId::TrFixRadiusHigh});
  RBFlouFort->setObjectName(QStringLiteral("RBFlouFort"));
  // Light is the starting strength; Load later checks one of the two buttons from the record.
  RBFlouLeger->setChecked(true);
  CBInverser = Check(effects, "CBInverser", {TextId::GetTrLblNegativeMode, TextId::TrFixNegativeMode});
  CB3D = Check(effects, "CB3D", {TextId::GetTrLblOuterBevel, TextId::TrFixBevel});
  CBMotif = Check(effects, "CBMotif", {TextId::GetTrLblFillPattern, TextId::TrFixPatternFill});
  EdiMotif = new QLineEdit(effects);
  EdiMotif->setObjectName(QStringLiteral("EdiMotif"));
  // Read-only: the pattern file is set only through the chooser button, or by a click on the field
  // that the event filter turns into ChoosePattern.
  EdiMotif->setReadOnly(true);
  SBMotif = ToolButton(effects, "SBMotif");
  SetPatternChooser(SBMotif);
  eg->addWidget(CBFlou, 7, 0);
  eg->addWidget(RBFlouLeger, 7, 1);
  eg->addWidget(RBFlouFort, 7, 2);
  eg->addWidget(CBInverser, 8, 0, 1, 2);
  eg->addWidget(CB3D, 8, 2, 1, 3);
  eg->addWidget(CBMotif, 9, 0, 1, 2);
  eg->addWidget(EdiMotif, 9, 2, 1, 3);
  eg->addWidget(SBMotif, 9, 5);
  eg->setRowStretch(10, 1);
  Pages->addTab(effects, QString());
  SetTexts(effects, [this, effects, name = TTableText{TextId::GetTrLblEffects, TextId::TrFixEffectsPage}] {
    Pages->setTabText(Pages->indexOf(effects), Q(name.Text()));
  });
  Body().addWidget(Pages);

  auto* sel = new QPushButton(this);
  SetTexts(sel, {TextId::GetTrBtnTxtSel, TextId::TrFixToSelection});
  sel->setObjectName(QStringLiteral("BSel"));
  sel->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addWidget(sel);
  row->addStretch(1);
  Body().addLayout(row);

  connect(sel, &QPushButton::clicked, this, [this] { ToSelection(); });
  // Clearing empties the memo only; every other control keeps its value.
  connect(clear, &QPushButton::clicked, Memo, &QPlainTextEdit::clear);
  connect(CBPolices, &QComboBox::currentIndexChanged, this, [this] { FontChanged(); });
  // Picking a size from the list updates the preview and sends focus back to the text.
  connect(CBTaille, &QComboBox::activated, this, [this] {
    FontChanged();
    Memo->setFocus();
  });
  for (QCheckBox* b : {CBGras, CBItalique, CBSouligne, CBBarre}) connect(b, &QCheckBox::toggled, this, [this] { FontChanged(); });
  connect(TBOpacite, &QSlider::valueChanged, this, [this](int v) {
    LblOpacite->setText(Q(Format(TextId::GetTrFmtOpacity, {v})));
  });
  connect(CBOmbre, &QCheckBox::toggled, this, [this] { ShadowChanged(); });
  connect(CBContour, &QCheckBox::toggled, this, [this] { OutlineChanged(); });
  connect(CBInverser, &QCheckBox::toggled, this, [this] { NegativeChanged(); });
  // The strength buttons are enabled only while blur is on; Follow repeats this for loaded values,
  // because toggled fires only on a change.
  connect(CBFlou, &QCheckBox::toggled, this, [this] {
    RBFlouLeger->setEnabled(CBFlou->isChecked());
    RBFlouFort->setEnabled(CBFlou->isChecked());
  });
  connect(CB3D, &QCheckBox::toggled, this, [this] { BevelChanged(); });
  connect(CBMotif, &QCheckBox::toggled, this, [this] { PatternChanged(); });
  connect(SBMotif, &QToolButton::clicked, this, [this] { ChoosePattern(); });
  // Watches the pattern field so that a mouse release on it opens the chooser.
  EdiMotif->installEventFilter(this);
}

TTextForm::~TTextForm() = default;

// Gives the sample the chosen font, size and styles, and gives the memo only the family. The
// sample's pixel size is the size times 4/3, held to 1..40: 12 gives 16, 24 gives 32, and 30 or
// more gives 40.
void TTextForm::FontChanged() {
  QFont font(CBPolices->currentText());
  font.setPixelSize(std::clamp(SizeOf(CBTaille->currentText()) * 4 / 3, 1, 40));
  font.setBold(CBGras->isChecked());
  font.setItalic(CBItalique->isChecked());
  font.setUnderline(CBSouligne->isChecked());
  font.setStrikeOut(CBBarre->isChecked());
  PnlApercu->setFont(font);
  QFont memo = Memo->font();
  memo.setFamily(CBPolices->currentText());
  Memo->setFont(memo);
}

// Rewrites the size field with its parsed, bounded value before refreshing the preview, so the
// shown size matches the stored one.
void TTextForm::SizeLeft() {
  CBTaille->setEditText(QString::number(SizeOf(CBTaille->currentText())));
  FontChanged();
}

// Enables the shadow controls and their colour target button with the check box. It then checks
// whichever target button is enabled, SB1 first, so a picked colour goes to a field in use; with
// neither enabled the group keeps its check.
void TTextForm::ShadowChanged() {
  const bool on = CBOmbre->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LblDX, EdiDX, LblDY, EdiDY, LblCouleurOmbre, ColorEditOmbre,
                                                    LblAlphaShadow, EdiAlphaShadow, CBStyle, LblStyle, SB1})
    w->setEnabled(on);
  if (SB1->isEnabled()) SB1->setChecked(true);
  else if (SB2->isEnabled()) SB2->setChecked(true);
}

// Same as ShadowChanged for the outline, with SB2 preferred and SB1 as the fallback target.
void TTextForm::OutlineChanged() {
  const bool on = CBContour->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LblCouleurContour, ColorEditContour, SB2}) w->setEnabled(on);
  if (SB2->isEnabled()) SB2->setChecked(true);
  else if (SB1->isEnabled()) SB1->setChecked(true);
}

// Negative mode excludes bevel, shadow and outline: turning it on unchecks all three, which fires
// their own handlers, and disables them. Outline also stays disabled while bevel is checked, the
// same rule BevelChanged keeps, so any order of toggles ends in the same state.
void TTextForm::NegativeChanged() {
  const bool negative = CBInverser->isChecked();
  if (negative)
    for (QCheckBox* b : {CB3D, CBOmbre, CBContour}) b->setChecked(false);
  CB3D->setEnabled(!negative);
  CBOmbre->setEnabled(!negative);
  CBContour->setEnabled(!negative && !CB3D->isChecked());
}

// Bevel and outline exclude each other: checking bevel clears the outline, and the outline is
// enabled only while neither bevel nor negative mode is on.
void TTextForm::BevelChanged() {
  if (CB3D->isChecked()) CBContour->setChecked(false);
  CBContour->setEnabled(!CB3D->isChecked() && !CBInverser->isChecked());
}

void TTextForm::PatternChanged() {
  EdiMotif->setEnabled(CBMotif->isChecked());
  SBMotif->setEnabled(CBMotif->isChecked());
}

// Keeps the current pattern when the chooser returns an empty name.
void TTextForm::ChoosePattern() {
  const std::string name = ChoosePatternFile();
  if (!name.empty()) EdiMotif->setText(Q(name));
}

// Brings every dependent state in line with the loaded values, because Load's setChecked calls
// fire toggled only on real changes. NegativeChanged and BevelChanged compute the outline's
// enabled state from the same two boxes, so their order does not change the result.
void TTextForm::Follow() {
  FontChanged();
  SizeLeft();
  LblOpacite->setText(Q(Format(TextId::GetTrFmtOpacity, {TBOpacite->value()})));
  ShadowChanged();
  OutlineChanged();
  NegativeChanged();
  RBFlouLeger->setEnabled(CBFlou->isChecked());
  RBFlouFort->setEnabled(CBFlou->isChecked());
  BevelChanged();
  PatternChanged();
}

// Pushes a record into the controls. A font name missing from the list selects the first entry,
// and an alignment outside 0..2 is clamped, so 5 checks right. The lines are joined with newlines,
// the same separator Store splits on.
void TTextForm::Load(const TTextData& d) {
  const int font = CBPolices->findText(Q(d.FontName));
  CBPolices->setCurrentIndex(std::max(0, font));
  CBTaille->setEditText(QString::number(d.FontSize));
  CBGras->setChecked(d.FontStyle & fsBold);
  CBItalique->setChecked(d.FontStyle & fsItalic);
  CBSouligne->setChecked(d.FontStyle & fsUnderline);
  CBBarre->setChecked(d.FontStyle & fsStrikeOut);
  ColorEditText->SetColor(d.TextColor);
  alignment_->button(std::clamp(int(d.Alignment), 0, 2))->setChecked(true);
  EdiAngle->SetValue(d.Angle);
  CBLisser->setChecked(d.Antialias);
  QStringList lines;
  for (const std::string& l : d.Lines) lines << Q(l);
  Memo->setPlainText(lines.join('\n'));
  TBOpacite->setValue(d.Opacity);
  CBOmbre->setChecked(d.ShadowEnabled);
  EdiDX->SetValue(d.ShadowOffsetX);
  EdiDY->SetValue(d.ShadowOffsetY);
  ColorEditOmbre->SetColor(d.ShadowColor);
  EdiAlphaShadow->SetValue(d.ShadowOpacity);
  // Radius and diffusion collapse to the three list styles: a radius of 7 shows as style 1 or 2,
  // and Store then writes back radius 2.
  CBStyle->setCurrentIndex(ShadowStyleOf(d.ShadowRadius, d.ShadowSpread));
  CBContour->setChecked(d.Outline);
  ColorEditContour->SetColor(d.OutlineColor);
  // Blur 0 means off. A value of 2 checks the strong button and any other value the light one, so
  // a stored 3 reloads as light and is stored back as 1.
  CBFlou->setChecked(d.Blur > 0);
  (d.Blur == 2 ? RBFlouFort : RBFlouLeger)->setChecked(true);
  CBInverser->setChecked(d.Inverted);
  CB3D->setChecked(d.Relief);
  CBMotif->setChecked(d.Textured);
  EdiMotif->setText(Q(d.TextureFile));
}

// Pulls the controls into a record, leaving fields the form does not show as they are in d; this
// is why Record starts from a copy of edited_. Each spin's value passes through its CheckValue.
void TTextForm::Store(TTextData& d) const {
  d.FontName = CBPolices->currentText().toStdString();
  d.FontSize = SizeOf(CBTaille->currentText());
  d.TextColor = ColorEditText->Color();
  // With no alignment button checked, the record gets left (0).
  d.Alignment = SBCentre->isChecked() ? 1 : SBDroite->isChecked() ? 2 : 0;
  d.FontStyle = uint8_t((CBGras->isChecked() ? fsBold : 0) | (CBItalique->isChecked() ? fsItalic : 0) |
                        (CBSouligne->isChecked() ? fsUnderline : 0) | (CBBarre->isChecked() ? fsStrikeOut : 0));
  d.Antialias = CBLisser->isChecked();
  d.Angle = EdiAngle->CheckValue(EdiAngle->Value());
  d.ShadowEnabled = CBOmbre->isChecked();
  d.ShadowOffsetX = EdiDX->CheckValue(EdiDX->Value());
  d.ShadowOffsetY = EdiDY->CheckValue(EdiDY->Value());
  d.ShadowColor = ColorEditOmbre->Color();
  d.ShadowOpacity = EdiAlphaShadow->CheckValue(EdiAlphaShadow->Value());
  SetShadowStyle(CBStyle->currentIndex(), d.ShadowRadius, d.ShadowSpread);
  d.Outline = CBContour->isChecked();
  d.OutlineColor = ColorEditContour->Color();
  d.Opacity = TBOpacite->value();
  d.Blur = !CBFlou->isChecked() ? 0 : RBFlouFort->isChecked() ? 2 : 1;
  d.Inverted = CBInverser->isChecked();
  d.Relief = CB3D->isChecked();
  d.Textured = CBMotif->isChecked();
  d.TextureFile = EdiMotif->text().toStdString();
  d.Lines.clear();
  // Every line is kept, trailing blank ones included; Apply trims those before drawing.
  for (const QString& l : Memo->toPlainText().split('\n')) d.Lines.push_back(l.toStdString());
}

// The record as the controls now describe it, laid over the edited record's hidden fields; Apply
// tests it for drawability before edited_ itself changes.
TTextData TTextForm::Record() const {
  TTextData d;
  d.Assign(edited_);
  Store(d);
  return d;
}

// Prepares a showing, returning false when there is no image, the image has no layers, or the
// active layer has no text record to edit. A negative request mode means a new text; otherwise the
// active layer's record is copied. The per-showing flags and pointers are reset first, so nothing
// carries over from the previous showing.
bool TTextForm::FormShow() {
  TDialogHost& host = Host();
  TLayeredImage* image = host.LayerHost().ActiveImage();
  if (!image || image->GetLayerCount() == 0) return false;
  isNew_ = Request().Mode < 0;
  toSelection_ = false;
  applied_ = false;
  document_ = host.GetActiveImgForm();
  layer_ = nullptr;
  edited_ = TTextData();
  if (isNew_) {
    // where the text goes: the shown selection, taken before its outline is hidden
    const TSelectionOverlay* sel = host.LayerHost().ActiveSelection();
    // Without a visible, non-empty selection, the text is placed over the whole bitmap of layer 0.
    placement_ = sel && sel->Visible && !sel->SelRect.IsEmpty() ? sel->SelRect
                                                                : GetBitmapRect(image->Layers[0].Image);
    host.LayerHost().HideSelection();
    host.UpdateStatusBar();
    // A new text starts from the lines last accepted by Apply.
    edited_.Lines = lastText_;
  } else {
    layer_ = image->GetActiveLayer();
    const auto* own = layer_ ? dynamic_cast<const TTextData*>(layer_->Data.get()) : nullptr;
    if (!own) return false;
    edited_.Assign(*own);
  }
  // A new text starts in the stored colour: the last one kept by Ok, not the one an
  // Annuler left in the field.
  InitializeTextData(edited_, host.SettingsFile(), keptColor_);
  // Always opens on the text page, which TakePickedColor also reads to choose the colour target.
  Pages->setCurrentIndex(0);
  Load(edited_);
  Follow();
  return true;
}

// A click on the enabled pattern field opens the chooser and still passes the event on. While the
// dialog is shown, Enter in the memo returns false before the base filter sees it. Enter in the
// size box normalises the size, moves focus to the memo and is consumed.
bool TTextForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == EdiMotif && e->type() == QEvent::MouseButtonRelease && EdiMotif->isEnabled()) ChoosePattern();
  if (e->type() == QEvent::KeyPress && isVisible()) {
    auto* key = static_cast<QKeyEvent*>(e);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == Memo && enter) return false;  // a new line
    if (watched == CBTaille->lineEdit() || watched == CBTaille) {
      if (enter) {
        SizeLeft();
        Memo->setFocus();
        return true;
      }
    }
  }
  return TCommandDialog::eventFilter(watched, e);
}

// Runs Ok with toSelection_ raised, so Apply turns the text into a selection instead of a layer;
// lowering it afterwards lets a later plain Ok make a layer again.
void TTextForm::ToSelection() {
  toSelection_ = true;
  Ok();
  toSelection_ = false;
}

// Returns false to keep the dialog open. Fields are validated and trailing blank lines trimmed,
// and an empty text returns true with nothing done. The trimmed text goes back into the memo and
// drawability is tested, all before edited_, the settings or lastText_ change.
bool TTextForm::Apply() {
  if (RefuseEmptyFields({EdiAngle, CBTaille->lineEdit(), EdiDX, EdiDY, EdiAlphaShadow})) return false;
  if (CBMotif->isChecked() && EdiMotif->text().trimmed().isEmpty()) {
    ShowEmptyFieldWarning();
    return false;
  }
  std::vector<std::string> lines;
  for (const QString& l : Memo->toPlainText().split('\n')) lines.push_back(l.toStdString());
  lines = TrimTrailingBlankLines(std::move(lines));
  if (lines.empty()) return true;
  QStringList kept;
  for (const std::string& l : lines) kept << Q(l);
  // Writes the trimmed text back, so Record, which reads the memo through Store, tests the same
  // lines that will be drawn.
  Memo->setPlainText(kept.join('\n'));

  // A text too large to draw would make an empty layer, or no selection, and say
  // nothing: the dialog stays open on it.
  if (!TextCanBeDrawn(Record())) {
    ShowMessageDialog(Tr(TextId::TrFixTextTooLarge), mtWarning, mbOK);
    return false;
  }
  TDialogHost& host = Host();
  // Set before the document checks below, so FormHide selects a tool even when nothing ends up
  // drawn.
  applied_ = true;
  TBusyScope busy(host);
  Store(edited_);
  if (TIniFile* ini = host.SettingsFile()) {
    WriteTextSection(*ini, edited_);
    ini->Save();  // a failure keeps the file as it was
  }
  // Kept for the next new text; see FormShow.
  lastText_ = edited_.Lines;
  keptColor_ = edited_.TextColor;

  // The document and, when editing, the layer the dialog opened on: the strip stays
  // usable under the dialog, so another may have become active meanwhile.
  if (!document_ || host.GetActiveImgForm() != document_) {
    if (!document_) return true;
    // Tries to make the opening document active again; if it still is not, nothing is drawn,
    // though the settings were already saved.
    host.Windows().ActivateImageWindow(document_);
    if (host.GetActiveImgForm() != document_) return true;
  }
  TLayeredImage& image = document_->Image();
  if (!isNew_) {
    // An edited layer that was removed meanwhile ends the apply without drawing.
    if (image.Layers.IndexOf(layer_) < 0) return true;
    if (image.GetActiveLayer() != layer_) SelectLayer(host.LayerHost(), *layer_);
  }
  if (toSelection_) {
    TextToSelection(host.LayerHost(), edited_, isNew_);
  } else {
    // A new text gets a fresh layer name, while an edit passes an empty one. Only a non-negative
    // index is noted as a layer change.
    const int i = CreateTextLayer(host.LayerHost(), isNew_ ? MakeNewLayerName(host.LayerHost()) : std::string(),
                                  edited_, isNew_, placement_);
    if (i >= 0) document_->NoteLayersChanged();
    host.RepaintActiveImage();  // the strip's row followed the layer
  }
  host.UpdateStatusBar();
  return true;
}

// After an applied showing, selects a tool that depends on whether the text became a selection. It
// then drops the document and layer pointers, so nothing refers to them between showings.
void TTextForm::FormHide() {
  if (applied_) SelectToolOnceHidden(toSelection_ ? 0 : 13);
  isNew_ = false;
  document_ = nullptr;
  layer_ = nullptr;
}

// A picked colour goes to the text colour while the first page is shown. On the effects page it
// goes to the shadow or outline field whose target button is enabled and checked, and is otherwise
// dropped.
void TTextForm::TakePickedColor(TColor color) {
  if (Pages->currentIndex() == 0) ColorEditText->SetColor(color);
  else if (SB1->isEnabled() && SB1->isChecked()) ColorEditOmbre->SetColor(color);
  else if (SB2->isEnabled() && SB2->isChecked()) ColorEditContour->SetColor(color);
}

}  // namespace qm
