// Runs of real plug-in modules that end whatever the plug-in does: a run that never
// comes back is stopped by Échap (what the key reader does, from a thread of its own)
// or by a signal that ends the editor with its settings written (the editor again, in
// a process of its own); a run that faults gives the picture back before its message,
// whatever its kind; the bitmaps the host made for a run go with it; what a plug-in
// hands over that the host did not make, or that cannot be reached, is refused. After
// each, the editor goes on with the picture and the history as before the run.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <QProcess>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <thread>

#include "document/Undo.h"
#include "extensions/PluginCall.h"
#include "extensions/PluginFault.h"
#include "extensions/PluginTestSupport.h"
#include "platform/texts/Format.h"
#include "shell/main/Termination.h"
#include "shell/services/CommandSet.h"
#include "support/ShellAccess.h"

using namespace qm;
using namespace qm::test;

namespace {

// What a run leaves of the document: the background's pixels, the picture the view
// shows, the history and the change mark.
struct DocState {
  std::vector<uint8_t> Layer, Shown;
  int Steps = 0;
  bool Modified = false;
  explicit DocState(TNewImgForm& w)
      : Layer(Pixels(w.Image().Layers[0].Image)),
        Shown(Pixels(w.Image().UpdatedComposition())),
        Steps(w.History().GetUndoStepCount()),
        Modified(w.IsImageModified()) {}
  bool operator==(const DocState&) const = default;
};

// What the key reader does on an Échap once the module loops: asks for the stop from a
// thread of its own, then tells the GUI thread again until the run has ended.
struct EchapWhenLooping {
  std::atomic<bool> Looping{false}, Done{false}, Asked{false};
  std::thread Reader;
  EchapWhenLooping() {
    Probe().Looping = [this] { Looping = true; };
    Reader = std::thread([this] {
      while (!Looping && !Done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (Done) return;
      Asked = StopModuleRun(false);
      while (!Done) {
        RepeatModuleStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~EchapWhenLooping() {
    Done = true;
    Reader.join();
    Probe().Looping = {};
  }
};

// Runs the probe's command with body as its Execute.
void Drive(PluginEditor& e, const std::string& command, std::function<int32_t(QxlPluginHost*)> body) {
  Probe().Execute = [&](QxlPluginHost* host, const std::string&) { return body(host); };
  QAction* item = e.Item(command);
  ASSERT_TRUE(item) << command;
  item->trigger();
  Probe().Execute = {};
}

void PaintRed(QxlPluginHost* h) {
  for (int y = h->Image.WorkRect[1]; y < h->Image.WorkRect[3]; ++y) {
    uint8_t* row = h->Image.Row(h->Image.Context, y);
    for (int x = h->Image.WorkRect[0]; x < h->Image.WorkRect[2]; ++x) {
      row[3 * x] = row[3 * x + 1] = 0;
      row[3 * x + 2] = 255;
    }
  }
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The child's part: the editor with a plug-in that never returns, run from its menu
// inside the main loop, told to end from outside; then what it gave back and the
// settings it wrote (when it ends by its own road).
void PlayALoopingRun(const std::string& module, const std::string& command) {
  PluginEditor e;
  e.Install({module.c_str()});
  e.WriteSettings("[Params]\nHistory=7\n");
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(40, 30));
  const DocState before(doc);
  Say("settings-file " + e.SettingsFile());
  Probe().Looping = [] { Say("looping"); };
  EndOnTerminationSignals(App());
  QAction* item = e.Item(command);
  QTimer::singleShot(0, item, [item] { item->trigger(); });
  App().exec();
  Say(std::string("given back ") + (DocState(doc) == before ? "1" : "0"));
  e.Form.reset();
  const std::vector<uint8_t> bytes = ReadFileBytes(e.SettingsFile());
  Say("settings " + QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())))
                        .simplified()
                        .toStdString());
}

}  // namespace

// Not a test of its own: the part a child process plays (nothing without one).
TEST(PluginRuns, Part) {
  const QByteArray part = qgetenv("QM_PLUGIN_RUN_CHILD");
  if (part == "loop") PlayALoopingRun("loop", "Boucler");
  else if (part == "loopblocked") PlayALoopingRun("loopblocked", "Boucler bloqué");
}

TEST(PluginRuns, EchapStopsARunThatNeverReturnsAndTheDocumentIsAsBefore) {
  for (const auto& [module, command] : {std::pair{"loop", "Boucler"}, {"loopcalls", "Boucler en rappelant"}}) {
    SCOPED_TRACE(module);
    PluginEditor e;
    e.Install({module, "invert"});
    e.Start();
    TNewImgForm& doc = e.OpenPicture(Photo(40, 30));
    const DocState before(doc);
    {
      EchapWhenLooping echap;
      e.Item(command)->trigger();
      EXPECT_TRUE(echap.Asked);
    }
    EXPECT_EQ(DocState(doc), before);
    EXPECT_TRUE(e.Messages.empty());  // the user stopped it: nothing to tell
    EXPECT_FALSE(e.Host->IsPluginLoaded());
    EXPECT_FALSE(e.Services().IsBusy());
    EXPECT_FALSE(e.Form->Commands().IsEnabled("MenuEditionUndo"));
    // The editor goes on: the next run is as ever.
    e.Item("Test")->trigger();
    EXPECT_EQ(doc.History().GetUndoStepCount(), 1);
  }
}

// While the plug-in's own window is shown modal, the editor's events flow: Échap is
// that window's, never a stop.
TEST(PluginRuns, EchapInThePluginsOwnWindowIsTheWindows) {
  PluginEditor e;
  e.Install({"probe"});
  e.Start();
  e.OpenPicture(Photo(40, 30));
  QWidget window;
  std::optional<bool> stopped;
  Drive(e, "Sonder l'image", [&](QxlPluginHost* h) {
    QTimer::singleShot(0, &window, [&] {
      stopped = StopModuleRun(false);
      window.hide();
    });
    h->ShowPluginForm(h, &window, 1, 1, 1);
    return 0;
  });
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(*stopped);
  EXPECT_FALSE(StopModuleRun(false));  // and no run, no stop
}

// A signal ends the editor while a run never returns: the run is broken off and the
// editor ends by its own road; a run that cannot be broken off (it waits in the system
// for good) ends with the process, the settings as they stood when it began written.
TEST(PluginRuns, ASignalEndsTheEditorWhileARunNeverReturnsItsSettingsWritten) {
  for (const char* part : {"loop", "loopblocked"}) {
    SCOPED_TRACE(part);
    App();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_PLUGIN_RUN_CHILD", part);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PluginRuns.Part")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("looping") && child.waitForReadyRead(60000)) out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("looping")) << out.toStdString();
    const int at = out.indexOf("settings-file ") + 14;
    const std::string settings = out.mid(at, out.indexOf('\n', at) - at).toStdString();
    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(60000));
    out += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // Ended by its own road, the editor says what it wrote (its folder then goes);
    // ended with the process, its settings file says it.
    std::string written = out.toStdString();
    if (std::string(part) == "loop") {
      EXPECT_TRUE(out.contains("given back 1")) << written;
    } else {
      const std::vector<uint8_t> bytes = ReadFileBytes(settings);
      written.assign(bytes.begin(), bytes.end());
      std::filesystem::remove_all(std::filesystem::path(settings).parent_path());
    }
    EXPECT_NE(written.find("History=7"), std::string::npos) << written;
    EXPECT_NE(written.find("[Position]"), std::string::npos) << written;
  }
}

// A plug-in that writes red, through its rows and a callback, then faults: the picture
// is given back before the user is told, with or without an undo step of its own.
TEST(PluginRuns, AFaultingRunOfAnyKindGivesThePictureBackBeforeItsMessage) {
  for (const auto& [module, command] :
       {std::pair{"toolfault", "Outiller puis fauter"}, {"probefault", "Sonder puis fauter"}}) {
    SCOPED_TRACE(module);
    PluginEditor e;
    e.Install({module});
    e.Start();
    TNewImgForm& doc = e.OpenPicture(Photo(40, 30));
    const DocState before(doc);
    // The picture the view shows while the message is up (the step of a filter's run
    // goes after it).
    std::optional<std::vector<uint8_t>> whileTold;
    e.Answer = [&](const std::string&, int) {
      whileTold = DocState(doc).Shown;
      return int(mrOk);
    };
    Drive(e, command, [](QxlPluginHost* h) {
      PaintRed(h);
      std::vector<uint8_t> red(40 * 30 * 3, 0);
      for (size_t i = 2; i < red.size(); i += 3) red[i] = 255;
      QxlBitmap area{sizeof(QxlBitmap), 40, 30, 120, red.data(), nullptr, nullptr};
      EXPECT_EQ(h->SetWorkArea(h, &area, 0), QXL_DONE);
      return QXL_DONE;
    });
    ASSERT_EQ(e.Messages.size(), 1u);
    EXPECT_EQ(e.Messages[0], Format(TextId::GetTrDlgPluginFault, {std::string(module) + ".qxl", "SIGSEGV"}));
    ASSERT_TRUE(whileTold);
    EXPECT_EQ(*whileTold, before.Shown);
    EXPECT_EQ(DocState(doc), before);
    EXPECT_FALSE(e.Form->Commands().IsEnabled("MenuEditionUndo"));
  }
}

// Each run's bitmaps go with it, freed or not by the plug-in, faulting or not: twenty
// faulting runs of three large bitmaps each leave the host holding none.
TEST(PluginRuns, TheBitmapsTheHostMadeForARunGoWithIt) {
  PluginEditor e;
  e.Install({"probefault", "probe"});
  e.Start();
  e.OpenPicture(Photo(40, 30));
  const int held = TPluginCall::MadeBitmaps;
  auto make = [&](QxlPluginHost* h, int count) {
    for (int i = 0; i < count; ++i) {
      QxlBitmap b{};
      b.Size = sizeof b;
      b.Width = 2000;
      b.Height = 1500;
      EXPECT_EQ(h->CreateBitmap(h, &b), 1);
    }
    EXPECT_EQ(TPluginCall::MadeBitmaps, held + count);
  };
  for (int run = 0; run < 20; ++run) {
    Drive(e, "Sonder puis fauter", [&](QxlPluginHost* h) {
      make(h, 3);
      return QXL_DONE;
    });
    EXPECT_EQ(TPluginCall::MadeBitmaps, held) << run;
  }
  Drive(e, "Sonder l'image", [&](QxlPluginHost* h) {
    make(h, 2);
    return 0;
  });
  EXPECT_EQ(TPluginCall::MadeBitmaps, held);
}

// A bitmap freed twice, a copy of one freed, one the host never made, pixels, records,
// texts and out-parameters at an address nothing can read or write, a host record or
// rows the host did not hand out: each refused, the editor going on.
TEST(PluginRuns, WhatTheHostDidNotMakeOrCannotReachIsRefused) {
  PluginEditor e;
  e.Install({"probe", "invert"});
  e.Start();
  TNewImgForm& doc = e.OpenPicture(Photo(40, 30));
  const DocState before(doc);
  void* sealed = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(sealed, MAP_FAILED);
  auto* nowhere = static_cast<uint8_t*>(sealed);
  bool ran = false;
  Drive(e, "Sonder l'image", [&](QxlPluginHost* h) {
    ran = true;
    QxlBitmap made{};
    made.Size = sizeof made;
    made.Width = 40;
    made.Height = 30;
    EXPECT_EQ(h->CreateBitmap(h, &made), 1);
    EXPECT_EQ(h->GetWorkArea(h, &made), QXL_DONE);
    const QxlBitmap copy = made;
    QxlBitmap copied = copy;
    EXPECT_EQ(h->FreeBitmap(h, &made), 1);
    EXPECT_EQ(h->FreeBitmap(h, &made), 0);    // twice
    EXPECT_EQ(h->FreeBitmap(h, &copied), 0);  // a copy of one freed
    EXPECT_EQ(h->GetWorkArea(h, &copied), 0);
    EXPECT_EQ(h->GetBitmapScanLine(h, &copied, 0), nullptr);
    QxlBitmap foreign = copy;
    foreign.Host = &foreign;  // never made
    EXPECT_EQ(h->FreeBitmap(h, &foreign), 0);
    EXPECT_EQ(h->SetWorkArea(h, &foreign, 0), 0);
    // Pixels nothing can read or write.
    QxlBitmap bad{sizeof(QxlBitmap), 40, 30, 120, nowhere, nullptr, nullptr};
    EXPECT_EQ(h->GetWorkArea(h, &bad), 0);
    EXPECT_EQ(h->SetWorkArea(h, &bad, 0), 0);
    EXPECT_EQ(h->SetLayerBitmap(h, &bad), 0);
    EXPECT_EQ(h->SetImage(h, &bad), 0);
    EXPECT_EQ(h->NewImage(h, &bad, "nulle part", 0, 0, QXL_NO_COLOR), 0);
    // Records, texts and out-parameters there.
    auto* record = reinterpret_cast<QxlBitmap*>(nowhere);
    EXPECT_EQ(h->GetWorkArea(h, record), 0);
    EXPECT_EQ(h->CreateBitmap(h, record), 0);
    EXPECT_EQ(h->FreeBitmap(h, record), 0);
    EXPECT_EQ(h->GetBitmapScanLine(h, record, 0), nullptr);
    EXPECT_EQ(h->GetImageFileName(h, reinterpret_cast<char*>(nowhere), 64), nullptr);
    EXPECT_EQ(h->SetImageFileName(h, reinterpret_cast<const char*>(nowhere)), 0);
    EXPECT_EQ(h->GetLayerPosition(h, reinterpret_cast<int32_t*>(nowhere)), 0);
    h->GetLayerRect(h, reinterpret_cast<int32_t*>(nowhere));
    h->ShowBusy(h, reinterpret_cast<const char*>(nowhere), 0);
    // A host record and rows the host did not hand out.
    QxlPluginHost other = *h;
    EXPECT_EQ(h->GetColorCount(&other), -1);
    EXPECT_EQ(h->Image.Row(&other, 0), nullptr);
    EXPECT_NE(h->Image.Row(h->Image.Context, 0), nullptr);
    return 0;
  });
  ::munmap(sealed, 4096);
  EXPECT_TRUE(ran);
  EXPECT_EQ(DocState(doc), before);
  EXPECT_EQ(TPluginCall::MadeBitmaps, 0);
  EXPECT_EQ(doc.FileName(), e.Home.File("photo.bmp"));
  // The editor goes on.
  e.Item("Test")->trigger();
  EXPECT_EQ(doc.History().GetUndoStepCount(), 1);
}

// "Répéter" names a plug-in filter as soon as it has run, as it names a dialog's.
TEST(PluginRuns, RepeatNamesThePluginFilterAtOnce) {
  PluginEditor e;
  e.Install({"invert"});
  TMainForm& form = e.Start();
  e.OpenPicture(Photo(40, 30));
  QAction* repeat = form.Commands().Action("MenuFiltreRepeter");
  ASSERT_TRUE(repeat);
  ASSERT_TRUE(form.Commands().Trigger("MenuFiltreFlou"));
  EXPECT_EQ(repeat->text().toStdString(), "Répéter Flou");
  e.Item("Test")->trigger();
  EXPECT_EQ(repeat->text().toStdString(), "Répéter Test");
  repeat->trigger();
  EXPECT_EQ(e.Services().GetActiveHistory()->GetUndoStepCount(), 3);
  EXPECT_EQ(e.Services().GetActiveHistory()->GetCurrentUndoStep()->Name, "Inverser");
}
