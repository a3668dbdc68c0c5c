/*
 * Builds the three dialogs that set how a picture is written, and runs each through one instance
 * made on first use. The JPEG form waits in its own event loop while shown modeless. Its show and
 * hide events freeze and then release the document's composition. Preview swaps the composed
 * bitmap with held_ so the view shows the compressed result, and Leave swaps it back. Execute must
 * set window_ before showing and clear it only after the hide, since both handlers read it. The
 * PNG and GIF forms run modally, and their Execute copies the boxes into the writer's options.
 */
#include "views/CompressForms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "imagefiles/JpegCodec.h"
#include "imagefiles/Metadata.h"
#include "imagefiles/PngCodec.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "views/DocumentWindow.h"
#include "views/FormParts.h"

namespace qm {

namespace {

// Made the default button, so Enter in the dialog presses OK.
QPushButton* OkButton(QWidget* parent) {
  auto* b = new QPushButton(QText(CaptionOr(TextId::GetTrBtnOk, Tr(TextId::GetDlgOk))), parent);
  b->setObjectName(QStringLiteral("BOk"));
  b->setDefault(true);
  return b;
}

QPushButton* CancelButton(QWidget* parent, const std::string& caption) {
  auto* b = new QPushButton(QText(caption), parent);
  b->setObjectName(QStringLiteral("BAnnuler"));
  return b;
}

// The buttons at the bottom right, what comes before them at the left.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right) {
  // The stretch between the two groups pushes the right-hand buttons to the right edge whatever
  // the dialog's width.
  auto* row = new QHBoxLayout;
  for (QWidget* w : left) row->addWidget(w);
  row->addStretch(1);
  for (QWidget* w : right) row->addWidget(w);
  return row;
}

}  // namespace

// --- JPEG ------------------------------------------------------------------------------

TJPGCompressForm::TJPGCompressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("JPGCompressForm"));
  setWindowTitle(QText(CaptionOr(TextId::GetTrLblJpegTitle, Tr(TextId::TrFixJpegCaption))));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  TBN = Named(new QSlider(Qt::Horizontal, this), "TBN");
  // Quality 10..100 in page steps of 10. It starts at 90 only until Execute loads a value.
  TBN->setRange(10, 100);
  TBN->setPageStep(10);
  TBN->setTickInterval(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setValue(90);
  TBN->setMinimumWidth(240);
  LblN = Named(new QLabel(this), "LblN");
  LblN->setAlignment(Qt::AlignCenter);
  LblLow = Named(new QLabel(QText(CaptionOr(TextId::GetTrlLblCompressLow, Tr(TextId::TrFixCompressLow))), this), "LblLow");
  LblHigh =
      Named(new QLabel(QText(CaptionOr(TextId::GetTrlLblCompressHigh, Tr(TextId::TrFixCompressHigh))), this), "LblHigh");
  RBStandard =
      Named(new QRadioButton(QText(CaptionOr(TextId::GetTrLblStandard, Tr(TextId::TrFixStandard))), this), "RBStandard");
  RBProgressif = Named(
      new QRadioButton(QText(CaptionOr(TextId::GetTrLblProgressive, Tr(TextId::TrFixProgressive))), this), "RBProgressif");
  RBStandard->setChecked(true);
  CBExif = Named(new QCheckBox(QText(CaptionOr(TextId::GetTrLblPreserveExif, Tr(TextId::TrFixPreserveExif))), this),
                 "CBExif");
  LblStatut = Named(new QLabel(this), "LblStatut");
  // Four pixels more than a line of text, so the status row keeps its height while empty and the
  // layout does not jump when a size appears.
  LblStatut->setMinimumHeight(LblStatut->fontMetrics().height() + 4);
  BApercu = Named(new QPushButton(QText(CaptionOr(TextId::GetTrBtnPreview, Tr(TextId::GetDlgPicturePreview))), this),
                  "BApercu");
  BOk = OkButton(this);
  BAnnuler = CancelButton(this, CaptionOr(TextId::GetTrBtnCancel, Tr(TextId::GetDlgCancel)));

  auto* scale = new QHBoxLayout;
  scale->addWidget(LblLow);
  scale->addWidget(TBN, 1);
  scale->addWidget(LblHigh);
  auto* all = new QVBoxLayout(this);
  all->addWidget(LblN);
  all->addLayout(scale);
  all->addWidget(RBStandard);
  all->addWidget(RBProgressif);
  all->addWidget(CBExif);
  all->addWidget(LblStatut);
  all->addLayout(ButtonRow({BApercu}, {BOk, BAnnuler}));
  setLayout(all);

  // Each slider move rewrites the label right away, before any preview.
  connect(TBN, &QSlider::valueChanged, this, [this] { ShowValue(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { Preview(); });
  // Only this button sets ok_. Cancel, the close box and the quit path all leave it false, so
  // Execute reports a cancel.
  connect(BOk, &QPushButton::clicked, this, [this] {
    ok_ = true;
    accept();
  });
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  // Shows the starting value before the first showing.
  ShowValue();
}

int TJPGCompressForm::Quality() const { return TBN->value(); }
bool TJPGCompressForm::Progressive() const { return RBProgressif->isChecked(); }
// A hidden box never counts, even if it is checked from an earlier showing.
bool TJPGCompressForm::KeepExif() const { return !CBExif->isHidden() && CBExif->isChecked(); }

void TJPGCompressForm::ShowValue() { LblN->setText(QText(Format(TextId::GetTrFmtCompress, {TBN->value()}))); }

bool TJPGCompressForm::Execute(TNewImgForm* window, const std::string& fileName, TJpegWriteOptions& options,
                               bool& keepExif, const std::function<void(QWidget* shown)>& hold) {
  window_ = window;
  // The document's own file is preferred because its EXIF data is what gets carried over. Without
  // a window or a name, the file being written stands in.
  sourceName_ = window && !window->FileName().empty() ? window->FileName() : fileName;
  // Until the first OK, the options passed in set the controls. After it, the user's last quality
  // and mode stay.
  if (!confirmed_) {
    TBN->setValue(std::clamp(options.Quality, TBN->minimum(), TBN->maximum()));
    (options.Progressive ? RBProgressif : RBStandard)->setChecked(true);
  }
  // Example: with keepExif true but a document without EXIF, the box hides, so KeepExif() and the
  // value given back are false.
  CBExif->setHidden(!(keepExif && window && window->HasExif));
  CBExif->setChecked(keepExif);
  BApercu->setEnabled(window != nullptr);
  // Cleared before every showing, so an OK from an earlier run cannot leak into this one.
  ok_ = false;
  // Modeless: the document stays free to scroll and zoom while the save waits here,
  // until the dialog hides or the application quits.
  setWindowModality(Qt::NonModal);
  // A local loop keeps the caller's stack waiting while the dialog stays modeless. finished, sent
  // by accept and reject, ends it.
  QEventLoop wait;
  const QMetaObject::Connection hidden = connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
  show();
  raise();
  activateWindow();
  // hold runs after show, so it sees the dialog on screen. It may close the dialog itself, which
  // is why visibility is tested before waiting.
  if (hold) hold(this);
  if (isVisible()) wait.exec();
  disconnect(hidden);
  if (isVisible()) reject();  // the application quits: the dialog closes unanswered
  if (hold) hold(nullptr);
  // Cleared only after the hide has run Leave, which needs window_ to restore the document's
  // bitmap.
  window_ = nullptr;
  if (!ok_) return false;
  // The user's choices are now kept for the next showing (see the test on confirmed_ above).
  confirmed_ = true;
  options.Quality = Quality();
  options.Progressive = Progressive();
  keepExif = KeepExif();
  return true;
}

void TJPGCompressForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ShowValue();
  // Each showing starts without a preview, since the bitmaps were swapped back when the dialog
  // last hid.
  previewed_ = false;
  LblStatut->clear();
  BOk->setFocus();
  if (!window_) return;
  // The preview state: the view shows the flattened picture as it is composed now.
  TLayeredImage& image = window_->Image();
  // The composition is brought up to date before it is frozen, so the composed bitmap is the
  // current flattened picture that the preview compresses.
  image.UpdatedComposition();
  image.SuspendComposition = true;
  image.InvalidateImage();
}

void TJPGCompressForm::hideEvent(QHideEvent* e) {
  Leave();
  QDialog::hideEvent(e);
}

void TJPGCompressForm::Leave() {
  if (!window_) return;
  TLayeredImage& image = window_->Image();
  // Leave runs only if showEvent froze the composition. A second call finds the flag cleared and
  // does nothing.
  if (!image.SuspendComposition) return;
  // Puts the flattened picture back into the composed bitmap. The compressed one lands in held_
  // and is dropped on the next line.
  if (previewed_) std::swap(image.ComposedBitmap(), held_);
  held_ = TBitmap();
  previewed_ = false;
  image.SuspendComposition = false;
  image.InvalidateImage();
}

void TJPGCompressForm::Preview() {
  if (!window_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The text is repainted at once because the compression below blocks the event loop until it
  // ends.
  LblStatut->setText(QText(DecorateCaption(Tr(TextId::GetTrStaProcessing), ckEllipsis)));
  LblStatut->repaint();
  TLayeredImage& image = window_->Image();
  TBitmap& composed = image.ComposedBitmap();
  // The flattened picture back in place, then compressed into the other bitmap, which
  // is then shown: the artefacts are seen where they will be.
  if (previewed_) std::swap(composed, held_);
  std::string status;
  try {
    // held_ receives the compressed picture, and the swap then places it in the document's
    // composed bitmap. The returned bytes are the file, measured for the status.
    const std::vector<uint8_t> file = JpegPreview(composed, TJpegWriteOptions{Quality(), Progressive()}, held_);
    std::swap(composed, held_);
    previewed_ = true;
    // With EXIF kept, the size counts the metadata from sourceName_ as it would be written into
    // the file.
    const size_t bytes =
        KeepExif() ? JpegSizeWithMetadata(file, sourceName_, composed.Width(), composed.Height()) : file.size();
    status = Format(TextId::GetTrFmtFileSize, {FormatFileSize(int64_t(bytes), false)});
  } catch (const std::exception& e) {
    // The swap after the compression did not happen, so the composed bitmap still holds the
    // flattened picture.
    previewed_ = false;
    status = e.what();
  }
  // Repaints the view with whichever bitmap now sits in the composed slot.
  image.InvalidateImage();
  LblStatut->setText(QText(status));
  QApplication::restoreOverrideCursor();
}

// --- PNG -------------------------------------------------------------------------------

TPNGCompressForm::TPNGCompressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PNGCompressForm"));
  setWindowTitle(QText(CaptionOr(TextId::GetTrLblPngTitle, Tr(TextId::TrFixPngCaption))));
  CBEntrelacer = Named(
      new QCheckBox(QText(CaptionOr(TextId::GetTrLblInterlaced, Tr(TextId::TrFixInterlaced))), this), "CBEntrelacer");
  RBFiltres = Named(new QGroupBox(QText(CaptionOr(TextId::GetTrLblFilterType, Tr(TextId::TrFixFilterType))), this),
                    "RBFiltres");
  Filters = new QButtonGroup(this);
  static constexpr std::pair<TextId, TextId> kItems[6] = {
      {TextId::GetTrLblNone, TextId::TrFixFilterNone},       {TextId::GetTrLblSub, TextId::TrFixFilterSub},
      {TextId::GetTrLblUp, TextId::TrFixFilterUp},           {TextId::GetTrLblAverage, TextId::TrFixFilterAverage},
      {TextId::GetTrLblPaeth, TextId::TrFixFilterPaeth},     {TextId::GetTrLblAutoFilter, TextId::TrFixFilterAuto}};
  auto* grid = new QVBoxLayout(RBFiltres);
  // The button ids 0..5 follow kItems, and GetPngFilterMask relies on that order.
  for (int i = 0; i < 6; ++i) {
    auto* rb = new QRadioButton(QText(CaptionOr(kItems[i].first, Tr(kItems[i].second))), RBFiltres);
    rb->setObjectName(QStringLiteral("RBFiltre%1").arg(i));
    Filters->addButton(rb, i);
    grid->addWidget(rb);
  }
  // "Aucun" (id 0) starts checked, so a choice always exists on the first showing.
  Filters->button(0)->setChecked(true);
  BOk = OkButton(this);
  BAnnuler = CancelButton(this, CaptionOr(TextId::GetTrBtnCancel, Tr(TextId::GetDlgCancel)));
  auto* all = new QVBoxLayout(this);
  all->addWidget(CBEntrelacer);
  all->addWidget(RBFiltres);
  all->addLayout(ButtonRow({}, {BOk, BAnnuler}));
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

int GetPngFilterMask(const TPNGCompressForm& form) {
  static constexpr int kMasks[5] = {pfNone, pfSub, pfUp, pfAverage, pfPaeth};
  const int id = form.Filters->checkedId();
  // Ids 0..4 pick one filter. Id 5 ("Automatique") and -1 (nothing checked) allow all of them.
  return id >= 0 && id < 5 ? kMasks[id] : pfAllFilters;
}

bool IsPngInterlaced(const TPNGCompressForm& form) { return form.CBEntrelacer->isChecked(); }

bool TPNGCompressForm::Execute(const std::string& /*fileName*/, TPngWriteOptions& options) {
  // Unlike the GIF form, the boxes are not loaded from the options. The form shows whatever it
  // held from its last showing.
  if (exec() != QDialog::Accepted) return false;
  options.Interlaced = IsPngInterlaced(*this);
  options.FilterMask = GetPngFilterMask(*this);
  // The level is not offered in the dialog, so every accepted save gets 7.
  options.CompressionLevel = 7;
  return true;
}

// --- GIF -------------------------------------------------------------------------------

TGIFCompressForm::TGIFCompressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GIFCompressForm"));
  // A translation titles it with its PNG title, the format's name changed.
  QString title = QText(Tr(TextId::TrFixGifCaption));
  // The PNG title counts only when a translation fills it with a non-empty text. Otherwise the GIF
  // caption is used as it is.
  if (IsTextFilled(TextId::GetTrLblPngTitle) && !Tr(TextId::GetTrLblPngTitle).empty())
    title = QText(Tr(TextId::GetTrLblPngTitle)).replace(QStringLiteral("PNG"), QStringLiteral("GIF"));
  setWindowTitle(title);
  CBEntrelacer = Named(
      new QCheckBox(QText(CaptionOr(TextId::GetTrLblInterlaced, Tr(TextId::TrFixInterlaced))), this), "CBEntrelacer");
  CBPalette = Named(new QCheckBox(QText(CaptionOr(TextId::GetTrLblOptimizedPalette, Tr(TextId::TrFixOptimizedPalette))),
                                  this),
                    "CBPalette");
  BOk = OkButton(this);
  BAnnuler = CancelButton(this, CaptionOr(TextId::GetTrBtnCancel, Tr(TextId::GetDlgCancel)));
  auto* all = new QVBoxLayout(this);
  all->addWidget(CBEntrelacer);
  all->addWidget(CBPalette);
  all->addLayout(ButtonRow({}, {BOk, BAnnuler}));
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

bool TGIFCompressForm::Execute(const std::string& /*fileName*/, TGifWriteOptions& options) {
  // The options in set the boxes at each showing, so a cancel leaves both the options and the
  // form's next starting state as given.
  CBEntrelacer->setChecked(options.Interlaced);
  CBPalette->setChecked(options.OptimizePalette);
  if (exec() != QDialog::Accepted) return false;
  options.Interlaced = CBEntrelacer->isChecked();
  options.OptimizePalette = CBPalette->isChecked();
  return true;
}

// --- Made once ---------------------------------------------------------------------------

namespace {

template <class Form>
Form& FormOnce(QPointer<Form>& form, QWidget* parent) {
  // QPointer turns null when the form is destroyed, for example with its parent. A later call then
  // builds a new one under that call's parent.
  if (!form) form = new Form(parent);
  return *form;
}

// One form of each kind for the whole process, so the choices persist between saves.
QPointer<TJPGCompressForm> jpegForm;
QPointer<TPNGCompressForm> pngForm;
QPointer<TGIFCompressForm> gifForm;

}  // namespace

bool ExecuteJpegCompressDialog(QWidget* parent, TNewImgForm* window, const std::string& fileName,
                               TJpegWriteOptions& options, bool& keepExif,
                               const std::function<void(QWidget* shown)>& hold) {
  return FormOnce(jpegForm, parent).Execute(window, fileName, options, keepExif, hold);
}

bool ExecutePngCompressDialog(QWidget* parent, const std::string& fileName, TPngWriteOptions& options) {
  return FormOnce(pngForm, parent).Execute(fileName, options);
}

bool ExecuteGifCompressDialog(QWidget* parent, const std::string& fileName, TGifWriteOptions& options) {
  return FormOnce(gifForm, parent).Execute(fileName, options);
}

}  // namespace qm
