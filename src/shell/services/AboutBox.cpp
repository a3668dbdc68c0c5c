/*
 * Builds and shows a frameless modal about dialog: a painted logo beside a column of plain-text
 * labels and an OK button. The constructor creates the widgets and the layout once. showEvent
 * refreshes the translation credit and the OK caption each time the dialog appears, then resizes
 * it and centres it on the parent's window. mousePressEvent lets the borderless window be dragged.
 * ShowAboutBox creates the dialog on the stack and runs it modally, so it is destroyed as soon as
 * exec returns.
 */
#include "shell/services/AboutBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/ShellOps.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The box's picture: a small sunset, the program's start-up scene in miniature.
QPixmap Logo() {
  QPixmap pm(72, 72);
  QPainter p(&pm);
  QLinearGradient sky(0, 0, 0, 72);
  sky.setColorAt(0, QColor(40, 60, 140));
  sky.setColorAt(1, QColor(250, 150, 60));
  p.fillRect(pm.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 220, 90));
  // The sun, centred at y 46 with radius 16, spans y 30 to 62; the dark band from y 54 to 72
  // covers its lower part, so it sits on a horizon.
  p.drawEllipse(QPointF(36, 46), 16, 16);
  p.fillRect(0, 54, 72, 18, QColor(30, 40, 70));
  return pm;
}

// Plain text, so a translated string containing < or & is shown as written instead of being parsed
// as rich text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

TAProposForm::TAProposForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AProposForm"));
  setWindowTitle(Q(CleanMenuCaption(CaptionOr(TextId::GetTrMnuAboutQuillomatic, Tr(TextId::TrFixAbout)))));
  // Without a frame there is no title bar: mousePressEvent supplies moving, and the style sheet at
  // the end of the constructor supplies the border.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // Kept off because ShowAboutBox owns the dialog on the stack, so deleting it on close would
  // destroy it twice.
  setAttribute(Qt::WA_DeleteOnClose, false);

  LblTitle = MakeLabel(this, "LblTitle", Q(Format(TextId::TrFixFmtAboutTitle, {Tr(TextId::GetTrVersion)})));
  QFont big = LblTitle->font();
  big.setBold(true);
  // A 10-point font becomes 15 points.
  big.setPointSizeF(big.pointSizeF() * 1.5);
  LblTitle->setFont(big);
  LblAuthor = MakeLabel(this, "LblAuthor", Q(Tr(TextId::TrFixAboutAuthor)));
  LblDate = MakeLabel(this, "LblDate", Q(Format(TextId::TrFixFmtAboutDate, {Tr(TextId::GetTrDate)})));
  LblWeb = new QLabel(this);
  LblWeb->setObjectName(QStringLiteral("LblWeb"));
  const QString web = Q(Tr(TextId::TrFixAboutWeb));
  // This label is rich text, so the address is HTML-escaped before it fills both the href and the
  // visible text.
  LblWeb->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(web.toHtmlEscaped()));
  LblWeb->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(LblWeb, &QLabel::linkActivated, this, [](const QString& url) { OpenPage(url.toStdString()); });
  LblTranslationCaption = MakeLabel(this, "LblTranslationCaption", Q(Tr(TextId::TrFixTranslation)));
  // Left empty here; showEvent fills it each time the dialog is shown.
  LblTranslation = MakeLabel(this, "LblTranslation", {});
  ImgLogo = new QLabel(this);
  ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
  ImgLogo->setPixmap(Logo());
  BtnOk = new QPushButton(Q(CaptionOr(TextId::GetTrBtnOk, Tr(TextId::GetDlgOk))), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // Default, so Enter accepts the dialog.
  BtnOk->setDefault(true);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  // The casts give the initializer list a single element type.
  for (QWidget* w : {static_cast<QWidget*>(LblTitle), static_cast<QWidget*>(LblAuthor),
                     static_cast<QWidget*>(LblDate), static_cast<QWidget*>(LblWeb),
                     static_cast<QWidget*>(LblTranslationCaption), static_cast<QWidget*>(LblTranslation)})
    texts->addWidget(w);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(16);
  grid->addWidget(ImgLogo, 0, 0, Qt::AlignTop);
  grid->addLayout(texts, 0, 1);
  grid->addWidget(BtnOk, 1, 1, Qt::AlignRight);
  setStyleSheet(QStringLiteral("QDialog#AProposForm { border: 1px solid palette(dark); }"));
}

void TAProposForm::showEvent(QShowEvent* e) {
  // The credit shows only when a translation names its translator.
  const std::string credit = Tr(TextId::GetTrTranslation);
  // The credit needs a loaded translation, a filled text entry and a non-empty credit string; if
  // any is missing, both translation labels are hidden.
  const bool translated = TranslationLoaded() && IsTextFilled(TextId::GetTrTranslation) && !credit.empty();
  LblTranslation->setText(Q(Tr(TextId::TrFixTranslationCredit) + credit));
  LblTranslationCaption->setVisible(translated);
  LblTranslation->setVisible(translated);
  BtnOk->setText(Q(CaptionOr(TextId::GetTrBtnOk, Tr(TextId::GetDlgOk))));
  // Sized again before centring, because the credit line may have appeared, vanished or changed
  // length.
  adjustSize();
  // rect().center() is in local coordinates, so subtracting it gives the top-left corner: a window
  // centre at (500,400) and a 300×200 dialog (centre 149,99) move to (351,301).
  if (QWidget* p = parentWidget()) move(p->window()->geometry().center() - rect().center());
  QDialog::showEvent(e);
  // Focus is set after the base showEvent, once the dialog is showing.
  BtnOk->setFocus();
}

void TAProposForm::mousePressEvent(QMouseEvent* e) {
  // windowHandle() is checked because it can be null; startSystemMove hands the drag to the window
  // system.
  if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  e->accept();
}

void ShowAboutBox(QWidget* parent) {
  TAProposForm box(parent);
  box.exec();
}

}  // namespace qm
