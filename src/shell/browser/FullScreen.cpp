/*
 * Shows the active document's composed image alone, full screen on black, with one information
 * line under it. The constructor builds the frameless window and its bottom label. ShowFullScreen
 * sizes and shows the window, then calls Display. Display reads the image from the host, fits it,
 * renders it once into drawn_, and fills the label. paintEvent only copies drawn_ to the screen.
 * Keys, clicks and the wheel either hide the form, whose hideEvent drops every reference to the
 * image, or ask the host to move to another file and call Display again.
 */
#include "shell/browser/FullScreen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "document/LayeredImage.h"
#include "platform/core/Canvas.h"
#include "platform/qt/QtBitmap.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

// Holds the most recently constructed form; being a QPointer, it becomes null by itself once that
// widget is destroyed.
QPointer<TPeForm>& ShownForm() {
  static QPointer<TPeForm> form;
  return form;
}

// Longest file name, in characters, shown in the information line before it is cut with an
// ellipsis.
constexpr size_t kMaxNameChars = 70;

}  // namespace

TPeForm::TPeForm(TFullScreenHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("PeForm"));
  setWindowTitle(QString::fromStdString(CleanMenuCaption(CaptionOr(TextId::GetTrMnuFullScreen, Tr(TextId::TrFixFullScreen)))));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // paintEvent fills the whole rectangle with black, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  setAutoFillBackground(false);

  PnlInfos = new QLabel(this);
  PnlInfos->setObjectName(QStringLiteral("PnlInfos"));
  PnlInfos->setTextFormat(Qt::PlainText);
  PnlInfos->setAlignment(Qt::AlignCenter);
  // The label paints its own black background, so its strip under the image is black too.
  PnlInfos->setAutoFillBackground(true);
  PnlInfos->setPalette(pal);
  PnlInfos->setMargin(4);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The stretch above the label pushes it to the bottom edge; Display keeps the image out of that
  // strip.
  column->addStretch(1);
  column->addWidget(PnlInfos);

  zoom_.SetAlignment(alCenter);
  ShownForm() = this;
}

TPeForm::~TPeForm() = default;

void TPeForm::ShowFullScreen() {
  setCursor(Qt::BlankCursor);
  // The screen's size at once: the first display must not wait for the window system.
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s) setGeometry(s->geometry());
  showFullScreen();
  raise();
  activateWindow();
  // Focus is needed here, or the key handlers below would never receive the navigation and close
  // keys.
  setFocus();
  Display();
}

void TPeForm::CentrePointer() {
  if (QScreen* s = screen()) QCursor::setPos(s->geometry().center());
}

void TPeForm::Display() {
  CentrePointer();
  TLayeredImage* image = host_.FullScreenImage();
  // Null when there is no document or it has no layers; Display then draws only black and an empty
  // label.
  composed_ = image && image->GetLayerCount() > 0 ? &image->UpdatedComposition() : nullptr;
  const int panel = PnlInfos->sizeHint().height();
  // The image area is the screen minus the label's height, and never negative. For example, a
  // 1920x1080 screen with a 30-pixel label gives a 1920x1050 view.
  const TRect view{0, 0, width(), std::max(0, height() - panel)};
  zoom_.SetViewRect(view);
  // Fitted to the screen, never enlarged; a reduction is smoothed as the main window's
  // display is.
  zoom_.SetBitmap(nullptr);
  // Clearing the bitmap first makes the fit apply again to the new picture instead of keeping the
  // previous zoom.
  zoom_.SetFitMode(fmFitWhole);
  zoom_.SetBitmap(composed_);
  zoom_.Halftone = false;
  // A fitted zoom of 1 or more means the picture already fits, so it is shown at 100%. In the
  // 1920x1050 view, an 800x600 image would fit at 1.75, so it goes to actual size; a 3840x2100
  // image fits at 0.5, stays fitted, and is smoothed only if the host's option says so.
  if (composed_ && zoom_.Zoom() >= 1) zoom_.SetFitMode(fmActualSize);
  else zoom_.Halftone = host_.SmoothDisplay();

  drawn_ = TBitmap();
  if (composed_ && !view.IsEmpty()) {
    // The render is done once per Display, into a black bitmap the size of the view, so repaints
    // never zoom again.
    drawn_ = TBitmap(view.Width(), view.Height(), pf24bit, clBlack);
    TBitmapCanvas canvas(drawn_);
    TRect covered;
    DrawBitmapZoomed(composed_, &canvas, view, zoom_.ImageLeft(), zoom_.ImageTop(), zoom_.Zoom(), false,
                     zoom_.Halftone, false, false, covered);
  }

  std::string text;
  if (composed_) {
    const std::string name = TruncateWithEllipsis(ExtractFileName(host_.FullScreenFileName()), kMaxNameChars);
    // The zoom is shown as a rounded percentage. For example, 0.5 gives 50.
    text = Format(TextId::TrFixFmtFullScreenInfo,
                  {name, composed_->Width(), composed_->Height(), int(std::lround(zoom_.Zoom() * 100))});
  }
  PnlInfos->setText(QString::fromStdString(text));
  update();
}

void TPeForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!drawn_.Empty()) p.drawImage(QPoint(0, 0), BitmapAsQImage(std::as_const(drawn_)));
}

void TPeForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A hidden form is not rendered: ShowFullScreen calls Display itself when the form is shown.
  if (isVisible()) Display();
}

void TPeForm::Navigate(TSiblingFile which) {
  // The host decides whether walking through the folder is allowed. Display then reads whatever
  // document the host shows afterwards.
  if (!host_.CanNavigateFolder()) return;
  host_.NavigateFolder(which);
  Display();
}

void TPeForm::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space: hide(); break;
    case Qt::Key_PageUp: Navigate(sfPrevious); break;
    case Qt::Key_PageDown: Navigate(sfNext); break;
    case Qt::Key_Home: Navigate(sfFirst); break;
    case Qt::Key_End: Navigate(sfLast); break;
    // Unhandled keys go to the base class and are not accepted.
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}

void TPeForm::mousePressEvent(QMouseEvent* e) {
  e->accept();
  hide();
}

void TPeForm::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  // Rolling the wheel toward the user (a negative delta) moves to the next file. A zero delta does
  // nothing but is still accepted.
  if (dy < 0) Navigate(sfNext);
  else if (dy > 0) Navigate(sfPrevious);
  e->accept();
}

void TPeForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // The composition belongs to the document, so it is not kept while hidden. The rendered copy is
  // freed as well.
  zoom_.SetBitmap(nullptr);
  composed_ = nullptr;
  drawn_ = TBitmap();
  CentrePointer();
  unsetCursor();
}

}  // namespace qm
