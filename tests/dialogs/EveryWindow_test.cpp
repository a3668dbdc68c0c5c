// Every window the editor opens, as a user opens them: from each command of the table
// in turn, over a document with a layer, a selection and a picture on the clipboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <cmath>
#include <set>

#include "DialogTestSupport.h"
#include "controls/HintNames.h"
#include "document/qt/Clipboard.h"
#include "pixel/ImgUtils.h"
#include "shell/services/AboutBox.h"
#include "shell/services/MsgDlg.h"
#include "views/CompressForms.h"
#include "support/WindowWalk.h"

using namespace qm;
using namespace qm::test;

namespace {

// The controls of a window that show no text and that a screen reader finds no name
// for, as "window / control": those of every page, not only the page shown.
std::vector<std::string> UnnamedControls(QWidget* window) {
  std::vector<std::string> unnamed;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!ShowsNoText(w)) continue;
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (a && !a->text(QAccessible::Name).trimmed().isEmpty()) continue;
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    unnamed.push_back((window->objectName() + " / " + name).toStdString());
  }
  return unnamed;
}

}  // namespace

// Each control that shows no text (a glyph button, an arrow, a cell of an anchor grid)
// carries its hint as its accessible name, in every window.
TEST(EveryWindow, NamesEveryControlThatShowsNoText) {
  DialogShell shell;
  const TBitmap picture(20, 10, pf24bit, RGB(0, 128, 255));
  CopyBitmapWithMask(ClipboardData(), &picture, nullptr);
  AddLayerFromBitmap(shell.Services->LayerHost(), "#1", RandomBitmap(60, 50, 9), TBitmap(), TPoint{20, 10});
  shell.SelectEllipse(TRect{10, 10, 100, 70});
  std::set<std::string> unnamed;
  auto inspect = [&](QWidget* w) {
    for (const std::string& u : UnnamedControls(w)) unnamed.insert(u);
  };
  for (QWidget* w : ShownWindows()) inspect(w);
  const int opened = LookAtEveryWindow(*shell.Form, [&](QWidget* w, std::string_view) { inspect(w); });
  EXPECT_GE(opened, 50);
  EXPECT_EQ(std::vector<std::string>(unnamed.begin(), unnamed.end()), std::vector<std::string>{});
}

// With the Préférences' translucency switch on, every window of the program shows
// see-through, whoever made it; the main window stays opaque.
TEST(EveryWindow, EveryWindowTakesTheTranslucencySwitch) {
  DialogShell shell(&ProgramDialogs(), "[Params]\nAlphaBlendForm=1\n");
  const double translucent = 233 / 255.0;
  std::set<std::string> opaque;
  auto inspect = [&](QWidget* w, std::string_view by) {
    if (w->isFullScreen()) return;  // the picture alone on the screen stays opaque
    if (std::abs(w->windowOpacity() - translucent) > 0.01)
      opaque.insert(std::string(by) + " / " + w->objectName().toStdString());
  };
  const int opened = LookAtEveryWindow(*shell.Form, inspect);
  EXPECT_GE(opened, 50);
  // The windows no command opens by itself: the message box, the options of the save
  // dialog's types, the about box.
  LookAtWindowsOf([] { ShowQtMessageDialog("Continuer ?", mtConfirmation, mbYes | mbNo, ""); },
                  [&](QWidget* w) { inspect(w, "message"); });
  TJPGCompressForm jpeg(shell.Form.get());
  TPNGCompressForm png(shell.Form.get());
  TGIFCompressForm gif(shell.Form.get());
  TAProposForm about(shell.Form.get());
  for (QDialog* d : std::initializer_list<QDialog*>{&jpeg, &png, &gif, &about}) {
    d->show();
    inspect(d, "shown");
    d->hide();
  }
  EXPECT_EQ(std::vector<std::string>(opaque.begin(), opaque.end()), std::vector<std::string>{});
  EXPECT_EQ(shell.Form->windowOpacity(), 1.0);
}
