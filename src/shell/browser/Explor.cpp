/*
 * Implements the image browser panel: a horizontal strip of thumbnails for the files of one
 * folder, a grid of folder tool buttons and a popup menu of folder and picture commands. Choosing
 * a folder runs through ExploreFolder and LoadBrowserFolder, which clear the list and start a scan
 * on the thumbnail pool. The pool's deliveries come back to the GUI thread as queued calls tagged
 * with a scan number, and Received adds them in scan order until the walk's file count is reached
 * or kMaxItems is passed. The folder buttons share their QActions with the menu, so
 * UpdateBrowserToolButtons enables both at once. RunAction handles each command and hands file and
 * image work to the TExplorHost; the folder, subfolder and sort settings are read on show and
 * written on hide.
 */
#include "shell/browser/Explor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "imagefiles/FileDispatch.h"
#include "imagefiles/FormatRegistry.h"
#include "imagefiles/ImageFileUtils.h"
#include "imagefiles/PictureFiles.h"
#include "pixel/PixelFormat.h"
#include "pixel/Thumbnail.h"
#include "platform/core/Messages.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/AppPaths.h"
#include "platform/texts/DateFormat.h"
#include "platform/texts/Format.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/MsgDlg.h"
#include "shell/services/ShellOps.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kThumbSide = 64;
constexpr int kMaxItems = 1000;  // a scan ends after the item that passes it
// The starting width of every grid cell; FitCellToCaption widens it and ClearBrowser puts it back.
constexpr int kIconSpacing = 84;
constexpr char kSection[] = "Explorer";
const QColor kFrameColor(0xFF, 0x99, 0x00);  // the selected item's frame (0x0099FF)

// Bit i of an item's Metadata selects badge colour i in DrawBadges, so the order of these bits is
// the left-to-right order of the badges.
enum TMetadataBits : unsigned { mdExif = 1, mdIptc = 2, mdComment = 4 };

// The captions of the entries: the text table's when a translation gave one.
struct TActionRow {
  TExplorAction Action;
  // Object name of the menu action, which Explor code and lookups by name use to find it.
  const char* Name;
  TextId Text;
  const char* Caption;
};
// The order here is the order of the popup's entries; BuildMenu inserts a separator before
// ShellOpen, Rename, Properties and Sort.
const TActionRow kActionRows[] = {
    {TExplorAction::LoadSelection, "MenuExploreChargerForme", TextId::GetTrMnuLoadSelShape, "Charger cette forme"},
    {TExplorAction::Sheerlay, "MenuExploreSheerlay", TextId::GetTrMnuLoadSheerlay, "Lancer Sheerlay avec ce masque"},
    {TExplorAction::UsePattern, "MenuExploreUtiliserMotif", TextId::GetTrMnuDefinePattern, "Utiliser comme motif"},
    {TExplorAction::OpenNew, "MenuExploreOuvrirImage", TextId::GetTrMnuQuillomaticOpen,
     "Ouvrir en tant que nouvelle image"},
    {TExplorAction::ShellOpen, "MenuExploreShellOpen", TextId::GetTrMnuShellOpen, "Ouvrir avec le programme associé"},
    {TExplorAction::Rename, "MenuExploreRenommer", TextId::GetTrMnuRename, "Renommer l'image..."},
    {TExplorAction::Move, "MenuExploreDeplacer", TextId::GetTrMnuMoveTo, "Déplacer l'image vers..."},
    {TExplorAction::Copy, "MenuExploreCopier", TextId::GetTrMnuCopyTo, "Copier  l'image vers..."},
    {TExplorAction::Delete, "MenuExploreSupprimer", TextId::GetTrMnuDelete, "Supprimer l'image"},
    {TExplorAction::Properties, "MenuExploreProprietes", TextId::GetTrMnuImageProperties, "Propriétés de l'image"},
    {TExplorAction::Sort, "MenuExploreTrier", TextId::GetTrMnuSort, "Trier"},
    {TExplorAction::SubFolders, "MenuExploreSousDossiers", TextId::GetTrMnuSubFolders, "Inclure les sous-dossiers"},
    {TExplorAction::CustomFilter, "MenuExploreFiltre", TextId::GetTrMnuCustomFilter, "Filtre personnalisé..."},
    {TExplorAction::Refresh, "MenuExploreActualiser", TextId::GetTrMnuRefresh, "Actualiser"},
    {TExplorAction::Clear, "MenuExploreVider", TextId::GetTrMnuClearThumbs, "Vider la liste des miniatures"},
};

const TActionRow& RowOf(TExplorAction a) {
  for (const TActionRow& r : kActionRows)
    if (r.Action == a) return r;
  // An action with no row falls back to the first row, so CaptionOf always finds a caption.
  return kActionRows[0];
}
// A design caption ending in "..." makes a translated caption get the ellipsis as well.
std::string CaptionOf(TExplorAction a) { return MenuCaptionOr(RowOf(a).Text, RowOf(a).Caption); }

// The folder entries: menu item, text, design caption, folder option bit, the tool
// button that opens it (the patterns folder's button is the one that swaps places).
struct TFolderRow {
  const char* Name;
  TextId Text;
  const char* Caption;
  // The options_ bit that enables this item; several rows share efOpen.
  unsigned Option;
  const char* Button;
};
// Order matters: BuildToolBar gives the first six rows their buttons and glyphs by index, and the
// seventh row is the patterns folder, whose button swaps places.
const TFolderRow kFolderRows[] = {
    {"MenuExploreDir", TextId::GetTrMnuExpDir, "Un dossier...", efOpen, "BtnDir"},
    {"MenuExploreImage", TextId::GetTrMnuExpCurrentDir, "Le dossier de l'image en cours", efOpen, "BtnImg"},
    {"MenuExploreOuvrir", TextId::GetTrMnuExpOpeningDir, "Le dossier d'ouverture", efOpen, "BtnOuvrir"},
    {"MenuExploreSave", TextId::GetTrMnuExpSavingDir, "Le dossier d'enregistrement", efSave, "BtnSauve"},
    {"MenuExploreSel", TextId::GetTrMnuExpSelDir, "Le dossier des sélections", efSelections, "BtnSel"},
    {"MenuExploreMasque", TextId::GetTrMnuExpMaskDir, "Le dossier des masques", efMasks, "BtnMask"},
    {"MenuExploreMotif", TextId::GetTrMnuExpPatternDir, "Le dossier des motifs", efPatterns, "BtnPattern"},
};

std::string ExploreCaption() { return CaptionOr(TextId::GetTrMnuExplore, "Explorer"); }

// The folder buttons' hints, after the captions: "Explorer / " and the folder's item;
// the patterns folder's button names its folder and what it does with a picture. Set
// on the items the buttons show, so a button keeps its hint whatever state its item
// goes through.
void SetBrowserToolButtonHints(QMenu& explore) {
  // A row whose item cannot be found is skipped.
  for (const TFolderRow& f : kFolderRows) {
    QAction* a = explore.findChild<QAction*>(f.Name);
    if (!a) continue;
    // Uses the item's shown text with "&", "..." and ":" removed. The first row's hint reads
    // "Explorer / Un dossier", and the patterns row's reads "Le dossier des motifs / Utiliser
    // comme motif".
    const std::string folder = CleanMenuCaption(a->text().toStdString());
    a->setToolTip(Q(f.Option == efPatterns ? folder + " / " + CleanMenuCaption(CaptionOf(TExplorAction::UsePattern))
                                           : CleanMenuCaption(ExploreCaption()) + " / " + folder));
  }
}

// Lowers each byte in the ASCII sense; used for case-insensitive folder prefix tests.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string FormatFileDate(std::time_t t) {
  const std::string& picture = Tr(TextId::GetTrFmtFileDate);
  // An empty date picture falls back to "c".
  return FormatDateTime(picture.empty() ? std::string_view("c") : std::string_view(picture), LocalDateTime(t));
}

// The badges of a thumbnail's top-left corner: EXIF, IPTC, comment, one after the
// other from x = 3.
void DrawBadges(TBitmap& cell, unsigned metadata) {
  static const TColor kBadgeColors[] = {0xC06020, 0x30A040, 0x20B8E8};  // blue, green, amber
  constexpr int kSide = 7;
  int x = 3;
  for (int i = 0; i < 3; ++i) {
    if (!(metadata & (1u << i))) continue;
    for (int y = 3; y < 3 + kSide; ++y) {
      // The cell has 24 bits per pixel, so pixel x starts at byte 3 * x, and its bytes are stored
      // blue, green, red.
      uint8_t* p = cell.ScanLine(y) + 3 * x;
      for (int dx = 0; dx < kSide; ++dx, p += 3) {
        // Each badge is a 7×7 square with a one-pixel dark border.
        const bool edge = y == 3 || y == 3 + kSide - 1 || dx == 0 || dx == kSide - 1;
        const TColor c = edge ? TColor(0x303030) : kBadgeColors[i];
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
      }
    }
    // Only set bits take a place. With all three bits set, the badges start at x = 3, 12 and 21;
    // with IPTC and comment only, they start at 3 and 12.
    x += kSide + 2;
  }
}

// An item of the list: in scan order, or by caption when the list sorts.
class TExplorItem : public QListWidgetItem {
 public:
  TExplorItem(const QIcon& icon, const QString& caption, TImageData* data)
      : QListWidgetItem(icon, caption), Data(data) {}
  // When the list's "byCaption" property is set, captions compare without regard to case and ties
  // fall back to scan order. Otherwise the scan index alone decides, so the list shows files in
  // the order they were found.
  bool operator<(const QListWidgetItem& other) const override {
    const auto& o = static_cast<const TExplorItem&>(other);
    // listWidget() may be null while the item is not yet in a list.
    if (listWidget() && listWidget()->property("byCaption").toBool()) {
      const int c = text().compare(o.text(), Qt::CaseInsensitive);
      if (c != 0) return c < 0;
    }
    return Data->ImageIndex < o.Data->ImageIndex;
  }
  // Not owned by the item: the TImageData is held in the form's data_.
  TImageData* Data;
};

// The selected item is drawn by the browser itself: its thumbnail 4 pixels smaller
// than the cell, in a 2-pixel frame, its caption underlined.
class TExplorDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Every item fills its cell: the view elides a caption to its item's width, which it
  // takes from one item for all of them, and the cells are as wide as the widest
  // caption needs (FitCellToCaption).
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* view = qobject_cast<const QListView*>(parent());
    // The grid size is valid once the form's constructor has set it; before that the item gets the
    // default hint.
    return view && view->gridSize().isValid() ? view->gridSize() : QStyledItemDelegate::sizeHint(option, index);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Unselected items are drawn by the default delegate.
    if (!(option.state & QStyle::State_Selected)) return QStyledItemDelegate::paint(p, option, index);
    const QRect r = option.rect;
    // A 64-pixel square, centred across the cell and 2 pixels below its top; in an 84-wide cell it
    // starts at x + 10.
    const QRect frame(r.x() + (r.width() - kThumbSide) / 2, r.y() + 2, kThumbSide, kThumbSide);
    p->fillRect(frame, option.palette.color(QPalette::Base));
    p->setPen(QPen(kFrameColor, 2));
    p->drawRect(frame.adjusted(1, 1, -1, -1));
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The thumbnail goes into a 60-pixel square inside the frame, so the frame stays visible
    // around it.
    p->drawPixmap(frame.adjusted(2, 2, -2, -2), icon.pixmap(kThumbSide, kThumbSide));
    const QString caption = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(option.font);
    const int w = fm.horizontalAdvance(caption), y = frame.bottom() + 3;
    // The caption is centred under the frame at its full width; FitCellToCaption keeps the cells
    // wide enough for it.
    const QRect text(r.x() + (r.width() - w) / 2, y, w, fm.height());
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(text, Qt::AlignCenter, caption);
    // The underline sits one pixel below the caption's box.
    p->drawLine(text.left(), text.bottom() + 1, text.right(), text.bottom() + 1);
  }
};

// The cells are kIconSpacing wide, or wider where a caption needs it: a caption the
// browser keeps whole (a name under 14 characters) or cuts itself is never cut again
// by the view (each item fills its cell, TExplorDelegate).
void FitCellToCaption(QListWidget* list, const QString& caption) {
  // The margin is the style's focus-frame margin plus one, on each side, plus 4 more pixels.
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 4;
  const int need = list->fontMetrics().horizontalAdvance(caption) + margin;
  // Cells only grow. All cells share one grid size, so one long caption widens every cell until
  // ClearBrowser resets the width.
  if (need > list->gridSize().width()) list->setGridSize(QSize(need, list->gridSize().height()));
}

}  // namespace

std::string TExplorHost::ChooseFolder(const std::string& title, const std::string& initial) {
  return BrowseForFolder(title, initial);
}

// A name of 14 characters or more loses its extension; if it is still 14 or more, it keeps 12
// characters followed by "...". For example, "holiday_photo_2.jpeg" (20) becomes "holiday_photo_2"
// (15) and then "holiday_phot...". A dot at position 0 does not count as an extension.
QString TExplorForm::ItemCaption(const std::string& fileName) {
  QString caption = Q(ExtractFileName(fileName));
  if (caption.size() >= 14) {
    const int dot = caption.lastIndexOf('.');
    if (dot > 0) caption.truncate(dot);
    if (caption.size() >= 14) caption = caption.left(12) + "...";
  }
  return caption;
}

TExplorForm::TExplorForm(TExplorHost& host, QWidget* parent, const TThumbnailCache* cache)
    : QFrame(parent), host_(host) {
  setObjectName("ExplorForm");
  setWindowTitle(Q(CaptionOr(TextId::GetTrMnuExplorer, "Explorateur d'images")));
  // Without a shared cache the form makes its own and keeps it in ownCache_ for the pool; the
  // destructor releases pool_ first.
  if (!cache) {
    ownCache_ = std::make_unique<TThumbnailCache>();
    cache = ownCache_.get();
  }
  pool_ = std::make_unique<TThumbnailPool>(0, cache);
  masks_ = GetImageMaskList();

  List = new QListWidget(this);
  List->setObjectName("ListView");
  List->setViewMode(QListView::IconMode);
  List->setFlow(QListView::LeftToRight);
  // One row without wrapping, so the panel is a horizontal strip that scrolls sideways.
  List->setWrapping(false);
  List->setMovement(QListView::Static);
  List->setResizeMode(QListView::Adjust);
  List->setUniformItemSizes(true);
  List->setIconSize(QSize(kThumbSide, kThumbSide));
  // Cell height is the thumbnail, one line of text and 8 pixels.
  List->setGridSize(QSize(kIconSpacing, kThumbSide + List->fontMetrics().height() + 8));
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  List->setItemDelegate(new TExplorDelegate(List));
  // With sorting enabled the list orders items through TExplorItem::operator<, and "byCaption"
  // chooses which order applies.
  List->setSortingEnabled(true);
  List->setProperty("byCaption", sorted_);
  Progress = new QProgressBar(this);
  Progress->setObjectName("Progress");
  Progress->setMaximumHeight(List->fontMetrics().height());
  Progress->setTextVisible(false);
  Progress->hide();

  BuildMenu();
  BuildToolBar();
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(List, 1);
  column->addWidget(Progress);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(ToolBar);
  row->addLayout(column, 1);
  setFixedHeight(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 97);

  // Every folder item is enabled except the saving folder's, which is enabled only when
  // host_.UniqueDir() is false.
  options_ = efOpen | efSelections | efMasks | efPatterns;
  if (!host_.UniqueDir()) options_ |= efSave;

  // Activation runs ActivateItem, which picks the command for the selected file.
  connect(List, &QListWidget::itemActivated, this, [this] { ActivateItem(); });
  connect(List, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu's items are brought up to date before the menu pops up at the click point.
    UpdateBrowserToolButtons(true);
    Popup->popup(List->viewport()->mapToGlobal(at));
  });
  UpdateBrowserToolButtons(true);
}

TExplorForm::~TExplorForm() {
  pool_.reset();  // no delivery may reach a form being destroyed
}

void TExplorForm::BuildMenu() {
  Popup = new QMenu(this);
  Popup->setObjectName("PopupMenu");
  QMenu* explore = Popup->addMenu(Q(ExploreCaption()));
  explore->setObjectName("MenuExplore");
  for (const TFolderRow& f : kFolderRows) {
    QAction* a = explore->addAction(Q(MenuCaptionOr(f.Text, f.Caption)));
    a->setObjectName(f.Name);
    const std::string name = f.Name;
    connect(a, &QAction::triggered, this, [this, name] {
      // With Ctrl held, the folder dialog opens at the item's folder instead of loading that
      // folder directly.
      const bool choose = QApplication::keyboardModifiers() & Qt::ControlModifier;
      // "Un dossier..." always asks for a folder.
      if (name == "MenuExploreDir") return ExploreFolder({}, true);
      if (name == "MenuExploreImage") return ExploreFolder(FolderOf(host_.ActiveImageFile()), choose);
      if (name == "MenuExploreOuvrir") return ExploreFolder(host_.OpenFolder(), choose);
      if (name == "MenuExploreSave")
        return ExploreFolder(host_.SaveFolder().empty() ? host_.OpenFolder() : host_.SaveFolder(), choose);
      if (name == "MenuExploreSel") return ExploreFolder(UserFolder(TUserFolder::Selections), choose);
      if (name == "MenuExploreMasque") return ExploreFolder(ListStartFolder(TUserFolder::Masks), choose);
      // Any name not matched above is the patterns row.
      ExploreFolder(ListStartFolder(TUserFolder::Patterns), choose);
    });
  }
  Popup->addSeparator();
  for (const TActionRow& r : kActionRows) {
    if (r.Action == TExplorAction::ShellOpen || r.Action == TExplorAction::Rename ||
        r.Action == TExplorAction::Properties || r.Action == TExplorAction::Sort)
      Popup->addSeparator();
    QAction* a = Popup->addAction(Q(CaptionOf(r.Action)));
    a->setObjectName(r.Name);
    // Only Sort and SubFolders are checkable; UpdateBrowserToolButtons sets their check marks.
    a->setCheckable(r.Action == TExplorAction::Sort || r.Action == TExplorAction::SubFolders);
    const TExplorAction action = r.Action;
    connect(a, &QAction::triggered, this, [this, action] { RunAction(action); });
    // Actions ends up holding every command, which UpdateBrowserToolButtons relies on when it
    // indexes Sort and SubFolders.
    Actions[r.Action] = a;
  }
  connect(Popup, &QMenu::aboutToShow, this, [this] { UpdateBrowserToolButtons(true); });
}

void TExplorForm::BuildToolBar() {
  // A grid of small buttons: three rows fit the panel's height.
  ToolBar = new QWidget(this);
  ToolBar->setObjectName("ToolBar");
  auto* grid = new QGridLayout(ToolBar);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(1);
  // Created by BuildMenu, which the constructor calls before BuildToolBar.
  QMenu* explore = Popup->findChild<QMenu*>("MenuExplore");
  const QStyle::StandardPixmap glyphs[] = {QStyle::SP_DirIcon,           QStyle::SP_FileDialogContentsView,
                                           QStyle::SP_DialogOpenButton,  QStyle::SP_DialogSaveButton,
                                           QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView};
  int i = 0;
  for (const TFolderRow& f : kFolderRows) {
    // The first six rows fill a 3×2 grid column by column, at row i % 3 and column i / 3. The
    // saving folder (i = 3) lands at row 0, column 1.
    if (i == 6) break;  // the patterns folder has the button that swaps places
    QAction* a = explore->findChild<QAction*>(f.Name);
    // The glyph goes on the item; the button shows whatever icon its item carries.
    a->setIcon(style()->standardIcon(glyphs[i]));
    auto* button = new QToolButton(ToolBar);
    button->setObjectName(f.Button);
    // With a default action, the button takes its icon, tooltip and enabled state from the item,
    // so enabling the item enables the button too.
    button->setDefaultAction(a);
    button->setAutoRaise(true);
    grid->addWidget(button, i % 3, i / 3);
    ++i;
  }
  BtnPattern = new QToolButton(ToolBar);
  BtnPattern->setObjectName("BtnPattern");
  BtnPattern->setAutoRaise(true);
  // the glyph on the item, as the other folders': a button takes its item's again at
  // every change of the item
  QAction* patterns = explore->findChild<QAction*>("MenuExploreMotif");
  patterns->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
  BtnPattern->setDefaultAction(patterns);
  // Runs once the items have their final captions, since the hints are built from them.
  SetBrowserToolButtonHints(*explore);
  BtnMenu = new QToolButton(ToolBar);
  BtnMenu->setObjectName("BtnMenu");
  BtnMenu->setAutoRaise(true);
  BtnMenu->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  BtnMenu->setMenu(Popup);
  BtnMenu->setPopupMode(QToolButton::InstantPopup);
  BtnMenu->setToolTip(Q(CaptionOr(TextId::GetTrMnuExplore, "Explorer") + " / " +
                        CaptionOr(TextId::GetTrMnuAction, "Action")));
  // Starts with the tool grid on the left of the list.
  AlignBrowserToolbar(false);
}

void TExplorForm::AlignBrowserToolbar(bool paletteDockedLeft) {
  if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
    row->removeWidget(ToolBar);
    // Index 0 puts the tool grid to the left of the list, and index 1 to its right.
    row->insertWidget(paletteDockedLeft ? 1 : 0, ToolBar);
  }
  // the button on the outer side opens the patterns folder, the inner one drops the
  // menu down
  auto* grid = static_cast<QGridLayout*>(ToolBar->layout());
  grid->removeWidget(BtnPattern);
  grid->removeWidget(BtnMenu);
  // Column 2 holds the two buttons that swap. With the palette docked left, the menu button is on
  // top and the patterns button under it; otherwise the order is reversed.
  grid->addWidget(paletteDockedLeft ? BtnMenu : BtnPattern, 0, 2);
  grid->addWidget(paletteDockedLeft ? BtnPattern : BtnMenu, 1, 2);
}

bool TExplorForm::InFolder(const std::string& folder) const {
  // True when the browsed folder is folder itself or lies below it. The test is a case-insensitive
  // prefix match after folder gets its trailing "/", so "/a/b" does not match a browsed "/a/bc/".
  return !folder_.empty() && Lower(folder_).rfind(Lower(AddTrailingBackslash(folder)), 0) == 0;
}

bool TExplorForm::InList(TUserFolder list) const {
  const std::vector<std::string> folders = ListFolders(list);
  // True when the browsed folder lies within any folder of that list.
  return std::any_of(folders.begin(), folders.end(), [this](const std::string& f) { return InFolder(f); });
}

std::string TExplorForm::SelectedFile() const {
  const auto items = List->selectedItems();
  // The list allows a single selection, so the first selected item is the only one.
  return items.isEmpty() ? std::string() : static_cast<TExplorItem*>(items.first())->Data->FileName;
}

const TImageData* TExplorForm::ItemData(int row) const {
  QListWidgetItem* item = List->item(row);
  // A row out of range gives null.
  return item ? static_cast<TExplorItem*>(item)->Data : nullptr;
}

bool TExplorForm::ActionVisible(TExplorAction action) const {
  switch (action) {
    case TExplorAction::LoadSelection:
      // Loading a selection needs an active image and a browsed folder within the selections
      // folder. The mask and pattern commands need a true-colour active image and a folder within
      // their list.
      return host_.HasActiveImage() && InFolder(UserFolder(TUserFolder::Selections));
    case TExplorAction::Sheerlay:
      return host_.ActiveImageTrueColor() && InList(TUserFolder::Masks);
    case TExplorAction::UsePattern:
      return host_.ActiveImageTrueColor() && InList(TUserFolder::Patterns);
    default:
      return true;
  }
}

bool TExplorForm::ActionEnabled(TExplorAction action) const {
  switch (action) {
    case TExplorAction::Sort:
    case TExplorAction::SubFolders:
    case TExplorAction::CustomFilter:
      return true;
    case TExplorAction::Refresh:
      // Refresh is enabled only after a load has finished and a folder is set.
      return folderLoaded_ && !folder_.empty();
    case TExplorAction::Clear:
      return List->count() > 0;
    default:
      // Commands on a picture need a selected item.
      return List->count() > 0 && !SelectedFile().empty();
  }
}

void TExplorForm::UpdateBrowserToolButtons(bool full) {
  QMenu* explore = Popup->findChild<QMenu*>("MenuExplore");
  for (const TFolderRow& f : kFolderRows)
    if (QAction* a = explore->findChild<QAction*>(f.Name)) a->setEnabled((options_ & f.Option) != 0);
  if (QAction* a = explore->findChild<QAction*>("MenuExploreImage"))
    a->setEnabled(host_.HasActiveImage() && !host_.ActiveImageFile().empty());
  // With full false, only the folder items (and so their buttons) are updated.
  if (!full) return;
  for (auto& [action, a] : Actions) {
    a->setVisible(ActionVisible(action));
    a->setEnabled(ActionEnabled(action));
  }
  Actions[TExplorAction::Sort]->setChecked(sorted_);
  Actions[TExplorAction::SubFolders]->setChecked(recurse_);
}

void TExplorForm::ExploreFolder(const std::string& folder, bool choose) {
  // An empty folder, or choose, opens the folder dialog starting at folder.
  if (choose || folder.empty()) return LoadBrowserFolder({}, folder);
  LoadBrowserFolder(folder);
}

// --- Loading ---------------------------------------------------------------------------

void TExplorForm::LoadBrowserFolder(const std::string& folder, const std::string& initialFolder) {
  // A request that arrives while a load runs only stops that load.
  if (loading_) return StopBrowserLoading();
  std::string chosen = folder;
  if (chosen.empty()) {
    chosen = host_.ChooseFolder(CaptionOr(TextId::GetTrMnuExpDir, "Un dossier..."),
                                initialFolder.empty() ? host_.OpenFolder() : initialFolder);
    // A cancelled dialog leaves the list as it is.
    if (chosen.empty()) return;
  }
  // ClearBrowser increments scan_, so queued deliveries from an earlier scan fail their check.
  ClearBrowser();
  folder_ = AddTrailingBackslash(chosen);
  loading_ = true;
  folderLoaded_ = false;
  host_.BeginBusy(Tr(TextId::GetTrStaExploring));
  Progress->setRange(0, 0);
  Progress->show();
  // In or below the selections folder, only "*.qxs" files are listed, whatever the current filter.
  const std::string masks = InFolder(UserFolder(TUserFolder::Selections)) ? "*.qxs" : masks_;
  TScanRequest request;
  request.Folder = folder_;
  request.Masks = masks;
  request.Recurse = recurse_;
  QPointer<TExplorForm> self(this);
  // This scan's number is the one after ClearBrowser's. Each queued call compares it with scan_ on
  // the GUI thread and drops deliveries from a cleared or replaced scan.
  const uint64_t scan = scan_ + 1;
  // Runs on the pool's side. The file is moved into a shared_ptr so that the copyable lambda
  // queued to the GUI thread can carry it.
  request.Deliver = [this, scan](TScannedFile&& file) {
    auto shared = std::make_shared<TScannedFile>(std::move(file));
    QMetaObject::invokeMethod(this, [this, scan, shared] {
      if (scan == scan_) Received(std::move(*shared));
    }, Qt::QueuedConnection);
  };
  // files is the number of files the walk found; thumbnails for them may still be on their way.
  request.WalkDone = [this, scan](int files) {
    QMetaObject::invokeMethod(this, [this, scan, files] {
      if (scan == scan_) WalkEnded(files);
    }, Qt::QueuedConnection);
  };
  // Set before the pool starts, so the first deliveries already match.
  scan_ = scan;
  pool_->Start(std::move(request));
}

void TExplorForm::Received(TScannedFile&& file) {
  if (!loading_) return;
  // Keyed by Index, the file's place in the scan.
  pending_.emplace(file.Index, std::move(file));
  // added in scan order: a file waits until those found before it are in
  for (auto it = pending_.find(next_); it != pending_.end(); it = pending_.find(next_)) {
    TScannedFile f = std::move(it->second);
    pending_.erase(it);
    ++next_;
    // A file that failed (Ok false) still advances next_ but adds no item.
    if (f.Ok) AddItem(f);
    // Once kMaxItems is passed, the pool is cancelled and the load ends, even with files still
    // waiting.
    if (added_ > kMaxItems) {
      pool_->Cancel();
      return FinishLoading();
    }
  }
  // The bar stays indeterminate until the walk's count is known; walked_ is -1 until then.
  if (walked_ > 0) Progress->setValue(next_);
  host_.StatusText(Format(TextId::GetTrStaFmtExploring, {added_}));
  // The load ends once every walked file has arrived. With walked_ = 5, the fifth file in order
  // (next_ reaching 5) finishes it.
  if (walked_ >= 0 && next_ >= walked_) FinishLoading();
}

void TExplorForm::WalkEnded(int files) {
  if (!loading_) return;
  walked_ = files;
  // max(files, 1) avoids a 0..0 range, which Qt shows as a busy bar.
  Progress->setRange(0, std::max(files, 1));
  Progress->setValue(next_);
  // Covers the case where every file arrived before the count was known, and the case of an empty
  // folder (files = 0).
  if (next_ >= walked_) FinishLoading();
}

void TExplorForm::AddItem(TScannedFile& file) {
  const TThumbnail& t = file.Thumb;
  auto data = std::make_unique<TImageData>();
  data->FileName = file.FileName;
  data->Width = t.Width;
  data->Height = t.Height;
  data->ImageIndex = file.Index;
  data->FileDate = file.Stamp.MTime;
  data->FileSize = file.Stamp.Size;
  data->Metadata = (t.HasExif ? unsigned(mdExif) : 0u) | (t.HasIptc ? unsigned(mdIptc) : 0u) |
                   (t.HasComment ? unsigned(mdComment) : 0u);
  const TColor listColor = QRgbToColor(List->palette().color(QPalette::Base).rgb());
  // The cell is filled with the list's base colour so the thumbnail blends into the list.
  TBitmap cell(kThumbSide, kThumbSide, pf24bit, listColor);
  TRect drawn;
  DrawThumbnail(t.Picture, cell, clWhite, 2, 0, listColor, true, drawn);
  DrawBadges(cell, data->Metadata);
  const QIcon icon(QPixmap::fromImage(BitmapAsQImage(cell).copy()));
  const QString caption = ItemCaption(file.FileName);
  // The cell is widened before the item is added, so the new caption is never cut.
  FitCellToCaption(List, caption);
  // The item points into data, which data_ keeps for as long as the list holds the item.
  List->addItem(new TExplorItem(icon, caption, data.get()));
  data_.push_back(std::move(data));
  ++added_;
}

void TExplorForm::FinishLoading() {
  // Guarded by loading_, so a second call (from Received and then StopBrowserLoading, for example)
  // does nothing.
  if (!loading_) return;
  loading_ = false;
  folderLoaded_ = true;
  // Files still waiting out of order are dropped.
  pending_.clear();
  Progress->hide();
  host_.StatusText(Format(TextId::GetTrStaFmtExploring, {added_}));
  host_.EndBusy();
  UpdateBrowserToolButtons(true);
}

void TExplorForm::StopBrowserLoading() {
  if (!loading_) return;
  pool_->Cancel();
  FinishLoading();
}

void TExplorForm::RefreshBrowser() {
  // Reloads the same folder with the current masks and subfolder setting.
  if (!folder_.empty()) LoadBrowserFolder(folder_);
}

void TExplorForm::ClearBrowser() {
  // Stopping first ends the busy state and the status text of a running load.
  StopBrowserLoading();
  ++scan_;
  List->clear();
  // The grid width goes back to kIconSpacing; the height stays as it is.
  List->setGridSize(QSize(kIconSpacing, List->gridSize().height()));
  data_.clear();
  pending_.clear();
  next_ = added_ = 0;
  // -1 tells Received that the walk's count is not yet known.
  walked_ = -1;
  UpdateBrowserToolButtons(true);
}

void TExplorForm::RemoveBrowserFileItem(const std::string& fileName) {
  // Searches from the end and removes the first match only.
  for (int i = List->count() - 1; i >= 0; --i) {
    if (ItemData(i)->FileName != fileName) continue;
    delete List->takeItem(i);
    return;
  }
}

void TExplorForm::RenameBrowserFileItem(const std::string& oldName, const std::string& newName) {
  // A file moved out of what the list shows leaves the list.
  const auto folderOf = [](const std::string& f) { return f.substr(0, f.find_last_of('/') + 1); };
  // The item stays when the new name is in the same folder, or when subfolders are listed and the
  // name lies under the browsed folder (a case-sensitive prefix test). While browsing "/p/" with
  // subfolders, "/p/a.jpg" renamed to "/p/old/a.jpg" stays; without subfolders it leaves the list.
  const bool shown = folderOf(newName) == folderOf(oldName) ||
                     (recurse_ && !folder_.empty() && newName.compare(0, folder_.size(), folder_) == 0);
  if (!shown) {
    RemoveBrowserFileItem(oldName);
    return;
  }
  for (int i = List->count() - 1; i >= 0; --i) {
    auto* item = static_cast<TExplorItem*>(List->item(i));
    if (item->Data->FileName != oldName) continue;
    item->Data->FileName = newName;
    item->setText(ItemCaption(newName));
    FitCellToCaption(List, item->text());
    // The caption has changed, so a list sorted by caption needs a re-sort.
    List->sortItems();
    return;
  }
}

void TExplorForm::SetSorted(bool sorted) {
  // Takes effect when the list next sorts.
  sorted_ = sorted;
  List->setProperty("byCaption", sorted_);
  List->sortItems();
}

// --- Actions ---------------------------------------------------------------------------

void TExplorForm::ActivateItem() {
  // Activation runs the first visible of load-selection, mask and pattern; if none is visible, it
  // opens the file as a new image.
  for (TExplorAction a : {TExplorAction::LoadSelection, TExplorAction::Sheerlay, TExplorAction::UsePattern})
    if (ActionVisible(a)) return RunAction(a);
  RunAction(TExplorAction::OpenNew);
}

void TExplorForm::RunAction(TExplorAction action) {
  const std::string file = SelectedFile();
  const std::string title = CleanMenuCaption(CaptionOf(action));
  switch (action) {
    case TExplorAction::Sort:
      return SetSorted(!sorted_);
    case TExplorAction::SubFolders:
      recurse_ = !recurse_;
      return UpdateBrowserToolButtons(true);
    case TExplorAction::CustomFilter: {
      // A filter of 32 characters or more opens the dialog empty.
      std::string masks = masks_.size() < 32 ? masks_ : std::string();
      if (!InputQueryDialog(title, DecorateCaption(CaptionOf(action), ckLabel), masks)) return;
      // An empty answer restores the default image masks.
      masks_ = masks.empty() ? GetImageMaskList() : masks;
      return RefreshBrowser();
    }
    case TExplorAction::Refresh:
      return RefreshBrowser();
    case TExplorAction::Clear:
      return ClearBrowser();
    default:
      break;
  }
  // Everything below works on a selected file.
  if (file.empty()) return;
  switch (action) {
    case TExplorAction::LoadSelection:
      return host_.LoadSelectionFile(file);
    case TExplorAction::Sheerlay:
      return host_.RunSheerlay(file);
    case TExplorAction::OpenNew:
      return host_.OpenImageFile(file);
    case TExplorAction::UsePattern: {
      // Asks for confirmation first; any answer but Yes cancels.
      if (ShowMessageDialog(Tr(TextId::GetTrDlgMain9), mtConfirmation, mbYes | mbNo, title) != mrYes) return;
      TLoadResult loaded = LoadPicture(file, TLoadRequest{});
      if (loaded.Result != frDone) {
        ShowMessageDialog(Format(TextId::GetOeMsgErrorOpening, {file}), mtError, mbOK);
        return;
      }
      // Transparent parts are flattened onto white before the picture becomes the pattern.
      FlattenTransparentGraphic(loaded.Bitmap, clWhite);
      return host_.SetPattern(std::move(loaded.Bitmap));
    }
    case TExplorAction::Properties: {
      // file is not empty here, so a selected item exists.
      const TImageData* d = static_cast<TExplorItem*>(List->selectedItems().first())->Data;
      const std::string dims = Format("%d x %d %s", {d->Width, d->Height, Tr(TextId::GetTrLblPixels)});
      ShowMessageDialog(Format(TextId::GetTrFmtExploreProperties,
                               {ExtractFileName(file), FolderOf(file), dims, FormatFileSize(d->FileSize, false),
                                FormatFileDate(d->FileDate), List->count()}),
                        mtInformation, mbOK, title);
      return;
    }
    default:
      break;
  }
  // the file actions of the shell, refused on a file a document window holds
  static const std::map<TExplorAction, int> kFileActions = {{TExplorAction::ShellOpen, 0},
                                                            {TExplorAction::Copy, 1},
                                                            {TExplorAction::Move, 2},
                                                            {TExplorAction::Rename, 3},
                                                            {TExplorAction::Delete, 4}};
  // The numbers are the operation codes passed to host_.FileAction; code 0 (shell open) is allowed
  // even on a file a window holds.
  const auto it = kFileActions.find(action);
  if (it == kFileActions.end()) return;
  if (it->second != 0 && host_.IsFileOpen(file)) {
    ShowMessageDialog(Tr(TextId::GetTrDlgMain7), mtWarning, mbOK);
    return;
  }
  std::string newName;
  if (!host_.FileAction(title, file, it->second, newName)) return;
  // A rename updates the item, while a move or a delete removes it; a copy and a shell open leave
  // the list unchanged.
  if (it->second == 3) RenameBrowserFileItem(file, newName);
  else if (it->second == 2 || it->second == 4) RemoveBrowserFileItem(file);
}

// --- Settings and visibility -------------------------------------------------------------

void TExplorForm::ReadSettings() {
  TIniFile* ini = host_.Settings();
  // Without a settings store, nothing is read.
  if (!ini) return;
  // "ERR!" marks a missing key.
  const std::string dir = ini->ReadString(kSection, "Dir", "ERR!");
  // Subfolders are on only when stored as "1". Sorting is on unless stored as "0", so a missing
  // key sorts.
  recurse_ = ini->ReadString(kSection, "SubDirs", "ERR!") == "1";
  SetSorted(ini->ReadString(kSection, "Sort", "ERR!") != "0");
  // The stored folder is taken only when it exists and no folder is set yet, and it is not loaded
  // here.
  if (dir != "ERR!" && FolderExists(dir) && folder_.empty()) folder_ = AddTrailingBackslash(dir);
}

void TExplorForm::WriteSettings() const {
  TIniFile* ini = host_.Settings();
  if (!ini) return;
  ini->WriteString(kSection, "Dir", folder_);
  ini->WriteBool(kSection, "SubDirs", recurse_);
  ini->WriteBool(kSection, "Sort", sorted_);
}

void TExplorForm::showEvent(QShowEvent* e) {
  QFrame::showEvent(e);
  // Settings are read on every show, before the items are refreshed.
  ReadSettings();
  UpdateBrowserToolButtons(true);
}

void TExplorForm::hideEvent(QHideEvent* e) {
  // A hidden panel stops its scan before it saves its settings.
  StopBrowserLoading();
  WriteSettings();
  QFrame::hideEvent(e);
}

}  // namespace qm
