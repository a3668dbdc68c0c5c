// How the editor starts and ends as the desktop sees it: a signal ends it at once with
// its settings written, even while its question about unsaved changes waits; the
// desktop's logout asks that question first; a first start places the window for the
// screen. The signals and the first start run the editor in a process of its own: this
// test program again, told by QM_SESSION_CHILD which part to play.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QStatusBar>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <QToolButton>
#include <csignal>
#include <cstdio>

#include "shell/main/Termination.h"
#include "shell/services/MsgDlg.h"
#include "support/MainFormFixture.h"

using namespace qm;
using namespace qm::test;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The child's part "signal": a new picture (never saved), the window closed, its
// question shown by the real message box and left waiting; then, once told to end, the
// settings it wrote.
void WaitForTheSignal() {
  Editor e;
  e.WriteSettings("[Params]\nHistory=7\n");
  TMainForm& form = e.Start();
  e.NewDocument(Picture(64, 48, 7));
  InstallMessageDialog();
  EndOnTerminationSignals(App());
  QTimer::singleShot(0, &form, [&form] { form.close(); });
  QTimer asking;
  QObject::connect(&asking, &QTimer::timeout, [&asking] {
    if (QApplication::activeModalWidget()) {
      asking.stop();
      Say("asking");
    }
  });
  asking.start(10);
  App().exec();
  e.Form.reset();
  const std::vector<uint8_t> bytes = ReadFileBytes(e.SettingsFile());
  Say("settings " + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())))
                        .simplified()
                        .toStdString());
}

// The child's part "firststart": the window as a start without settings places it, and
// what does not show whole: a tool bar's buttons (its extension button shown), the zoom
// box's texts.
void FirstStart() {
  Editor e;
  e.Form = std::make_unique<TMainForm>(e.Options);
  e.Form->show();
  QTest::qWaitForWindowExposed(e.Form.get());
  QApplication::processEvents();
  const QRect g = e.Form->geometry(), s = e.Form->screen()->availableGeometry();
  Say(QStringLiteral("window %1 %2 %3 %4 screen %5 %6")
          .arg(g.x())
          .arg(g.y())
          .arg(g.width())
          .arg(g.height())
          .arg(s.width())
          .arg(s.height())
          .toStdString());
  for (QToolBar* bar : e.Form->findChildren<QToolBar*>())
    for (QToolButton* b : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
      if (bar->isVisible() && b->isVisible()) Say("cut " + bar->objectName().toStdString());
  // the zoom box's items where its style writes them ("Ajuster à la fenêtre" is shown
  // without a document), in its font
  auto* zoom = e.Form->findChild<QComboBox*>(QStringLiteral("EdiZoom"));
  if (!zoom) return Say("cut EdiZoom: none");
  QStyleOptionComboBox o;
  o.initFrom(zoom);
  o.frame = true;
  const QRect field = zoom->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, zoom);
  for (int i = 0; i < zoom->count(); ++i)
    if (zoom->fontMetrics().horizontalAdvance(zoom->itemText(i)) > field.width() - 2)
      Say("cut EdiZoom: " + zoom->itemText(i).toStdString());
}

// The child's part "smallscreen": for a first start, then for a stored place larger
// than the screen and partly off it, then maximised: the window's place (its frame),
// the height it asks at least, and how far down the status bar and the palette's
// colours reach.
void SmallScreen() {
  Editor e;
  for (const char* stored : {"", "[Position]\nX=300\nY=200\nW=1000\nH=900\n",
                             "[Position]\nX=10\nY=10\nW=700\nH=500\nMaximize=1\n", "[Tools]\nToolsAlignment=0\n"}) {
    e.WriteSettings(stored);
    e.Form = std::make_unique<TMainForm>(e.Options);
    TMainForm& form = *e.Form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitFor([&] { return FirstPaintDone(form); }, 20000))
      return Say("not shown");
    QApplication::processEvents();
    const QRect g = form.frameGeometry();
    auto bottom = [](const QWidget* w) { return w && w->isVisible() ? w->mapToGlobal(QPoint(0, w->height())).y() : -1; };
    const QRect palette = form.Palette().frameGeometry();
    Say(QStringLiteral("window %1 %2 %3 %4 least %5 status %6 colours %7 palette %8 %9")
            .arg(g.x())
            .arg(g.y())
            .arg(g.width())
            .arg(g.height())
            .arg(form.minimumSizeHint().height())
            .arg(bottom(form.statusBar()))
            .arg(bottom(form.findChild<QWidget*>(QStringLiteral("ImgGrad"))))
            .arg(palette.top())
            .arg(palette.bottom() + 1)
            .toStdString());
    e.Form.reset();
  }
}

// This test program, playing the part; its output once it ends (or is ended).
struct Child {
  QProcess Process;
  explicit Child(const char* part, const QString& platform = QStringLiteral("offscreen")) {
    App();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_SESSION_CHILD", part);
    env.insert("QT_QPA_PLATFORM", platform);
    Process.setProcessEnvironment(env);
    Process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SessionEnd.Part")});
  }
};

// What the child playing the part prints, on an offscreen screen of that size (empty when
// it does not end in time).
QString PartOnScreen(const char* part, int width, int height) {
  TempFolder folder(part);
  const std::string config = folder.Write(
      "screen.json", QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,
                                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(width)
                         .arg(height)
                         .toStdString());
  Child child(part, QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
  if (!child.Process.waitForFinished(60000)) return {};
  return QString::fromLocal8Bit(child.Process.readAllStandardOutput());
}

}  // namespace

// Not a test of its own: the part a child process plays (nothing without one).
TEST(SessionEnd, Part) {
  const QByteArray part = qgetenv("QM_SESSION_CHILD");
  if (part == "signal") WaitForTheSignal();
  else if (part == "firststart") FirstStart();
  else if (part == "smallscreen") SmallScreen();
}

TEST(SessionEnd, ASignalEndsTheEditorAtOnceWhileItsQuestionWaits) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    Child child("signal");
    ASSERT_TRUE(child.Process.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("asking") && child.Process.waitForReadyRead(60000)) out += child.Process.readAllStandardOutput();
    ASSERT_TRUE(out.contains("asking")) << out.toStdString();
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(child.Process.processId()), signal);
    // the editor has ended once it has written its settings; what the test program does
    // after (its own teardown, the leak check of a sanitised build) is not the editor's
    while (!out.contains("settings ") && child.Process.waitForReadyRead(20000))
      out += child.Process.readAllStandardOutput();
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(child.Process.waitForFinished(20000));
    EXPECT_EQ(child.Process.exitStatus(), QProcess::NormalExit);
    out += child.Process.readAllStandardOutput();
    EXPECT_TRUE(out.contains("History=7")) << out.toStdString();
    EXPECT_TRUE(out.contains("[Position]")) << out.toStdString();
  }
}

TEST(SessionEnd, TheLogoutAsksAboutEachModifiedDocumentAndCancelRefusesIt) {
  Editor e;
  TMainForm& form = e.Start();
  e.NewDocument(Picture(32, 24, 3));
  // the session manager does not let the program ask: nothing is asked, nothing refused
  EXPECT_TRUE(form.CommitSession(false));
  EXPECT_TRUE(e.Messages.empty());
  e.Answer = [](const std::string&, int) { return int(mrCancel); };
  EXPECT_FALSE(form.CommitSession(true));
  EXPECT_TRUE(e.Said(TextId::GetTrDlgImage10));
  e.Answer = [](const std::string&, int) { return int(mrNo); };
  EXPECT_TRUE(form.CommitSession(true));
  EXPECT_EQ(e.Services().Windows().Count(), 1);  // the end closes it, not the question
}

TEST(SessionEnd, AFirstStartShowsEveryToolBarWholeCentredOnMostOfTheScreen) {
  const QString out = PartOnScreen("firststart", 1600, 1000);
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("window (-?\\d+) (-?\\d+) (\\d+) (\\d+) screen (\\d+) (\\d+)")).match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  const int x = m.captured(1).toInt(), y = m.captured(2).toInt(), w = m.captured(3).toInt(),
            h = m.captured(4).toInt();
  EXPECT_EQ(m.captured(5).toInt(), 1600);
  EXPECT_GE(w, 1600 * 85 / 100);
  EXPECT_GE(h, 1000 * 85 / 100);
  EXPECT_NEAR(x + w / 2, 800, 2);
  EXPECT_NEAR(y + h / 2, 500, 2);
  EXPECT_FALSE(out.contains("cut ")) << out.toStdString();
}

// On an 800 x 600 screen the window, as a first start places it, as a stored place too
// large and partly off the screen is brought back, and maximised, lies inside the
// screen, asks no more than it has, and shows its status bar and the palette's
// colours whole; so does the palette floating.
TEST(SessionEnd, TheWindowFitsASmallScreen) {
  const QString out = PartOnScreen("smallscreen", 800, 600);
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral(
                             "window (-?\\d+) (-?\\d+) (\\d+) (\\d+) least (\\d+) status (-?\\d+) colours (-?\\d+) "
                             "palette (-?\\d+) (-?\\d+)"))
          .globalMatch(out);
  int starts = 0;
  for (const char* start : {"first start", "stored place", "maximised", "floating palette"}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(it.hasNext()) << out.toStdString();
    const QRegularExpressionMatch m = it.next();
    ++starts;
    const int x = m.captured(1).toInt(), y = m.captured(2).toInt(), w = m.captured(3).toInt(),
              h = m.captured(4).toInt();
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 800);
    EXPECT_LE(y + h, 600);
    EXPECT_LE(m.captured(5).toInt(), 600);
    EXPECT_GT(m.captured(6).toInt(), 0);
    EXPECT_LE(m.captured(6).toInt(), 600);
    EXPECT_GT(m.captured(7).toInt(), 0);
    EXPECT_LE(m.captured(7).toInt(), 600);
    EXPECT_GE(m.captured(8).toInt(), 0);
    EXPECT_LE(m.captured(9).toInt(), 600);
  }
  EXPECT_EQ(starts, 4);
}
