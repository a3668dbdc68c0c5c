/*
 * Shows a modal dialog that asks for a folder: a question icon, the message, an editable path with
 * a browse button, and OK and Cancel, which end the dialog with mrOk and mrCancel.
 * ShowCopyToFolderDialog opens it over the active window and seeds the path from the remembered
 * [Params] CopyTo folder or from the caller's last folder. On OK it hands the path to the caller
 * and writes it back to the settings. The browse button goes through ChooseFolderForField, so the
 * chooser is titled like every folder field's.
 */
#include "shell/services/FolderChoosers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/Messages.h"
#include "platform/texts/IniFile.h"
#include "platform/texts/UiTexts.h"
#include "shell/services/FormUtils.h"
#include "shell/services/ShellOps.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The section and key that hold the remembered folder.
constexpr char kParams[] = "Params";
constexpr char kCopyTo[] = "CopyTo";

}  // namespace

TDirForm::TDirForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DirForm"));
  setWindowTitle(Q(Tr(TextId::TrFixFolder)));

  ResIcon = new QLabel(this);
  ResIcon->setObjectName(QStringLiteral("ResIcon"));
  ResIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  LblMsg = new QLabel(this);
  LblMsg->setObjectName(QStringLiteral("LblMsg"));
  // Plain text, so a message containing markup characters shows as written.
  LblMsg->setTextFormat(Qt::PlainText);
  EdiDir = new QLineEdit(this);
  EdiDir->setObjectName(QStringLiteral("EdiDir"));
  EdiDir->setMinimumWidth(320);
  SBDir = new QToolButton(this);
  SBDir->setObjectName(QStringLiteral("SBDir"));
  SetFolderButtonGlyph(SBDir);
  BtnOk = new QPushButton(Q(CaptionOr(TextId::GetTrBtnOk, Tr(TextId::GetDlgOk))), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  // The default button, so Enter in the edit confirms.
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(Q(CaptionOr(TextId::GetTrBtnCancel, Tr(TextId::GetDlgCancel))), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

  auto* folderRow = new QHBoxLayout;
  // Stretch 1 gives the edit the row's spare width, while the browse button keeps its own size.
  folderRow->addWidget(EdiDir, 1);
  folderRow->addWidget(SBDir);
  auto* text = new QVBoxLayout;
  text->addWidget(LblMsg);
  text->addLayout(folderRow);
  auto* top = new QHBoxLayout;
  // Aligned to the top, so the icon stays beside the first line of a message that runs over
  // several lines.
  top->addWidget(ResIcon, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  // The stretch pushes both buttons to the right edge.
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);

  connect(SBDir, &QToolButton::clicked, this, &TDirForm::BrowseClick);
  // ShowCopyToFolderDialog compares exec's result with mrOk, so only this button counts as a
  // confirmation.
  connect(BtnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TDirForm::BrowseClick() {
  // An empty result means the chooser was cancelled, and the edit keeps what it had.
  const std::string chosen = ChooseFolderForField(LblMsg, *EdiDir);
  if (!chosen.empty()) EdiDir->setText(Q(chosen));
}

bool ShowCopyToFolderDialog(const std::string& caption, const std::string& message, std::string& folder,
                            TIniFile* settings, const std::string& lastUsedFolder) {
  // The dialog is owned by the active window; with none active it stands alone.
  TDirForm form(QApplication::activeWindow());
  form.setWindowTitle(Q(caption));
  form.LblMsg->setText(Q(message));
  const std::string remembered = settings ? settings->ReadString(kParams, kCopyTo, "") : std::string();
  // The remembered folder is used only while it still names an existing directory, so a removed
  // folder falls back to lastUsedFolder.
  const bool usable = !remembered.empty() && QFileInfo(Q(remembered)).isDir();
  form.EdiDir->setText(Q(usable ? remembered : lastUsedFolder));
  if (form.exec() != mrOk) return false;
  // The text is taken as typed: it is neither checked to exist nor rejected when empty.
  folder = form.EdiDir->text().toStdString();
  if (settings) settings->WriteString(kParams, kCopyTo, folder);
  return true;
}

}  // namespace qm
