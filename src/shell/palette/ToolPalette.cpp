/*
 * Builds the dock widget of the painting tools and keeps the document windows in step with it.
 * Build lays out the tool buttons, a stack of option pages (one per tool page, scrolled when
 * short) and the colour area. Choosing a tool sets tool_, shows its page, and refreshes the active
 * view's selection mode and every window's cursor. TTool_ is what the document windows drive: it
 * sends each press to the pipette, magic wand, bucket fill, move tool, clone source or a
 * TStrokeEngine stroke, and keeps that choice until release. StoreSettings writes the colours,
 * strip, position and shown state to the settings, and an application-wide event filter passes
 * keys the palette's controls do not take on to the document.
 */
#include "shell/palette/ToolPalette.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/HintNames.h"
#include "controls/NumberList.h"
#include "controls/ColorPicker.h"
#include "controls/PrevNextButton.h"
#include "controls/SpinEdit.h"
#include "controls/TableTexts.h"
#include "document/LayerOps.h"
#include "document/TextData.h"
#include "pixel/Composite.h"
#include "pixel/ImgUtils.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/CommandSet.h"
#include "shell/services/CommandTable.h"
#include "shell/services/FormUtils.h"
#include "shell/palette/PaletteGlyphs.h"
#include "shell/services/ShellServices.h"

namespace qm {
namespace {

using enum TextId;

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Caption(TextId id, const char* design) { return Q(CaptionOr(id, design)); }

// The palette's client size when it floats; its width when docked.
constexpr int kClientWidth = 93, kClientHeight = 524;
// A floating palette's opacity with the transparent-window setting (of 255).
constexpr int kFloatingAlpha = 233;
// The tool buttons and the tips' cells.
constexpr int kToolButtonWidth = 27, kToolButtonHeight = 26, kTipCell = 28;
// The colour strip under the colours, and the hue column beside them.
constexpr int kStripWidth = 81, kStripHeight = 51, kHueWidth = 19, kHueHeight = 56;
constexpr int kSwatchWidth = 40, kSwatchHeight = 38;
// The least height of the options' pages: a few lines of the page, the rest scrolls.
constexpr int kPagesMinHeight = 60;
// Hot and pressed looks of the buttons and tips.
constexpr QRgb kButtonBorder = 0x333333, kTipPressed = 0xFF9900;

// The selection page's buttons: the shape they choose when no command is theirs.
constexpr int kSelectionNumbers[12] = {0, 1, 2, 9, 5, 10, 11, 0, 10, 0, 6, 0};
// The selection menu's rows giving the buttons their hints (the lasso has its own).
constexpr const char* kSelectionRows[12] = {"MenuSelRect",     "MenuSelEllipse",  "MenuSelRoundRect", "MenuSelLosange",
                                            "MenuSelTriangle1", "MenuSelPolygone", nullptr,            "MenuSelCharger",
                                            "MenuSelAdapter0", "MenuSelAdapter2",  "MenuSelTriangle3", "MenuSelAdapter3"};
// The keys that choose what each selection button chooses, shown in its hint: the
// polygon drawn vertex by vertex is "J", the free-hand lasso "I" (SelectionCommands).
constexpr const char* kSelectionKeys[12] = {"A", "B", "C",     "D",     "E", "J",
                                           "I", nullptr, nullptr, nullptr, "F", nullptr};
// The selection page's buttons in their grid, three a row.
constexpr int kSelectionOrder[12] = {0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 11, 9};

// The layer page's buttons: the command each one runs.
constexpr const char* kLayerCommands[5] = {"MenuCalqueVierge", "MenuCalqueDupliquer", "MenuCalqueSupprimer",
                                           "MenuCalqueFusionPrev", "MenuCalqueOptions"};

// Empty when no row is named or the table has no row of that name, so that button gets no hint
// text.
std::string RowHint(const char* row) {
  const TCommandRow* r = row ? FindCommandRow(row) : nullptr;
  return r ? CleanMenuCaption(CommandCaption(*r)) : std::string();
}

QLabel* Label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

QSlider* Slider(const char* name, int min, int max, int value, QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(min, max);
  s->setValue(value);
  // A page step of one: a click in the groove moves the slider by a single unit (the layer page
  // changes this to 10).
  s->setPageStep(1);
  return s;
}

TSpinEdit2* Spin(const char* name, int min, int max, int value, QWidget* parent) {
  auto* e = new TSpinEdit2(parent);
  e->setObjectName(QLatin1String(name));
  e->SetMinValue(min);
  e->SetMaxValue(max);
  e->SetValue(value);
  return e;
}

QCheckBox* Check(const char* name, const QString& text, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QLatin1String(name));
  return c;
}

QRadioButton* Radio(const std::string& name, const QString& text, QWidget* parent) {
  auto* r = new QRadioButton(text, parent);
  r->setObjectName(Q(name));
  return r;
}

// The index of the checked radio of a group (0 when none is).
template <size_t N>
int CheckedIndex(const std::array<QRadioButton*, N>& radios) {
  for (size_t i = 0; i < N; ++i)
    if (radios[i] && radios[i]->isChecked()) return int(i);
  return 0;
}

// The tight margins and spacing every option page shares.
QVBoxLayout* Column(QWidget* page) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(2, 2, 2, 2);
  v->setSpacing(2);
  return v;
}

}  // namespace

// --- The palette's own controls ----------------------------------------------------------

// A tool button of the palette: checkable, with a glyph; with the palette's own look a
// hot or pressed button is a lighter box framed in dark grey over a soft shadow.
class TPaletteToolButton : public QToolButton {
 public:
  // ownLook chooses the palette's own painting; without it the style paints an ordinary
  // auto-raised tool button.
  TPaletteToolButton(QWidget* parent, QPixmap glyph, QPixmap disabled, bool ownLook)
      : QToolButton(parent), glyph_(std::move(glyph)), disabled_(std::move(disabled)), ownLook_(ownLook) {
    setFixedSize(kToolButtonWidth, kToolButtonHeight);
    setIcon(QIcon(glyph_));
    setIconSize(glyph_.size());
    setAutoRaise(true);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!ownLook_) return QToolButton::paintEvent(e);
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const bool hot = isEnabled() && underMouse();
    // Hot, checked and pressed buttons all get the framed box, with the glyph one pixel up and
    // left of its resting place (3 instead of 4); the disabled glyph appears only at rest.
    if (hot || isChecked() || isDown()) {
      const QRect box = rect().adjusted(1, 1, -1, -1);
      // The shadow is the button colour darkened and partly transparent, set two pixels down and
      // right under the box.
      QColor shadow = pal.color(QPalette::Button).darker(160);
      shadow.setAlpha(153);
      p.fillRect(box.translated(2, 2).adjusted(0, 0, -1, -1), shadow);
      p.fillRect(box, pal.color(QPalette::Light));
      p.setPen(QColor::fromRgb(kButtonBorder));
      p.drawRect(box.adjusted(0, 0, -1, -1));
      p.drawPixmap(3, 3, glyph_);
    } else {
      p.drawPixmap(4, 4, isEnabled() ? glyph_ : disabled_);
    }
  }
  // The hot look depends on underMouse, so entering and leaving must repaint.
  void enterEvent(QEnterEvent* e) override {
    update();
    QToolButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QToolButton::leaveEvent(e);
  }

 private:
  QPixmap glyph_, disabled_;
  bool ownLook_;
};

// A bar of brush tips: white cells framed in black, the chosen one framed in orange
// inside, the one under the pointer in black.
class TTipBar : public QWidget {
 public:
  TTipBar(QWidget* parent, int count, int columns, const TBitmap& (*glyph)(int))
      : QWidget(parent), count_(count), columns_(columns) {
    for (int i = 0; i < count; ++i) {
      // A deep copy, shrunk when larger than the 20-pixel area inside a cell: a 32 by 16 glyph
      // becomes 20 by 10 and keeps its proportions.
      QImage img = BitmapAsQImage(glyph(i)).copy();
      if (img.width() > kTipCell - 8 || img.height() > kTipCell - 8)
        img = img.scaled(kTipCell - 8, kTipCell - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      glyphs_.push_back(QPixmap::fromImage(img));
    }
    setMouseTracking(true);
    // The bar is fixed to its grid's size, so a layout never stretches its cells.
    setFixedSize(sizeHint());
  }
  std::function<void(int)> OnClick;
  int Current() const { return current_; }
  void SetCurrent(int i) {
    current_ = std::clamp(i, 0, count_ - 1);
    update();
  }
  QSize sizeHint() const override {
    // Rows round up: ten tips in three columns take four rows, 85 by 113 pixels. The extra pixel
    // holds the last frame line, because a stroked rectangle is one pen width larger than its
    // size.
    const int rows = (count_ + columns_ - 1) / columns_;
    return QSize(columns_ * kTipCell + 1, rows * kTipCell + 1);
  }
  QRect Cell(int i) const { return QRect((i % columns_) * kTipCell, (i / columns_) * kTipCell, kTipCell, kTipCell); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    for (int i = 0; i < count_; ++i) {
      const QRect c = Cell(i);
      p.fillRect(c, Qt::white);
      p.setPen(Qt::black);
      p.drawRect(c);
      const QPixmap& g = glyphs_[size_t(i)];
      // The glyph is centred in the cell's inner 20-pixel area: a 20 by 10 glyph starts 4 pixels
      // in and 9 down.
      p.drawPixmap(c.left() + 4 + (kTipCell - 8 - g.width()) / 2, c.top() + 4 + (kTipCell - 8 - g.height()) / 2, g);
      // The chosen tip keeps its orange frame even under the pointer; only other cells show the
      // black hot frame.
      if (i == current_ || i == hot_) {
        p.setPen(QPen(i == current_ ? QColor::fromRgb(kTipPressed) : QColor(Qt::black), 1));
        p.drawRect(c.adjusted(2, 2, -2, -2));
      }
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Repaints only when the hovered cell changes; At gives -1 outside every cell.
    const int h = At(e->position().toPoint());
    if (h != hot_) {
      hot_ = h;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    hot_ = -1;
    update();
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int i = At(e->position().toPoint());
    // Only a left click on a cell chooses a tip, and the cell is marked before OnClick runs.
    if (i < 0 || e->button() != Qt::LeftButton) return;
    SetCurrent(i);
    if (OnClick) OnClick(i);
  }

 private:
  int At(QPoint p) const {
    for (int i = 0; i < count_; ++i)
      if (Cell(i).contains(p)) return i;
    return -1;
  }
  int count_, columns_;
  int current_ = 0, hot_ = -1;
  std::vector<QPixmap> glyphs_;
};

// A colour panel: the colour framed; a click asks for another.
class TColorSwatch : public QFrame {
 public:
  explicit TColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedSize(kSwatchWidth, kSwatchHeight);
  }
  std::function<void()> OnClick;
  TColor Color() const { return color_; }
  void SetColor(TColor c) {
    color_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    // The painter ends before QFrame draws its frame over the colour, since a widget takes one
    // active painter at a time.
    p.fillRect(contentsRect(), QColor::fromRgb(ColorToQRgb(color_)));
    p.end();
    QFrame::paintEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A click counts only when the left button is released inside the swatch.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
  }

 private:
  TColor color_ = clBlack;
};

// A strip of colours to pick from: the left button picks the foreground colour, the
// right button the background colour, on the press and while the pointer moves over it.
class TColorStrip : public QWidget {
 public:
  // index -1: the hue column (one hue a row); else a strip of PaintColorStrip.
  TColorStrip(QWidget* parent, int w, int h, int index) : QWidget(parent), index_(index) {
    setFixedSize(w, h);
    bitmap_ = TBitmap(w, h, pf24bit, clWhite);
    SetIndex(index);
    setCursor(ToolCursor(5));
  }
  std::function<void(TColor color, bool background)> OnPick;
  void SetIndex(int index) {
    index_ = index;
    // Index -1 fills the bitmap with the hue spectrum; any other index paints that strip.
    if (index < 0) FillHueSpectrum(bitmap_, true);
    else PaintColorStrip(bitmap_, index);
    update();
  }
  const TBitmap& Bitmap() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, BitmapAsQImage(bitmap_));
  }
  void mousePressEvent(QMouseEvent* e) override { Pick(e->position().toPoint(), e->button()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    // While dragging, the left button wins when both buttons are held, so the foreground is
    // picked.
    if (e->buttons() & Qt::LeftButton) Pick(e->position().toPoint(), Qt::LeftButton);
    else if (e->buttons() & Qt::RightButton) Pick(e->position().toPoint(), Qt::RightButton);
  }

 private:
  void Pick(QPoint p, Qt::MouseButton button) {
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // The hue column reads its own pixel, and gets clNone outside itself; a strip asks
    // StripColorAt. A clNone result picks nothing.
    const TColor c = index_ < 0 ? (rect().contains(p) ? bitmap_.GetPixel(p.x(), p.y()) : clNone)
                                : StripColorAt(bitmap_, index_, p.x(), p.y());
    if (c != clNone && OnPick) OnPick(c, button == Qt::RightButton);
  }
  int index_;
  TBitmap bitmap_;
};

// --- The tool the document windows drive ----------------------------------------------------

class TOutilsForm::TTool_ : public TImageTool {
 public:
  explicit TTool_(TOutilsForm& palette) : p_(palette) {}

  // The tests run in order: a pipette (the tool itself, or Ctrl with a painting tool) wins over
  // everything, then the wand, the fill and the move tool, then Ctrl with the clone stamp, and
  // last a stroke.
  void Press(TNewImgForm& window, const TImagePointer& e) override {
    TOutilsForm& p = p_;
    // kind_ records what this press started, so Move and Release follow it even if the modifiers
    // change during the drag.
    kind_ = TPress::None;
    if (p.IsPipetteToolActive(e.Modifiers)) {
      kind_ = TPress::Pipette;
      pickBackground_ = e.Button == Qt::RightButton;
      Pick(window, e);
    } else if (p.tool_ == TTool::MagicWand) {
      // The wand acts on the left button only; the wand and the fill do all their work on the
      // press.
      if (e.Button == Qt::LeftButton) p.MagicWandAt(window, e.Client, e.Modifiers);
    } else if (p.tool_ == TTool::Fill) {
      p.BucketFillAt(window, e.Client, e.Button);
    } else if (p.tool_ == TTool::Move) {
      kind_ = TPress::Move;
      // The move step is the one kMoveSteps gives for the checked speed radio.
      p.strokes_->BeginMove(window, e.Client, kMoveSteps[CheckedIndex(p.RBScroll)]);
    } else if (p.IsCloneSourcePicking(e.Modifiers)) {
      p.strokes_->SetCloneSource(window, e.Client);
    } else if (const std::optional<TStrokeKind> k = p.StrokeKind()) {
      // Only a stroke that really began is followed by Move and Release.
      if (p.strokes_->Begin(window, p.StrokeSettingsFor(*k), e)) kind_ = TPress::Stroke;
    }
  }
  void Move(TNewImgForm& window, const TImagePointer& e) override {
    switch (kind_) {
      case TPress::Pipette: Pick(window, e); break;
      case TPress::Move: p_.strokes_->ContinueMove(e.Client); break;
      case TPress::Stroke: p_.strokes_->Continue(e); break;
      case TPress::None: break;
    }
  }
  // Ending the move or the stroke here closes its scroll or undo step; a pipette drag just stops.
  void Release(TNewImgForm&, const TImagePointer&) override {
    if (kind_ == TPress::Move) p_.strokes_->EndMove();
    if (kind_ == TPress::Stroke) p_.strokes_->End();
    kind_ = TPress::None;
  }

 private:
  enum class TPress : uint8_t { None, Pipette, Move, Stroke };
  // The right button picks into the background colour; a clNone reading changes nothing.
  void Pick(TNewImgForm& window, const TImagePointer& e) {
    const TColor c = window.PickColorAt(e.Client);
    if (c != clNone) p_.SetPaletteColor(c, pickBackground_);
  }
  TOutilsForm& p_;
  TPress kind_ = TPress::None;
  bool pickBackground_ = false;
};

}  // namespace qm

namespace qm {

// --- Creation ------------------------------------------------------------------------------

TOutilsForm::TOutilsForm(QMainWindow& mainWindow, TShellServices& services, TCommandSet& commands,
                         TShellSettings& settings)
    : QDockWidget(&mainWindow),
      main_(mainWindow),
      services_(services),
      commands_(commands),
      settings_(settings),
      strokes_(std::make_unique<TStrokeEngine>(services)),
      imageTool_(std::make_unique<TTool_>(*this)) {
  setObjectName(QStringLiteral("OutilsForm"));
  // named as the menu of the tools, once a translation names it
  SetTitle(this, [] { return CleanMenuCaption(CaptionOr(GetTrMnuTools, Tr(TrFixToolPalette))); });
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  // Build comes first: the lines below fill in the swatches and pages it creates.
  Build();
  foreground_ = settings_.Color1;
  background_ = settings_.Color2;
  PnlCouleur->SetColor(foreground_);
  PnlFond->SetColor(background_);
  UpdatePipettePage();
  // the colour popups' default button offers the foreground colour from the start,
  // shown or hidden palette alike
  SetColorEditDefaultColor(foreground_);
  // The strip stored in the settings goes through StripFromSettings in SetStripIndex.
  SetStripIndex(settings_.Palette);
  // The pattern boxes stay off until UpdateToolButtonStates finds a fill pattern.
  CBMotifRemplir->setEnabled(false);
  CBTamponMotif->setEnabled(false);
  hide();
  // Alignment 1 docks it left and any other value right; alignment 0 then floats it. It stays
  // hidden until ShowPalette.
  main_.addDockWidget(settings_.ToolsAlignment == 1 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, this);
  if (settings_.ToolsAlignment == 0) setFloating(true);
  hide();
  connect(this, &QDockWidget::topLevelChanged, this, [this](bool) { RefreshDockState(); });
  connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea) { RefreshDockState(); });
  // Filtering the whole application lets eventFilter see key presses in every widget, and the name
  // label's resizes.
  qApp->installEventFilter(this);
  // The palette starts on the selection tool and its page.
  toolButtons_[size_t(TTool::Selection)]->setChecked(true);
  NbkOptions->setCurrentIndex(int(TToolPage::Selection));
}

TOutilsForm::~TOutilsForm() {
  qApp->removeEventFilter(this);
  // an edit that has the focus finishes its editing as the widgets go, when this form
  // is no more
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->disconnect(this);
  // The stroke engine goes first, while the palette and its widgets still exist.
  strokes_.reset();
}

void TOutilsForm::Build() {
  auto* root = new QWidget(this);
  root->setObjectName(QStringLiteral("PnlOutils"));
  auto* v = new QVBoxLayout(root);
  v->setContentsMargins(3, 3, 3, 3);
  v->setSpacing(4);
  // From top to bottom come the tool buttons, a separator, the scrolled option pages taking all
  // spare height (stretch 1), and the colour area.
  v->addWidget(BuildToolButtons(), 0, Qt::AlignHCenter);
  auto* line = new QFrame(root);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  v->addWidget(line);
  NbkOptions = new QStackedWidget(root);
  NbkOptions->setObjectName(QStringLiteral("NbkOptions"));
  // The pages are built before the scroll area, so its minimum width can come from the widest
  // page.
  BuildPages();
  // The pages scroll when the palette is short (a small screen): the tools above and
  // the colours below stay whole, and the palette never asks for the height of its
  // tallest page.
  auto* pages = new QScrollArea(root);
  pages->setObjectName(QStringLiteral("PnlOptions"));
  pages->setFrameStyle(QFrame::NoFrame);
  pages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pages->setWidgetResizable(true);
  pages->setWidget(NbkOptions);
  // as wide as the widest page beside its scroll bar: a short palette cuts no page's side
  pages->setMinimumSize(NbkOptions->minimumSizeHint().width() +
                            pages->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pages),
                        kPagesMinHeight);
  // the height the pages ask is the shown page's: the others' heights are left out
  const auto heightOfShownPage = [this](int shown) {
    for (int i = 0; i < NbkOptions->count(); ++i)
      NbkOptions->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == shown ? QSizePolicy::Preferred
                                                                              : QSizePolicy::Ignored);
  };
  // Applied once for the first page, then again at each page change.
  heightOfShownPage(NbkOptions->currentIndex());
  connect(NbkOptions, &QStackedWidget::currentChanged, this, heightOfShownPage);
  v->addWidget(pages, 1);
  v->addWidget(BuildColorArea(), 0, Qt::AlignHCenter);
  setWidget(root);
  // The palette is never narrower than its docked width of 93 pixels.
  root->setMinimumWidth(kClientWidth);
}

QWidget* TOutilsForm::BuildToolButtons() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  toolGroup_ = new QButtonGroup(this);
  // Exclusive, so checking one tool button unchecks the others, matching the single tool_.
  toolGroup_->setExclusive(true);
  const std::array<TToolRow, kToolCount>& rows = ToolRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const TToolRow& row = rows[i];
    auto* b = new TPaletteToolButton(box, ToolGlyph(row.Tool, false), ToolGlyph(row.Tool, true),
                                     settings_.AdvancedDisplay);
    b->setObjectName(QLatin1String(row.Button));
    b->setCheckable(true);
    b->setToolTip(Q(ToolButtonHint(row.Tool)));
    b->setAccessibleName(Q(ToolHint(row.Tool)));
    toolGroup_->addButton(b);
    // Three to a row in ToolRows' order: the seventh row (i 6) goes to row 2, column 0.
    grid->addWidget(b, int(i) / 3, int(i) % 3);
    // toolButtons_ is indexed by the tool rather than by the row's position, so ChooseTool and
    // UpdateToolButtonStates find a button from a TTool.
    toolButtons_[size_t(row.Tool)] = b;
    const TTool tool = row.Tool;
    // A click goes through ToolClicked, which applies the palette's pending edits before the tool
    // changes.
    connect(b, &QToolButton::clicked, this, [this, tool] { ToolClicked(tool); });
  }
  return box;
}

QWidget* TOutilsForm::BuildColorArea() {
  auto* area = new QWidget(this);
  auto* v = new QVBoxLayout(area);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(3);
  // the two colours overlapping, the swap and reset buttons at their corners, the hue
  // column beside them
  auto* colors = new QWidget(area);
  colors->setFixedSize(kStripWidth + 4, kHueHeight);
  PnlFond = new TColorSwatch(colors);
  PnlFond->setObjectName(QStringLiteral("PnlFond"));
  // The background swatch sits 18 pixels right and 16 down, under the foreground swatch raised at
  // the corner.
  PnlFond->move(18, 16);
  PnlCouleur = new TColorSwatch(colors);
  PnlCouleur->setObjectName(QStringLiteral("PnlCouleur"));
  PnlCouleur->move(0, 0);
  PnlCouleur->raise();
  // A click opens the shell's colour dialog on the swatch's colour and applies the result only
  // when the dialog accepts it.
  auto swatchClick = [this](bool background) {
    TColor c = GetPaletteColor(background);
    if (services_.PickColorWithDialog(c)) SetPaletteColor(c, background);
  };
  PnlCouleur->OnClick = [swatchClick] { swatchClick(false); };
  PnlFond->OnClick = [swatchClick] { swatchClick(true); };
  auto smallButton = [colors](const char* name, const QPixmap& glyph, QPoint at) {
    auto* b = new QToolButton(colors);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setIcon(QIcon(glyph));
    b->setIconSize(glyph.size());
    b->setFixedSize(glyph.size() + QSize(2, 2));
    b->move(at);
    return b;
  };
  QToolButton* swap = smallButton("ImgSwap", SwapColorsGlyph(), QPoint(43, 0));
  swap->setToolTip(Q(Tr(TextId::GetTrHntSwapColors)));
  connect(swap, &QToolButton::clicked, this, [this] {
    // Both colours are read before either is set, since SetPaletteColor overwrites foreground_ at
    // once.
    const TColor f = foreground_, b = background_;
    SetPaletteColor(b, false);
    SetPaletteColor(f, true);
  });
  QToolButton* reset = smallButton("ImgNB", ResetColorsGlyph(), QPoint(0, 41));
  reset->setToolTip(Q(Tr(TextId::GetTrHntResetColors)));
  connect(reset, &QToolButton::clicked, this, [this] {
    SetPaletteColor(clBlack, false);
    SetPaletteColor(clWhite, true);
  });
  ImgGrad2 = new TColorStrip(colors, kHueWidth, kHueHeight, -1);
  ImgGrad2->setObjectName(QStringLiteral("ImgGrad2"));
  // The hue column keeps to the right edge of the colours' box, beside the swatches.
  ImgGrad2->move(colors->width() - kHueWidth, 0);
  v->addWidget(colors);
  ImgGrad = new TColorStrip(area, kStripWidth, kStripHeight, 0);
  ImgGrad->setObjectName(QStringLiteral("ImgGrad"));
  v->addWidget(ImgGrad, 0, Qt::AlignHCenter);
  // Both strips share one handler: the left button picks the foreground, the right button the
  // background.
  const auto pick = [this](TColor c, bool background) { SetPaletteColor(c, background); };
  ImgGrad->OnPick = pick;
  ImgGrad2->OnPick = pick;
  auto* arrows = new QHBoxLayout;
  arrows->setSpacing(2);
  BtnPrevGrad = new TPrevNextButton(area);
  BtnPrevGrad->setObjectName(QStringLiteral("BtnPrevGrad"));
  BtnPrevGrad->SetStyle(stLeft);
  BtnPrevGrad->setToolTip(Q(Tr(TextId::GetTrHntPrevGradient)));
  BtnPrevGrad->setFixedSize(18, 14);
  // The arrows step the strip index through StepStrip from the current one.
  BtnPrevGrad->OnClick = [this] { SetStripIndex(StepStrip(strip_, -1)); };
  BtnNextGrad = new TPrevNextButton(area);
  BtnNextGrad->setObjectName(QStringLiteral("BtnNextGrad"));
  BtnNextGrad->SetStyle(stRight);
  BtnNextGrad->setToolTip(Q(Tr(TextId::GetTrHntNextGradient)));
  BtnNextGrad->setFixedSize(18, 14);
  BtnNextGrad->OnClick = [this] { SetStripIndex(StepStrip(strip_, 1)); };
  arrows->addStretch(1);
  arrows->addWidget(BtnPrevGrad);
  arrows->addWidget(BtnNextGrad);
  arrows->addStretch(1);
  v->addLayout(arrows);
  return area;
}

void TOutilsForm::BuildPages() {
  // in the notebook's order
  NbkOptions->addWidget(SelectionPage());
  NbkOptions->addWidget(PipettePage());
  NbkOptions->addWidget(LinePage());
  NbkOptions->addWidget(FillPage());
  NbkOptions->addWidget(BrushPage());
  NbkOptions->addWidget(AdvancedBrushPage());
  NbkOptions->addWidget(RadiusPage("RBGoutte", RBGoutte, TBGoutte, "TBGoutte"));
  NbkOptions->addWidget(MovePage());
  NbkOptions->addWidget(AirbrushPage());
  NbkOptions->addWidget(StampPage());
  NbkOptions->addWidget(MagicPage());
  NbkOptions->addWidget(RadiusPage("RBDoigt", RBDoigt, TBDoigt, "TBDoigt"));
  NbkOptions->addWidget(LayerPage());
  NbkOptions->addWidget(RetouchPage());
  // names[i] names the i-th page added above, so the two lists must keep the same order.
  static const char* const names[kToolPageCount] = {"pgSel",     "pgPipette", "pgLigne",  "pgRemplir", "pgDessin",
                                                    "pgDessin2", "pgGoutte",  "pgScroll", "pgAero",    "pgTampon",
                                                    "pgMagic",   "pgDoigt",   "pgCalque", "pgRetouche"};
  // ChooseTool shows a page by int(ToolRowOf(tool).Page), so the order of adding is the order of
  // TToolPage.
  for (int i = 0; i < kToolPageCount; ++i) NbkOptions->widget(i)->setObjectName(QLatin1String(names[i]));
}

QWidget* TOutilsForm::SelectionPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  for (int k = 0; k < kSelectionButtonCount; ++k) {
    // k is the grid position and n the button number that TB, the glyphs, the hint tables and
    // SelectionButtonClicked use: position 5 (row 1, column 2) shows button 10, and position 6
    // shows button 5.
    const int n = kSelectionOrder[k];
    auto* b = new TPaletteToolButton(page, SelectionGlyph(n, false), SelectionGlyph(n, true), settings_.AdvancedDisplay);
    b->setObjectName(Q("TB" + std::to_string(n)));
    // Button 6 has no menu row and takes the lasso caption; the others take their menu row's
    // caption, followed by their key in brackets when one is listed, as in "caption [A]".
    std::string hint = n == 6 ? CaptionOr(GetTrMnuSelLasso, "Lasso") : RowHint(kSelectionRows[n]);
    if (kSelectionKeys[n]) hint = hint + " [" + kSelectionKeys[n] + "]";
    b->setToolTip(Q(hint));
    grid->addWidget(b, k / 3, k % 3);
    TB[size_t(n)] = b;
    connect(b, &QToolButton::clicked, this, [this, n] { SelectionButtonClicked(n); });
  }
  v->addLayout(grid);
  // Ticking either box makes IsShapeToolDrawing true while the selection tool is chosen.
  CBContour = Check("CBContour", Caption(GetTrLblContour, "Contour"), page);
  CBRemplir = Check("CBRemplir", Caption(GetTrLblFill, "Remplir"), page);
  v->addWidget(CBContour);
  v->addWidget(CBRemplir);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::PipettePage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  LblR = new QLabel(page);
  LblR->setObjectName(QStringLiteral("LblR"));
  LblV = new QLabel(page);
  LblV->setObjectName(QStringLiteral("LblV"));
  LblB = new QLabel(page);
  LblB->setObjectName(QStringLiteral("LblB"));
  EdiHTML = new QLineEdit(page);
  EdiHTML->setObjectName(QStringLiteral("EdiHTML"));
  EdiHTML->setMaxLength(7);
  // The typed colour is applied when editing finishes; FlushPaletteEdits applies it too.
  connect(EdiHTML, &QLineEdit::editingFinished, this, [this] { ApplyWebColor(); });
  for (QWidget* w : std::initializer_list<QWidget*>{LblR, LblV, LblB}) v->addWidget(w);
  v->addWidget(Label(Caption(GetTrLblWeb, "Web"), page));
  v->addWidget(EdiHTML);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::LinePage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  EdiLineWidth = Spin("EdiLineWidth", 1, 100, 2, page);
  EdiLineAlpha = Spin("EdiLineAlpha", 10, 100, 100, page);
  CBLisserLigne = Check("CBLisserLigne", Caption(GetTrLblAntialias, "Lisser"), page);
  CBLisserLigne->setChecked(true);
  v->addWidget(Label(Caption(GetTrLblWidth, "Largeur"), page));
  v->addWidget(EdiLineWidth);
  v->addWidget(Label(Caption(GetTrLblOpacity, "Opacité"), page));
  v->addWidget(EdiLineAlpha);
  v->addWidget(CBLisserLigne);
  // A new width reaches the view through RefreshImageMode, which copies LineWidth into it.
  EdiLineWidth->OnChange = [this] { RefreshImageMode(); };
  // the two arrow boxes exclude each other; their pictures toggle them
  auto arrowRow = [&](const char* box, const char* picture, bool both) {
    auto* h = new QHBoxLayout;
    h->setSpacing(2);
    QCheckBox* c = Check(box, QString(), page);
    auto* img = new QToolButton(page);
    img->setObjectName(QLatin1String(picture));
    img->setAutoRaise(true);
    img->setIcon(QIcon(ArrowGlyph(both)));
    img->setIconSize(ArrowGlyph(both).size());
    img->setToolTip(Caption(GetTrLblArrow, "Flèche"));
    // the box shows no text: its hint says which arrows its picture draws
    c->setToolTip(Q(Tr(both ? TextId::GetTrHntArrowBoth : TextId::GetTrHntArrowStart)));
    // Clicking the picture toggles its box, so the picture acts as the box's label.
    connect(img, &QToolButton::clicked, c, [c] { c->toggle(); });
    h->addWidget(c);
    h->addWidget(img);
    h->addStretch(1);
    v->addLayout(h);
    return c;
  };
  CBFleche2 = arrowRow("CBFleche2", "ImgFleche2", false);
  CBFleche1 = arrowRow("CBFleche1", "ImgFleche1", true);
  // Ticking either arrow box unticks the other; unticking one leaves both off.
  connect(CBFleche2, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CBFleche1->setChecked(false);
  });
  connect(CBFleche1, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CBFleche2->setChecked(false);
  });
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::FillPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  EdiFillTolerance = Spin("EdiFillTolerance", 0, 100, 30, page);
  EdiFillAlpha = Spin("EdiFillAlpha", 10, 100, 100, page);
  CBMotifRemplir = Check("CBMotifRemplir", Caption(GetTrLblPattern, "Motif"), page);
  v->addWidget(Label(Caption(GetTrLblTolerance, "Tolérance"), page));
  v->addWidget(EdiFillTolerance);
  v->addWidget(Label(Caption(GetTrLblOpacity, "Opacité"), page));
  v->addWidget(EdiFillAlpha);
  v->addWidget(CBMotifRemplir);
  v->addStretch(1);
  return page;
}

QComboBox* TOutilsForm::MakeSizeBox(const char* name, QWidget* parent, const char* value) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  MakeNumberList(*box, kSizeMax);
  for (const char* item : {"3", "5", "7", "10", "15", "20", "30", "50", "70", "100"}) box->addItem(QLatin1String(item));
  box->setCurrentText(QLatin1String(value));
  // A typed size is checked when editing finishes and a chosen one when it is activated; both go
  // through ApplySizeBox.
  connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { ApplySizeBox(box); });
  connect(box, &QComboBox::activated, this, [this, box](int) { ApplySizeBox(box); });
  return box;
}

QSlider* TOutilsForm::SliderRow(QVBoxLayout* column, const char* name, int min, int max, int value,
                                const QString& caption, bool strength) {
  // The label and slider go onto the page that owns the column.
  QWidget* page = column->parentWidget();
  QLabel* label = Label(caption, page);
  QSlider* s = Slider(name, min, max, value, page);
  if (strength) {
    // A strength slider's label shows ten times its value: 6 shows as 60.
    auto show = [label](int v) { label->setText(Q(Format(GetTrFmtIntensity, {v * 10}))); };
    show(value);
    connect(s, &QSlider::valueChanged, label, show);
  }
  column->addWidget(label);
  column->addWidget(s);
  return s;
}

QWidget* TOutilsForm::BrushPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  TlbDessin1 = new TTipBar(page, kBrushTipCount, 3, &BrushTipGlyph);
  TlbDessin1->setObjectName(QStringLiteral("TlbDessin1"));
  TlbDessin1->OnClick = [this](int i) { TipClicked(false, i); };
  v->addWidget(TlbDessin1, 0, Qt::AlignHCenter);
  LblTailleBrush = Label(Caption(GetTrLblSize, "Taille"), page);
  v->addWidget(LblTailleBrush);
  CBTailleBrush = MakeSizeBox("CBTailleBrush", page, "10");
  v->addWidget(CBTailleBrush);
  TBDessin = SliderRow(v, "TBDessin", 1, 10, 10, Caption(GetTrLblPressure, "Pression"), false);
  CBGrad = Check("CBGrad", Caption(GetTrLblRainbow, "Arc-en-ciel"), page);
  v->addWidget(CBGrad);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::AdvancedBrushPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  TlbDessin2 = new TTipBar(page, kAdvancedTipCount, 3, &AdvancedTipGlyph);
  TlbDessin2->setObjectName(QStringLiteral("TlbDessin2"));
  TlbDessin2->OnClick = [this](int i) { TipClicked(true, i); };
  v->addWidget(TlbDessin2, 0, Qt::AlignHCenter);
  QRadioButton** scales[3] = {&RBx1, &RBx2, &RBx3};
  for (int i = 0; i < 3; ++i) {
    *scales[i] = Radio("RBx" + std::to_string(i + 1), Q(Format(TrFixFmtTipScale, {i + 1})), page);
    v->addWidget(*scales[i]);
  }
  RBx1->setChecked(true);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::RadiusPage(const char* prefix, std::array<QRadioButton*, 4>& radios, QSlider*& strength,
                                 const char* sliderName) {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  // Only the retouch page gets the mode list, above its radios; RetouchPage fills it.
  if (std::string_view(prefix) == "RBRetouche") {
    CBRetouche = new QComboBox(page);
    CBRetouche->setObjectName(QStringLiteral("CBRetouche"));
    v->addWidget(CBRetouche);
  }
  static const char* const suffixes[4] = {"Precis", "Moyen", "Large", "XLarge"};
  const QString captions[4] = {Caption(GetTrLblPrecise, "Précis"), Caption(GetTrLblMedium, "Moyen"),
                               Caption(GetTrLblLarge, "Large"), Caption(GetTrLblVeryLarge, "Très large")};
  for (int i = 0; i < 4; ++i) {
    radios[size_t(i)] = Radio(std::string(prefix) + suffixes[i], captions[i], page);
    v->addWidget(radios[size_t(i)]);
  }
  // The second radio (medium) starts checked, and the strength slider starts at 6 of 10.
  radios[1]->setChecked(true);
  strength = SliderRow(v, sliderName, 1, 10, 6, QString(), true);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::MovePage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  RBScroll[0] = Radio("RBScrollFluide", Caption(GetTrLblPrecise, "Précis"), page);
  RBScroll[1] = Radio("RBScrollMoyen", Caption(GetTrLblMedium, "Moyen"), page);
  RBScroll[2] = Radio("RBScrollSacade", Caption(GetTrLblFast, "Saccadé"), page);
  for (QRadioButton* r : RBScroll) v->addWidget(r);
  // The middle speed starts checked; TTool_ reads the checked index through CheckedIndex.
  RBScroll[1]->setChecked(true);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::AirbrushPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  v->addWidget(Label(Caption(GetTrLblSize, "Taille"), page));
  CBTailleBrush2 = MakeSizeBox("CBTailleBrush2", page, "30");
  v->addWidget(CBTailleBrush2);
  TBPressionAero = SliderRow(v, "TBPressionAero", 1, 10, 6, Caption(GetTrLblPressure, "Pression"), false);
  TBDispersionAero = SliderRow(v, "TBDispersionAero", 0, 10, 4, Caption(GetTrLblDispersion, "Dispersion"), false);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::StampPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  v->addWidget(Label(Caption(GetTrLblSize, "Taille"), page));
  CBTailleBrush3 = MakeSizeBox("CBTailleBrush3", page, "20");
  v->addWidget(CBTailleBrush3);
  TBTampon = SliderRow(v, "TBTampon", 1, 10, 10, Caption(GetTrLblPressure, "Pression"), false);
  CBTamponFixe = Check("CBTamponFixe", Caption(GetTrLblFixed, "Fixe"), page);
  CBTamponMotif = Check("CBTamponMotif", Caption(GetTrLblPattern, "Motif"), page);
  v->addWidget(CBTamponFixe);
  v->addWidget(CBTamponMotif);
  // a new mode asks for a new source
  connect(CBTamponFixe, &QCheckBox::clicked, this, [this] {
    if (TNewImgForm* w = services_.GetActiveImgForm()) {
      // A click on the fixed box forgets the active window's source and offset, so the next clone
      // stroke's Begin finds X below 0 and asks for a source.
      w->CloneSource = TPoint{-1, -1};
      w->CloneOffsetSet = false;
    }
  });
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::MagicPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  EdiMagicTolerance = Spin("EdiMagicTolerance", 0, 100, 30, page);
  CBMagicCouleur = Check("CBMagicCouleur", Caption(GetTrLblColor, "Couleur"), page);
  v->addWidget(Label(Caption(GetTrLblTolerance, "Tolérance"), page));
  v->addWidget(EdiMagicTolerance);
  v->addWidget(CBMagicCouleur);
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::LayerPage() {
  auto* page = new QWidget;
  QVBoxLayout* v = Column(page);
  LblNomCalque = new QLabel(page);
  LblNomCalque->setObjectName(QStringLiteral("LblNomCalque"));
  QFont f = LblNomCalque->font();
  f.setUnderline(true);
  LblNomCalque->setFont(f);
  // Ignored horizontally, so a long name never widens the palette; ShowLayerName elides it to the
  // width the label gets.
  LblNomCalque->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  v->addWidget(LblNomCalque);
  v->addWidget(Label(Caption(GetTrLblOpacity, "Opacité"), page));
  TBAlphaCalque = Slider("TBAlphaCalque", 10, 100, 100, page);
  // A page step of 10: a click in the groove moves the opacity by ten percent.
  TBAlphaCalque->setPageStep(10);
  v->addWidget(TBAlphaCalque);
  Label15 = new QLabel(page);
  Label15->setObjectName(QStringLiteral("Label15"));
  v->addWidget(Label15);
  CBVisible = Check("CBVisible", Caption(GetTrLblVisible, "Visible"), page);
  CBLocked = Check("CBLocked", Caption(GetTrLblLocked, "Verrou"), page);
  v->addWidget(CBVisible);
  v->addWidget(CBLocked);
  // the layer commands most used beside the layers, run as the menu runs them
  auto* row = new QGridLayout;
  row->setSpacing(0);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(page);
    b->setObjectName(Q(std::string("BtnCalque") + kLayerCommands[i]));
    b->setAutoRaise(true);
    b->setIcon(QIcon(LayerCommandGlyph(i)));
    b->setIconSize(QSize(kToolGlyphSize, kToolGlyphSize));
    b->setToolTip(Q(RowHint(kLayerCommands[i])));
    const char* command = kLayerCommands[i];
    connect(b, &QToolButton::clicked, this, [this, command] {
      // Pending edits are applied before the command runs.
      FlushPaletteEdits();
      commands_.Trigger(command);
    });
    // Each button follows its action's enabled state whenever the action changes.
    if (QAction* a = commands_.Action(command))
      connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
    row->addWidget(b, i / 3, i % 3);
    layerButtons_.emplace_back(b, command);
  }
  v->addLayout(row);
  Label15->setText(Q(Format(TrFixFmtPercent, {100})));
  // The opacity goes to the layer at every change that ends: a click in the groove, the
  // wheel, a key, a drag let go (not at each step of the drag).
  connect(TBAlphaCalque, &QSlider::valueChanged, this, [this](int value) {
    Label15->setText(Q(Format(TrFixFmtPercent, {value})));
    // While the slider is dragged only the percentage label follows; the value is applied once, at
    // release.
    if (!TBAlphaCalque->isSliderDown()) ApplyLayerOpacity();
  });
  connect(TBAlphaCalque, &QSlider::sliderReleased, this, [this] { ApplyLayerOpacity(); });
  // clicked, not toggled: only a user's click reaches the layer, because setChecked from
  // RefreshLayerPage emits no clicked signal.
  connect(CBVisible, &QCheckBox::clicked, this, [this](bool on) { ApplyLayerFlag(true, on); });
  connect(CBLocked, &QCheckBox::clicked, this, [this](bool on) { ApplyLayerFlag(false, on); });
  v->addStretch(1);
  return page;
}

QWidget* TOutilsForm::RetouchPage() {
  QWidget* page = RadiusPage("RBRetouche", RBRetouche, TBRetouche, "TBRetouche");
  const std::string color = CaptionOr(GetTrLblColor, "Couleur");
  // the gamma steps named as the gamma command, once a translation names it
  const std::string gamma = IsTextFilled(GetTrMnuGamma) ? CleanMenuCaption(Tr(GetTrMnuGamma)) : std::string();
  // Five entries: gamma down and up, named after the gamma command when a translation names it and
  // from fixed texts otherwise, then colour down, colour up and red eye.
  CBRetouche->addItems({Q(gamma.empty() ? Tr(TrFixRetouchGammaDown) : gamma + " (-)"),
                        Q(gamma.empty() ? Tr(TrFixRetouchGammaUp) : gamma + " (+)"), Q(color + " (-)"),
                        Q(color + " (+)"), Caption(GetTrLblRedEye, "Oeil rouge")});
  CBRetouche->setCurrentIndex(int(TRetouchMode::RedEye));
  return page;
}

// --- Choosing tools and tips ----------------------------------------------------------------

void TOutilsForm::ToolClicked(TTool tool) {
  // Pending typed values apply before the tool changes, and focus then goes back to the document
  // so its keys work.
  FlushPaletteEdits();
  ChooseTool(tool);
  FocusMainWindow();
}

void TOutilsForm::ChooseTool(TTool tool) {
  // A stroke in progress ends before the tool changes, closing its undo step.
  if (strokes_->Active()) strokes_->End();
  tool_ = tool;
  toolButtons_[size_t(tool)]->setChecked(true);
  NbkOptions->setCurrentIndex(int(ToolRowOf(tool).Page));
  // The eraser shares the brush page, and its page hides the rainbow box.
  CBGrad->setVisible(tool != TTool::Eraser);
  // A new tool forgets the brush's last point, so a Shift-click cannot draw a line on from another
  // tool's stroke.
  strokes_->ForgetStrokePoint();
  if (tool == TTool::Layer) {
    // The layer tool hides the selection and loads the layer page from the active layer.
    services_.LayerHost().HideSelection();
    RefreshLayerPage();
  }
  // Applying the kept tip again sets the bar's mark and decides whether the size box is enabled.
  if (tool == TTool::Brush || tool == TTool::Eraser) TipClicked(false, brushTip_);
  if (tool == TTool::AdvancedBrush) TipClicked(true, advancedTip_);
  RefreshImageMode();
  services_.UpdateStatusBar();
}

void TOutilsForm::SelectTool(int number) {
  const TTool tool = ToolForNumber(number);
  // The button's own state: a palette disabled under a dialog's lock still takes the
  // tool that dialog chooses.
  if (!toolButtons_[size_t(tool)]->isEnabledTo(this)) return;
  ToolClicked(tool);
}

void TOutilsForm::TipClicked(bool advanced, int index) {
  if (advanced) {
    advancedTip_ = index;
    TlbDessin2->SetCurrent(index);
  } else {
    brushTip_ = index;
    TlbDessin1->SetCurrent(index);
    // Only generated tips take a size; any other tip disables the size box and its label.
    const bool sized = GeneratedTipAt(index) != TGeneratedTip::None;
    CBTailleBrush->setEnabled(sized);
    LblTailleBrush->setEnabled(sized);
  }
  strokes_->ForgetStrokePoint();
}

void TOutilsForm::SelectionButtonClicked(int button) {
  FlushPaletteEdits();
  // Button 7 only loads a selection, through its command.
  if (button == 7) {
    commands_.Trigger("MenuSelCharger");
    return;
  }
  const TSelectionControl* sel = services_.GetActiveSelection();
  // With a visible selection, buttons 8, 11 and 9 run their fit commands; when the command does
  // not run they fall through to choosing a shape.
  if ((button == 8 || button == 11 || button == 9) && sel && sel->Visible) {
    const char* fit = button == 8 ? "MenuSelAdapter0" : button == 11 ? "MenuSelAdapter3" : "MenuSelAdapter2";
    if (commands_.Trigger(fit)) return;
  }
  const int number = kSelectionNumbers[button];
  // Numbers above 10 are capped: button 6's 11 becomes shape 10, the same as button 5's, but with
  // freehand set.
  const TMyShape kind = TMyShape(std::min(number, 10));
  const bool freehand = number >= 11;
  // A hook, when set, chooses the selection tool; otherwise the active view takes the shape
  // directly.
  if (Hooks.SelectSelectionTool) {
    Hooks.SelectSelectionTool(kind, freehand);
  } else if (TNewImgForm* w = services_.GetActiveImgForm()) {
    // the lasso draws free-hand, the polygon vertex by vertex
    w->View().SetSelShape(kind);
    w->View().MultiLine = kind == ssPolygon && !freehand;
  }
  RefreshImageCursor();
}

bool TOutilsForm::IsPipetteToolActive(Qt::KeyboardModifiers mods) const {
  if (tool_ == TTool::Pipette) return true;
  // Holding Ctrl turns the painting, line, fill and airbrush tools into the pipette for as long as
  // it is held.
  if (!(mods & Qt::ControlModifier)) return false;
  switch (tool_) {
    case TTool::Brush:
    case TTool::AdvancedBrush:
    case TTool::Eraser:
    case TTool::Line:
    case TTool::Fill:
    case TTool::Airbrush: return true;
    default: return false;
  }
}

// This overload reads the keyboard's current modifiers.
bool TOutilsForm::IsPipetteToolActive() const { return IsPipetteToolActive(QGuiApplication::keyboardModifiers()); }

bool TOutilsForm::IsBrushToolActive() const {
  return tool_ == TTool::Brush || tool_ == TTool::AdvancedBrush || tool_ == TTool::Eraser;
}

// The stamp clones unless its pattern box is ticked.
bool TOutilsForm::IsCloneStampActive() const { return tool_ == TTool::Stamp && !CBTamponMotif->isChecked(); }

bool TOutilsForm::IsCloneSourcePicking(Qt::KeyboardModifiers mods) const {
  return IsCloneStampActive() && (mods & Qt::ControlModifier);
}

bool TOutilsForm::IsShapeToolDrawing() const {
  // the palette is disabled while a shape is dragged: the boxes' own state counts
  const auto ticked = [this](const QCheckBox* box) { return box->isChecked() && box->isEnabledTo(this); };
  return tool_ == TTool::Selection && (ticked(CBContour) || ticked(CBRemplir));
}

std::optional<TStrokeKind> TOutilsForm::StrokeKind() const {
  switch (tool_) {
    case TTool::Brush:
    case TTool::AdvancedBrush:
    case TTool::Eraser: return TStrokeKind::Brush;
    case TTool::Blur: return TStrokeKind::Blur;
    case TTool::Smudge: return TStrokeKind::Smudge;
    case TTool::Airbrush: return TStrokeKind::Airbrush;
    case TTool::Stamp: return CBTamponMotif->isChecked() ? TStrokeKind::Pattern : TStrokeKind::Clone;
    case TTool::Retouch: return TStrokeKind::Retouch;
    default: return std::nullopt;
  }
}

// The selection, layer and line tools leave the pointer to the view itself (null) unless a pipette
// is in effect; every other tool is driven through TTool_.
TImageTool* TOutilsForm::ActiveTool() {
  if (tool_ == TTool::Selection || tool_ == TTool::Layer || tool_ == TTool::Line)
    return IsPipetteToolActive() ? imageTool_.get() : nullptr;
  return imageTool_.get();
}

// --- Colours ----------------------------------------------------------------------------------

void TOutilsForm::SetPaletteColor(TColor color, bool background) {
  // A background colour only updates its swatch; a foreground colour also refreshes the pipette
  // page and the colour popups' default colour.
  if (background) {
    background_ = color;
    PnlFond->SetColor(color);
    return;
  }
  foreground_ = color;
  PnlCouleur->SetColor(color);
  UpdatePipettePage();
  SetColorEditDefaultColor(color);
}

void TOutilsForm::UpdatePipettePage() {
  // The labels and the web field show the foreground as plain RGB through ColorToRGB.
  const TColor c = ColorToRGB(foreground_);
  LblR->setText(Q(Format(TrFixFmtPipetteRed, {int(GetRValue(c))})));
  LblV->setText(Q(Format(TrFixFmtPipetteGreen, {int(GetGValue(c))})));
  LblB->setText(Q(Format(TrFixFmtPipetteBlue, {int(GetBValue(c))})));
  EdiHTML->setText(Q(ColorToHexStr(c, true)));
}

void TOutilsForm::SetStripIndex(int index) {
  strip_ = StripFromSettings(index);
  ImgGrad->SetIndex(strip_);
}

// --- Options ------------------------------------------------------------------------------------

int TOutilsForm::LineWidth() const { return EdiLineWidth->CheckValue(EdiLineWidth->Value()); }

void TOutilsForm::ApplySizeBox(QComboBox* box) {
  // The stamp's box has its own least size; the text is rewritten only when it differs from the
  // number read.
  const int v = ReadSizeText(box->currentText().toStdString(), box == CBTailleBrush3 ? kStampSizeMin : kBrushSizeMin);
  if (box->currentText() != QString::number(v)) box->setEditText(QString::number(v));
}

void TOutilsForm::ApplyWebColor() {
  // The current foreground is passed as HexStrToColor's fallback.
  SetPaletteColor(HexStrToColor(EdiHTML->text().toStdString(), ColorToRGB(foreground_), true), false);
}

bool TOutilsForm::PaletteEditHasFocus() const {
  // a spin edit's or an editable list's own line, or the list itself
  QWidget* f = QApplication::focusWidget();
  // Only a focus inside this palette counts.
  if (!f || !isAncestorOf(f)) return false;
  if (qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f)) return true;
  auto* list = qobject_cast<QComboBox*>(f);
  return list && list->isEditable();
}

bool TOutilsForm::FlushPaletteEdits() {
  // Nothing is applied, and the result is false, while the palette is hidden or the shell refuses
  // a tool action.
  if (!IsToolPaletteShown() || !services_.CanStartToolAction()) return false;
  const bool hadFocus = PaletteEditHasFocus();
  // Setting each spin edit to its own value makes it take that value again.
  for (TSpinEdit2* e : {EdiLineWidth, EdiLineAlpha, EdiFillTolerance, EdiFillAlpha, EdiMagicTolerance})
    e->SetValue(e->Value());
  for (QComboBox* box : {CBTailleBrush, CBTailleBrush2, CBTailleBrush3}) ApplySizeBox(box);
  ApplyWebColor();
  if (!hadFocus) return false;
  FocusMainWindow();
  return true;
}

void TOutilsForm::FocusMainWindow() {
  // A floating palette that is the active window stays active and only moves focus to the
  // foreground swatch, away from any edit.
  if (isFloating() && isActiveWindow()) {
    PnlCouleur->setFocus();
    return;
  }
  // Otherwise the active document's view takes focus, or the main window when no document is open.
  if (TNewImgForm* w = services_.GetActiveImgForm()) w->View().setFocus();
  else main_.setFocus();
}

// --- Following the documents --------------------------------------------------------------------

void TOutilsForm::UpdateToolButtonStates() {
  TToolFacts f;
  // With no document, or one without layers, the facts stay as constructed.
  if (TNewImgForm* w = services_.GetActiveImgForm(); w && w->Image().GetLayerCount() > 0) {
    const TLayeredImage& image = w->Image();
    f.Document = true;
    // More than 256 colours counts as true colour.
    f.TrueColor = image.ColorCount >= 257;
    f.Blocked = IsActiveLayerBlocked(&image);
    f.UpperLayer = IsUpperLayerActive(&image);
    f.BaseTransparent = image.Layers[0].Image.Transparent;
    f.TextLayer = IsTextLayerActive(&image);
  }
  const TToolEnabling e = ToolEnabling(f);
  for (const TToolRow& row : ToolRows()) toolButtons_[size_t(row.Tool)]->setEnabled(e[row.Tool]);
  // A tool that has become disabled gives way to the selection tool.
  if (!e[tool_] && tool_ != TTool::Selection) ChooseTool(TTool::Selection);
  for (size_t i = 0; i < TB.size(); ++i) TB[i]->setEnabled(e.SelectionPage);
  // The load button (7) also needs its command enabled.
  TB[7]->setEnabled(e.SelectionPage && commands_.IsEnabled("MenuSelCharger"));
  CBContour->setEnabled(e.ShapeOptions);
  CBRemplir->setEnabled(e.ShapeOptions);
  // the pattern fill and the pattern stamp need a pattern
  const bool pattern = !services_.FillPattern().Empty();
  // Without a fill pattern both pattern boxes are unticked, so the stamp clones again, and the
  // fixed box is enabled.
  if (!pattern) {
    CBMotifRemplir->setChecked(false);
    CBTamponMotif->setChecked(false);
    CBTamponFixe->setEnabled(true);
  }
  CBMotifRemplir->setEnabled(pattern);
  CBTamponMotif->setEnabled(pattern);
  for (auto& [button, command] : layerButtons_) button->setEnabled(commands_.IsEnabled(command));
  // The layer page is reloaded only while its tool is chosen.
  if (tool_ == TTool::Layer) RefreshLayerPage();
  RefreshImageMode();
}

void TOutilsForm::RefreshLayerPage() {
  // loadingLayerPage_ keeps the setValue and setChecked calls below from reaching
  // ApplyLayerOpacity and ApplyLayerFlag.
  loadingLayerPage_ = true;
  TNewImgForm* w = services_.GetActiveImgForm();
  TLayerItem* layer = w ? w->Image().GetActiveLayer() : nullptr;
  layerName_ = layer ? Q(layer->GetDisplayName()) : QString();
  ShowLayerName();
  if (!layer) {
    // Without a layer the page's controls are disabled; the lock box keeps its tick.
    for (QWidget* c : std::initializer_list<QWidget*>{TBAlphaCalque, Label15, CBVisible, CBLocked}) c->setEnabled(false);
    loadingLayerPage_ = false;
    return;
  }
  CBLocked->setEnabled(true);
  CBLocked->setChecked(layer->Locked);
  if (IsActiveImageEditable(&w->Image())) {
    // the background has neither an opacity nor a visibility of its own here
    TBAlphaCalque->setValue(100);
    TBAlphaCalque->setEnabled(false);
    Label15->setEnabled(false);
    CBVisible->setChecked(true);
    CBVisible->setEnabled(false);
  } else {
    // The slider keeps to its 10 to 100 range, so a layer at 5 shows 10; a locked layer's opacity
    // cannot be changed.
    TBAlphaCalque->setValue(std::clamp(int(layer->Opacity), 10, 100));
    TBAlphaCalque->setEnabled(!layer->Locked);
    Label15->setEnabled(true);
    CBVisible->setChecked(layer->Visible);
    CBVisible->setEnabled(true);
  }
  Label15->setText(Q(Format(TrFixFmtPercent, {TBAlphaCalque->value()})));
  loadingLayerPage_ = false;
}

void TOutilsForm::ShowLayerName() {
  // one line, shortened in its middle when it is too long; the hint shows it whole
  const int room = std::max(1, LblNomCalque->contentsRect().width());
  const QString shown = LblNomCalque->fontMetrics().elidedText(layerName_, Qt::ElideMiddle, room);
  LblNomCalque->setText(shown);
  // The full name becomes the hint only when the shown text was elided.
  LblNomCalque->setToolTip(shown == layerName_ ? QString() : WrappableHint(layerName_));
}

void TOutilsForm::ApplyLayerOpacity() {
  // Values set while the page loads are not changes.
  if (loadingLayerPage_) return;
  TNewImgForm* w = services_.GetActiveImgForm();
  TLayerItem* layer = w ? w->Image().GetActiveLayer() : nullptr;
  const int opacity = TBAlphaCalque->value();  // the step's start refreshes the page
  // Nothing happens without a layer, when IsActiveImageEditable holds (the case RefreshLayerPage
  // disables), or when the opacity is unchanged, so no empty undo step is made.
  if (!layer || IsActiveImageEditable(&w->Image()) || layer->Opacity == opacity) return;
  // an undo step of its own, which keeps no pixels: the opacity before the change
  std::string caption = CaptionOr(GetTrLblOpacity, Tr(TrFixLblOpacity));
  while (!caption.empty() && (caption.back() == ':' || caption.back() == ' ')) caption.pop_back();
  // The caption, stripped of trailing colons and spaces ("Opacité :" becomes "Opacité"), names the
  // step.
  TUndoLayerItem* step = services_.Operations().BeginUndoableOperation(ukStroke, caption, false);
  if (!step) return;
  KeepLayerLook(*step);
  SetUndoStepParam(*step, upNoFade, 1);
  layer->Opacity = uint8_t(opacity);
  // A text layer's data keeps the same opacity as the layer.
  if (auto* text = dynamic_cast<TTextData*>(layer->Data.get())) text->Opacity = layer->Opacity;
  services_.RefreshLayerNavigator();
  w->Image().InvalidateImage();
  if (services_.Hooks.UpdateCommandStates) services_.Hooks.UpdateCommandStates();
}

void TOutilsForm::ApplyLayerFlag(bool visible, bool on) {
  if (loadingLayerPage_) return;
  TNewImgForm* w = services_.GetActiveImgForm();
  TLayerItem* layer = w ? w->Image().GetActiveLayer() : nullptr;
  if (!layer) return;
  // visible chooses the Visible flag and otherwise the Locked flag; locking also disables the
  // opacity slider. These changes make no undo step here.
  if (visible) {
    layer->Visible = on;
    w->Image().InvalidateImage();
  } else {
    layer->Locked = on;
    TBAlphaCalque->setEnabled(!on && !IsActiveImageEditable(&w->Image()));
  }
  services_.RefreshLayerNavigator();
  w->NoteLayersChanged();
  if (services_.Hooks.UpdateCommandStates) services_.Hooks.UpdateCommandStates();
}

void TOutilsForm::RefreshImageMode() {
  TNewImgForm* w = services_.GetActiveImgForm();
  if (!w) return;
  // The window's selection stays unlocked only for the layer and selection tools, and only while
  // no shell lock is held.
  const bool locked = services_.ShellLock() != nullptr || !(tool_ == TTool::Layer || tool_ == TTool::Selection);
  TMyImageLayered& view = w->View();
  TSelMode mode = smShape;
  // The line tool draws lines, the layer tool moves layers, the wand and every locked case draw no
  // selection, and the rest draw shapes.
  if (tool_ == TTool::Line) mode = smLine;
  else if (tool_ == TTool::Layer) mode = smMoveLayer;
  else if (tool_ == TTool::MagicWand || locked) mode = smNone;
  // A drag in progress keeps its mode and line settings; the lock and the cursor still update.
  if (!view.IsTracking()) {
    view.SetSelectionMode(mode);
    view.SetLineShape(ssLineWidth);
    view.LineWidth = LineWidth();
  }
  w->Selection().SetLocked(locked);
  RefreshImageCursor();
}

// The image's context menu opens only for the layer and selection tools.
bool TOutilsForm::ImagePopupAllowed() const { return tool_ == TTool::Layer || tool_ == TTool::Selection; }

void TOutilsForm::RefreshImageCursor() {
  TNewImgForm* active = services_.GetActiveImgForm();
  // Every window is visited; inactive ones get cursor 0 as both their image and default cursor.
  for (TNewImgForm* w : services_.Windows().Windows()) {
    int image = 0, fallback = -1;  // -1: as the image cursor
    if (w == active) {
      const TMyImageLayered& view = w->View();
      // The first match wins: a tool dialog or the pipette, then the line mode, then the tools in
      // turn; the clone-source check comes before the plain stamp so that Ctrl shows its cursor.
      // Where fallback stays -1, the default cursor is the image cursor.
      if (services_.GetActiveToolDialog() || IsPipetteToolActive()) image = 5;
      else if (view.SelectionMode() == smLine) image = 7;
      else if (tool_ == TTool::Layer) image = 0;
      else if (tool_ == TTool::Fill) image = 8, fallback = 0;
      else if (tool_ == TTool::MagicWand) image = 16, fallback = 0;
      else if (IsBrushToolActive()) image = -3;
      else if (tool_ == TTool::Blur) image = 9;
      else if (tool_ == TTool::Smudge) image = 17;
      else if (tool_ == TTool::Retouch) image = 18;
      else if (tool_ == TTool::Move) image = -22, fallback = 0;
      else if (tool_ == TTool::Airbrush) image = 10;
      else if (IsCloneSourcePicking(QGuiApplication::keyboardModifiers())) image = 11, fallback = 0;
      else if (tool_ == TTool::Stamp) image = -3;
      else if (view.SelShape() == ssPolygon) image = view.MultiLine ? 12 : 6;
    }
    w->View().SetImgCursor(ToolCursor(image));
    w->View().SetDefaultCursor(ToolCursor(fallback == -1 ? image : fallback));
    w->View().RefreshCursor();
  }
}

// --- Showing, hiding, docking -------------------------------------------------------------------

bool TOutilsForm::IsToolPaletteShown() const { return !QCoreApplication::closingDown() && shown_; }

void TOutilsForm::ShowPalette() {
  shown_ = true;
  // A floating palette is positioned before it shows.
  if (isFloating()) PlaceFloating();
  show();
  raise();
  // The tool states are brought up to date each time the palette appears.
  UpdateToolButtonStates();
  RefreshDockState();
  if (QAction* a = commands_.Action("MenuAffichageOutils")) a->setChecked(true);
}

void TOutilsForm::HidePalette() {
  // A stroke is ended first; outside shutdown the tool goes back to the selection, so no painting
  // tool stays chosen without its palette.
  if (strokes_->Active()) strokes_->End();
  if (!QCoreApplication::closingDown()) ChooseTool(TTool::Selection);
  shown_ = false;
  // The settings are stored while the position is still that of the shown window.
  StoreSettings();
  hide();
  RefreshDockState();
  if (QAction* a = commands_.Action("MenuAffichageOutils")) a->setChecked(false);
}

void TOutilsForm::StoreSettings() {
  // The position is stored only once a floating palette has been placed; while docked, the stored
  // position is kept.
  if (isFloating() && placed_) {
    settings_.PaletteX = x();
    settings_.PaletteY = y();
  }
  settings_.ToolsPalette = shown_;
  settings_.Color1 = foreground_;
  settings_.Color2 = background_;
  settings_.Palette = strip_;
}

int TOutilsForm::GetPaletteAlignment() const {
  // 0 floating, 1 docked left, 2 otherwise, the values SetPaletteAlignment and the constructor
  // read from ToolsAlignment.
  if (isFloating()) return 0;
  return main_.dockWidgetArea(const_cast<TOutilsForm*>(this)) == Qt::LeftDockWidgetArea ? 1 : 2;
}

void TOutilsForm::SetPaletteAlignment(int alignment) {
  // Out-of-range values are clamped, and the value is stored even when the palette already has
  // that alignment.
  alignment = std::clamp(alignment, 0, 2);
  settings_.ToolsAlignment = alignment;
  if (alignment == GetPaletteAlignment()) return;
  const bool visible = !isHidden();
  hide();
  if (alignment == 0) {
    // Floating anew forgets the stored position, so PlaceFloating puts the palette at its default
    // place.
    settings_.PaletteX = settings_.PaletteY = -1;
    placed_ = false;
    setFloating(true);
  } else {
    setFloating(false);
    main_.addDockWidget(alignment == 1 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, this);
  }
  // A hidden palette stays hidden; a visible one is placed and shown again.
  if (visible) {
    if (alignment == 0) PlaceFloating();
    show();
  }
  RefreshDockState();
}

void TOutilsForm::PlaceFloating() {
  // Placed only once; SetPaletteAlignment clears the flag when switching to floating.
  if (placed_) return;
  QWidget* root = widget();
  // At least the floating client size, larger when the contents ask for more.
  resize(std::max(kClientWidth, root->sizeHint().width()), std::max(kClientHeight, root->sizeHint().height()));
  // Without a screen, a fixed 1920 by 1080 area is used.
  const QRect screen = main_.screen() ? main_.screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  if (settings_.PaletteX != -1 && settings_.PaletteY != -1) {
    // A stored position is pulled onto the screen: with the screen's right edge at 1919, a
    // 100-wide palette stored at x 1900 moves to 1819; a palette wider than the screen goes to its
    // left edge.
    const int x = std::clamp(settings_.PaletteX, screen.left(), std::max(screen.left(), screen.right() - width()));
    const int y = std::clamp(settings_.PaletteY, screen.top(), std::max(screen.top(), screen.bottom() - height()));
    move(x, y);
  } else {
    // at the right edge of the work area, just under the tool bars
    const QWidget& area = services_.Windows().Area();
    const QPoint origin = area.mapToGlobal(QPoint(0, 0));
    move(origin.x() + area.width() - width() - 2, origin.y() + 2);
  }
  placed_ = true;
  // showEvent fits the frame to the screen once the window system has framed it.
  keepInside_ = true;
}

void TOutilsForm::RefreshDockState() {
  // The opacity of 233/255 (about 0.91) applies only to a floating palette with the transparency
  // setting.
  setWindowOpacity(isFloating() && settings_.AlphaBlendForm ? kFloatingAlpha / 255.0 : 1.0);
  if (!services_.HasActiveImage()) return;
  // Docking changes the room left for the document windows, so they are rearranged when an image
  // is open.
  services_.Windows().ArrangeImageWindowsAfterResize();
  services_.UpdateStatusBar();
}

void TOutilsForm::showEvent(QShowEvent* e) {
  QDockWidget::showEvent(e);
  if (isFloating()) PlaceFloating();
  // The fitting runs once after each placement.
  if (!isFloating() || !keepInside_ || !main_.screen()) return;
  // inside the screen, never taller than it (the option pages scroll), with the frame
  // a window system adds, known once shown
  keepInside_ = false;
  const QRect screen = main_.screen()->availableGeometry();
  const int frame = frameGeometry().height() - height();
  // A frame too tall for the screen shrinks: a 768-high screen with 30 pixels of frame leaves 738
  // for the palette.
  if (frameGeometry().height() > screen.height()) resize(width(), screen.height() - frame);
  // The whole frame is then moved inside the screen, or to the screen's top-left edge when it is
  // larger.
  const QRect f = frameGeometry();
  move(std::clamp(f.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - f.width())),
       std::clamp(f.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - f.height())));
}

void TOutilsForm::closeEvent(QCloseEvent* e) {
  // the window's own close button hides the palette as the View menu does
  e->ignore();
  HidePalette();
}

bool TOutilsForm::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  // The layer name is elided again when its label changes width.
  if (type == QEvent::Resize && watched == LblNomCalque) ShowLayerName();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QDockWidget::eventFilter(watched, e);
  auto* key = static_cast<QKeyEvent*>(e);
  // Pressing or releasing Ctrl switches the pipette and clone-source cursors, so they are
  // refreshed.
  if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) RefreshImageCursor();
  // The palette passes the keys its focused control does not take to the document (a
  // size box is an edit: its own filter takes the digits and refuses the rest; a track
  // bar keeps its moving keys, a check box or a radio its space). Floating, every such
  // key goes there; docked, the typed characters do (the tool letters, the zoom keys),
  // the others going on to the main window.
  auto* w = qobject_cast<QWidget*>(watched);
  QWidget* focus = QApplication::focusWidget();
  // Only key presses that reach the focused widget, or the palette itself when nothing has focus,
  // are considered.
  if (type != QEvent::KeyPress || !w || w != (focus ? focus : static_cast<QWidget*>(this))) return false;
  // When floating, the widget must be in the palette's window; when docked, inside the palette.
  if (isFloating() ? w->window() != this : !isAncestorOf(w)) return false;
  auto* list = qobject_cast<QComboBox*>(w);
  const bool edit = qobject_cast<QLineEdit*>(w) || (list && list->isEditable());
  const bool buttonKey = qobject_cast<QAbstractButton*>(w) && key->key() == Qt::Key_Space;
  // Edits, a button's space and the keys a control keeps stay where they are.
  if (edit || buttonKey || ControlKeepsKey(w, *key)) return false;
  // When docked, only printable characters without Ctrl, Alt or Meta go to the document.
  if (!isFloating() && (key->text().isEmpty() || !key->text()[0].isPrint() ||
                        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))))
    return false;
  // The key goes to the active document's view and focus moves back there; returning true keeps
  // the control from handling it as well.
  if (TNewImgForm* doc = services_.GetActiveImgForm()) QApplication::sendEvent(&doc->View(), e);
  FocusMainWindow();
  return true;
}

}  // namespace qm
