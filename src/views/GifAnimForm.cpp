/*
 * Drives the animated GIF editor dialog. Open fills the layer list from a document window and
 * resets the per-layer delays. ItemChosen and DelayEdited keep the delay field and delays_ in
 * step, and filling_ blocks the feedback between them. Preview and Export both pass through Ready
 * before handing the image and Options() to SaveGifAnimation: Preview writes into a temporary
 * folder made on first use, adds a small HTML page and hands it to OpenPage, while Export asks
 * ChooseFile for a target and closes the dialog on success. Hiding the dialog drops the temporary
 * folder and copies delays_ into kept_, which the next Open reuses for the layers that still fit.
 */
#include "views/GifAnimForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "platform/core/Exceptions.h"
#include "platform/texts/FileError.h"
#include "controls/HintNames.h"
#include "controls/SpinEdit.h"
#include "imagefiles/FileDispatch.h"
#include "platform/core/Messages.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "views/DocumentWindow.h"
#include "views/DocumentWindowHost.h"
#include "views/FormParts.h"
#include "views/PictureDialogs.h"
#include "views/WindowLayerHost.h"

namespace qm {

namespace {

// The preview's files, under these names in the editor's own temporary folder.
constexpr char kPreviewGif[] = "GIFTest-Quillomatic.gif";
constexpr char kCheckerTile[] = "BrushTest-Quillomatic.gif";
constexpr char kPreviewPage[] = "HtmlTest-Quillomatic.htm";
// The least width of the list of images.
constexpr int kImagesWidth = 220;

// The page's background under a transparent animation: two light grey squares on white.
TBitmap CheckerTile() {
  // The two filled 8-pixel squares sit on a diagonal of the 16-pixel tile, so repeating the tile
  // gives an alternating pattern.
  TBitmap tile(16, 16, pf24bit, clWhite);
  tile.FillRect(TRect{0, 0, 8, 8}, TColor(0xC0C0C0));
  tile.FillRect(TRect{8, 8, 16, 16}, TColor(0xC0C0C0));
  return tile;
}

}  // namespace

// Builds every control and layout and wires the signals. ChooseFile and OpenPage get their
// defaults here, so a caller can only replace them after construction.
TGifAnimForm::TGifAnimForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GifAnimForm"));
  setWindowTitle(QText(CleanMenuCaption(CaptionOr(TextId::GetTrMnuAnimatedGif, Tr(TextId::TrFixGifAnimCaption)))));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  ChooseFile = RunSavePictureDialog;
  OpenPage = [](const QUrl& page) { QDesktopServices::openUrl(page); };

  CBImages = Named(new QComboBox(this), "CBImages");
  CBImages->setMinimumWidth(kImagesWidth);
  // the box keeps its width whatever the layers are named: their names are shortened
  CBImages->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The delay field spans 0 to 1000 and starts at 100, the same default that Open and Ready give
  // each layer.
  SEDelai = Named(new TSpinEdit2(this), "SEDelai");
  SEDelai->SetMinValue(0);
  SEDelai->SetMaxValue(1000);
  SEDelai->SetValue(100);
  SEDelai->setMinimumWidth(SEDelai->sizeHint().width());  // "1000" stays readable beside the hint
  // The filter lets eventFilter catch Enter in this field.
  SEDelai->installEventFilter(this);
  Label1 = Named(new QLabel(QText(CaptionOr(TextId::GetTrLblDelay, Tr(TextId::TrFixDelay))), this), "Label1");
  LblDelai = Named(new QLabel(QText(CaptionOr(TextId::GetTrLblDelay2, Tr(TextId::TrFixDelayHint))), this), "LblDelai");
  CBLoop = Named(new QCheckBox(QText(CaptionOr(TextId::GetTrLblLoop, Tr(TextId::TrFixLoop))), this), "CBLoop");
  CBLoop->setChecked(true);
  RBOptimiser = Named(
      new QRadioButton(QText(CaptionOr(TextId::GetTrLblOptimizedPalette, Tr(TextId::TrFixOptimizedPalette))), this),
      "RBOptimiser");
  // This caption does not go through CaptionOr: it falls back to the fixed text when the
  // translated web-palette label is empty.
  const std::string web = Tr(TextId::TrLblWeb216).empty() ? Tr(TextId::TrFixWeb216) : Tr(TextId::TrLblWeb216);
  RBNetscape = Named(new QRadioButton(QText(web), this), "RBNetscape");
  // Web palette, looping and diffusion start checked.
  RBNetscape->setChecked(true);
  CBDiffuse = Named(new QCheckBox(QText(CaptionOr(TextId::GetTrLblDiffusion, Tr(TextId::TrFixDiffusion))), this),
                    "CBDiffuse");
  CBDiffuse->setChecked(true);
  CBTransp = Named(new QCheckBox(QText(CaptionOr(TextId::GetTrLblTransparent, Tr(TextId::TrFixTransparency))), this),
                   "CBTransp");
  CBrestoreBkg = Named(
      new QCheckBox(QText(CaptionOr(TextId::GetTrLblRestoreBkg, Tr(TextId::TrFixRestoreBkg))), this), "CBrestoreBkg");
  BApercu = Named(new QPushButton(QText(CaptionOr(TextId::GetTrBtnPreview, Tr(TextId::GetDlgPicturePreview))), this),
                  "BApercu");
  BOk = Named(new QPushButton(QText(CaptionOr(TextId::GetTrBtnExport, Tr(TextId::TrFixExport))), this), "BOk");
  BOk->setDefault(true);
  BAnnuler = Named(new QPushButton(QText(CaptionOr(TextId::GetTrBtnCancel, Tr(TextId::GetDlgCancel))), this), "BAnnuler");

  auto* delay = new QHBoxLayout;
  delay->addWidget(Label1);
  delay->addWidget(SEDelai);
  delay->addWidget(LblDelai, 1);
  auto* boxes = new QGridLayout;
  boxes->addWidget(RBNetscape, 0, 0);
  boxes->addWidget(CBLoop, 0, 1);
  boxes->addWidget(RBOptimiser, 1, 0);
  boxes->addWidget(CBDiffuse, 1, 1);
  boxes->addWidget(CBTransp, 2, 0);
  boxes->addWidget(CBrestoreBkg, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BApercu);
  buttons->addStretch(1);
  buttons->addWidget(BOk);
  buttons->addWidget(BAnnuler);
  auto* all = new QVBoxLayout(this);
  all->addWidget(CBImages);
  all->addLayout(delay);
  all->addLayout(boxes);
  all->addLayout(buttons);

  // The box also reports index changes while Open clears and refills it; ItemChosen ignores those
  // through filling_.
  connect(CBImages, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { ItemChosen(i); });
  SEDelai->OnChange = [this] { DelayEdited(); };
  // Transparency and restoring the background exclude each other. Turning transparency on unchecks
  // and disables the restore box; turning it off only re-enables the box, without checking it
  // again.
  connect(CBTransp, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CBrestoreBkg->setChecked(false);
    CBrestoreBkg->setEnabled(!on);
  });
  connect(BApercu, &QPushButton::clicked, this, [this] { Preview(); });
  connect(BOk, &QPushButton::clicked, this, [this] { Export(); });
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

TGifAnimForm::~TGifAnimForm() = default;

// Refuses a document that has only a background. Otherwise it rebinds to the new window and drops
// every connection the previous window had to this dialog, so the destroyed signal of an earlier
// document no longer closes the editor.
bool TGifAnimForm::Open(TNewImgForm& window, const std::string& folder) {
  TLayeredImage& image = window.Image();
  if (image.GetLayerCount() < 2) {
    ShowMessageDialog(Tr(TextId::GetTrDlgLayer3), mtWarning, mbOK);
    return false;
  }
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = &window;
  // The editor works on its document only: it goes when the document's window does.
  connect(&window, &QObject::destroyed, this, &QWidget::close);
  folder_ = folder;
  // A delay per layer above the background, 100 each, then the kept ones as far as
  // both lists go.
  const int layers = image.GetLayerCount() - 1;
  delays_.assign(size_t(layers), 100);
  for (size_t i = 0; i < delays_.size() && i < kept_.size(); ++i) delays_[i] = kept_[i];
  // Stays set while the box is rebuilt, so the index changes from clear and addItem touch neither
  // the delays nor the active layer.
  filling_ = true;
  CBImages->clear();
  CBImages->addItem(QText(Tr(TextId::GetOeAll)));
  // A long name is shortened in its middle to the box's width, and shown whole in the
  // item's hint.
  QStyleOptionComboBox box;
  // The room for text is the edit field of a box at least kImagesWidth wide, measured through the
  // style so that the arrow and frame are left out.
  box.initFrom(CBImages);
  box.rect = QRect(0, 0, std::max(CBImages->width(), kImagesWidth), CBImages->sizeHint().height());
  const int room =
      CBImages->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, CBImages).width();
  const QFontMetrics metrics = CBImages->fontMetrics();
  for (int i = 1; i <= layers; ++i) {
    const std::string name = image.Layers[i].GetDisplayName();
    // Filling the item format with an empty name measures the width of the number part. The name
    // gets what remains, minus 4 pixels, and at least 1.
    const QString number = QText(Format(Tr(TextId::TrFixFmtGifAnimItem), {i, std::string()}));
    const QString shown =
        metrics.elidedText(QText(name), Qt::ElideMiddle, std::max(1, room - metrics.horizontalAdvance(number) - 4));
    CBImages->addItem(QText(Format(Tr(TextId::TrFixFmtGifAnimItem), {i, shown.toStdString()})));
    // Only a shortened name gets a hint. Item i is layer i because item 0 is the entry for all
    // layers.
    if (shown != QText(name)) CBImages->setItemData(i, WrappableHint(QText(name)), Qt::ToolTipRole);
  }
  CBImages->setCurrentIndex(0);
  filling_ = false;
  // Called directly because the index changes made during filling were ignored. It shows the first
  // delay for the all-layers entry and hides the per-layer label.
  ItemChosen(0);
  show();
  raise();
  activateWindow();
  return true;
}

// Puts the chosen item's delay into the field. For a single layer it also makes that layer active
// and tells the layer panel and the host. Item 0 shows the first layer's delay, or 100 when there
// are no delays.
void TGifAnimForm::ItemChosen(int index) {
  if (filling_ || index < 0) return;
  // Set around SetValue so a change report from the field does not reach DelayEdited, which for
  // item 0 would copy the first delay onto every layer.
  filling_ = true;
  SEDelai->SetValue(index == 0 ? (delays_.empty() ? 100 : delays_[0]) : delays_[size_t(index - 1)]);
  filling_ = false;
  LblDelai->setVisible(index > 0);
  // The index is checked against the live document, which may have lost layers since Open.
  if (index > 0 && window_ && index < window_->Image().GetLayerCount()) {
    window_->Image().SetActiveLayerIndex(index);
    TWindowLayerHost(*window_).LayerStackChanged(TLayerChange::Selected, index);
    window_->Host().ActiveLayerChanged(*window_);
  }
}

// Stores the field's value, clamped to 0..1000: item 0 sets every layer's delay and item n sets
// layer n's. An empty field changes nothing here, and Ready refuses it later.
void TGifAnimForm::DelayEdited() {
  if (filling_ || SEDelai->text().trimmed().isEmpty()) return;
  const int value = std::clamp(SEDelai->Value(), 0, 1000);
  const int index = CBImages->currentIndex();
  if (index <= 0)
    std::fill(delays_.begin(), delays_.end(), value);
  else if (size_t(index - 1) < delays_.size())
    delays_[size_t(index - 1)] = value;
}

bool TGifAnimForm::eventFilter(QObject* watched, QEvent* e) {
  // Enter in the delay applies it, and is not the dialog's default button.
  if (watched == SEDelai && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      DelayEdited();
      // The field shows the delay applied: a value out of range is brought within it.
      if (!SEDelai->text().trimmed().isEmpty()) SEDelai->SetValue(SEDelai->Value());
      // Returning true consumes the key, so the default button BOk is not triggered.
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Reads the controls at call time. The delays come from delays_, not from the field, so an edit
// counts only once DelayEdited has run.
TGifAnimOptions TGifAnimForm::Options() const {
  TGifAnimOptions o;
  o.Delays = delays_;
  o.Loop = CBLoop->isChecked();
  o.Palette = RBOptimiser->isChecked() ? TGifAnimPalette::Optimized : TGifAnimPalette::Web216;
  o.Diffuse = CBDiffuse->isChecked();
  o.Transparent = CBTransp->isChecked();
  o.RestoreBackground = CBrestoreBkg->isChecked();
  return o;
}

bool TGifAnimForm::Ready() {
  // window_ is a QPointer, so a document whose window was destroyed reads as null here.
  if (!window_) return false;
  if (window_->Image().GetLayerCount() < 2) {
    ShowMessageDialog(Tr(TextId::GetTrDlgLayer3), mtWarning, mbOK);
    return false;
  }
  if (SEDelai->text().trimmed().isEmpty()) {
    ShowMessageDialog(Tr(TextId::GetTrDldGlb1), mtWarning, mbOK);
    return false;
  }
  // Layers added since the editor opened take 100, as a new showing would give them.
  delays_.resize(size_t(window_->Image().GetLayerCount() - 1), 100);
  return true;
}

// Empty before the first preview and again after hideEvent has reset temp_.
std::string TGifAnimForm::PreviewFolder() const { return temp_ ? temp_->path().toStdString() : std::string(); }

// Writes the preview page beside the GIF, using the background layer's size as the image size. The
// caption names the chosen palette and then each checked box, in the order of the list, joined by
// " / ". With withTile the cell gets the checker tile as its background. If the file cannot be
// opened, nothing is written and no message is shown.
void TGifAnimForm::WritePage(const std::string& folder, bool withTile) const {
  const TBitmap& screen = window_->Image().Layers[0].Image;
  QString line13 = (RBOptimiser->isChecked() ? RBOptimiser : RBNetscape)->text();
  for (const QCheckBox* box : {CBDiffuse, CBLoop, CBTransp, CBrestoreBkg})
    if (box->isChecked()) line13 += QStringLiteral(" / ") + box->text();
  const QString tile = withTile ? QStringLiteral(" background=\"%1\"").arg(QLatin1String(kCheckerTile)) : QString();
  const QStringList lines = {
      QStringLiteral("<html>"),
      QStringLiteral("<head>"),
      QStringLiteral("<meta charset=\"utf-8\">"),  // the page is written in UTF-8
      QStringLiteral("<title>") + windowTitle().toHtmlEscaped() + QStringLiteral("</title>"),
      QStringLiteral("</head>"),
      QStringLiteral("<body bgcolor=\"#FFFFFF\">"),
      QStringLiteral("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\">"),
      QStringLiteral("<td") + tile + QStringLiteral(">"),
      QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
          .arg(QLatin1String(kPreviewGif))
          .arg(screen.Width())
          .arg(screen.Height()),
      QStringLiteral("</td>"),
      QStringLiteral("</tr>"),
      QStringLiteral("</table>"),
      QStringLiteral("<p align=\"center\">"),
      line13.toHtmlEscaped(),
      QStringLiteral("<br>"),
      QStringLiteral("(%1 x %2)").arg(screen.Width()).arg(screen.Height()),
      QStringLiteral("</p>"),
      QStringLiteral("</body>"),
      QStringLiteral("</html>")};
  QFile page(QString::fromStdString(folder) + QLatin1Char('/') + QLatin1String(kPreviewPage));
  if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
  page.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Checks Ready, makes the temporary folder on first use, writes the GIF there with Options(), then
// writes the tile and page, and opens the page. If the folder cannot be created, the error is
// reported with the system temp path and the preview stops.
bool TGifAnimForm::Preview() {
  if (!Ready()) return false;
  if (!temp_) {
    temp_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillomatic-gif-XXXXXX"));
    if (!temp_->isValid()) {
      // Reset so that the next preview tries again to create the folder.
      temp_.reset();
      ShowMessageDialog(Format(TextId::GetOeMsgErrorSaving, {(QDir::tempPath() + QLatin1Char('/')).toStdString() + kPreviewGif}),
                        mtError, mbOK);
      return false;
    }
  }
  const std::string folder = PreviewFolder();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool transparent = false;
  bool done = true;
  int code = 0;
  try {
    // SaveGifAnimation sets transparent for the written animation; only when it is set is the
    // checker tile written.
    SaveGifAnimation(folder + "/" + kPreviewGif, window_->Image(), Options(), &transparent);
  } catch (const EStreamError& e) {
    done = false;
    code = e.Code;
  } catch (const std::exception&) {
    done = false;
  }
  if (done) {
    if (transparent) {
      // Written without a failure message: the page only loses its checkerboard.
      TBitmap tile = CheckerTile();
      SavePicture(folder + "/" + kCheckerTile, tile, TSaveRequest{});
    }
    WritePage(folder, transparent);
  }
  // Restored before any message box, so the message does not appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  if (!done) {
    ShowMessageDialog(WithSystemReason(Format(TextId::GetOeMsgErrorSaving, {folder + "/" + kPreviewGif}), code),
                      mtError, mbOK);
    return false;
  }
  // When OpenPage has been cleared, the page is written but not opened.
  if (OpenPage) OpenPage(QUrl::fromLocalFile(QString::fromStdString(folder) + QLatin1Char('/') + QLatin1String(kPreviewPage)));
  return true;
}

// Offers a save dialog seeded with the save folder and the document's file stem plus .gif. On a
// chosen name it writes the animation and closes the editor. Cancelling or an empty name returns
// false without writing.
bool TGifAnimForm::Export() {
  if (!Ready()) return false;
  TSavePictureRequest request;
  const std::string name = std::filesystem::path(window_->FileName()).stem().string();
  request.InitialDir = folder_;
  request.FileName = (folder_.empty() ? name : folder_ + "/" + name) + ".gif";
  request.Filter = Tr(TextId::TrFixGifFilter);
  request.DefaultExt = ".gif";
  request.PlacesBar = false;
  std::string fileName;
  if (!ChooseFile || !ChooseFile(request, fileName) || fileName.empty()) return false;
  // Handles pending events, such as repaints after the save dialog closed, before the write blocks
  // the event loop.
  QApplication::processEvents();
  // A Busy callback, when set, replaces the wait cursor and is called with true before the write
  // and false after it.
  if (Busy) Busy(true);
  else QApplication::setOverrideCursor(Qt::WaitCursor);
  bool done = true;
  int code = 0;
  try {
    SaveGifAnimation(fileName, window_->Image(), Options());
  } catch (const EStreamError& e) {
    done = false;
    code = e.Code;
  } catch (const std::exception&) {
    done = false;
  }
  if (Busy) Busy(false);
  else QApplication::restoreOverrideCursor();
  if (!done) {
    ShowMessageDialog(WithSystemReason(Format(TextId::GetOeMsgErrorSaving, {fileName}), code), mtError, mbOK);
    return false;
  }
  // Closing hides the dialog, so hideEvent removes the preview folder and keeps the delays.
  close();
  return true;
}

// Runs on every hide, including close and reject. The delays are kept for the next Open, and
// OnClosed is called last, after the base handler.
void TGifAnimForm::hideEvent(QHideEvent* e) {
  temp_.reset();  // the preview's files go with their folder
  kept_ = delays_;
  QDialog::hideEvent(e);
  if (OnClosed) OnClosed();
}

}  // namespace qm
