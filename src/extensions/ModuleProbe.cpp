#include "extensions/ModuleProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>

#include "extensions/PluginFault.h"
#include "platform/core/Messages.h"
#include "platform/texts/AppPaths.h"
#include "platform/texts/Format.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

extern char** environ;

namespace qm {
namespace {

constexpr const char* kCheckerName = "quillomatic-probe";
constexpr int kAnswerFd = 3;
// A module that keeps the checker this long without an answer (a constructor that never
// returns) is ended and left out.
constexpr auto kStuck = std::chrono::seconds(20);

// A file as it is: another file, or the same one written again, is checked again.
struct TStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{}, Changed{};
  bool operator==(const TStamp& o) const {
    return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
           Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
           Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

bool StampOf(const std::string& file, TStamp& stamp) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  stamp = TStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

struct TKnown {
  TStamp Stamp;
  TModuleVerdict Verdict;
  bool Told = false;
};

// What the checker said of each file, and what the user was told, by the file's path
// made plain ("a//b/./c" is "a/b/c"). GUI thread.
TKnown& Known(const std::string& file) {
  static std::map<std::string, TKnown> known;
  return known[std::filesystem::path(file).lexically_normal().string()];
}

std::string CheckerPath() {
  static const std::string path = [] {
    const std::filesystem::path program = ProgramFolder();
    if (program.empty()) return std::string();
    for (const std::filesystem::path& p :
         {program / kCheckerName, program.parent_path() / "lib" / "quillomatic" / kCheckerName})
      if (::access(p.c_str(), X_OK) == 0) return p.string();
    std::fprintf(stderr, "quillomatic: %s is missing beside the program: modules load unchecked\n", kCheckerName);
    return std::string();
  }();
  return path;
}

// One checker process over the jobs' arguments: the answers it gave ('0' or '1', one a
// job), and how it ended when it ended before answering them all.
struct TRun {
  std::string Answers;
  int Signal = 0, ExitCode = 0;
};

bool Spawn(const std::string& checker, const std::vector<std::string>& args, pid_t& pid, int& answers) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(checker.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kAnswerFd);
  // Its signals as a fresh process has them: the editor's own handlers and masks stay here.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int failed = ::posix_spawn(&pid, checker.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (failed) {
    ::close(fds[0]);
    return false;
  }
  answers = fds[0];
  return true;
}

// Runs the checker until it ends; false when it could not be started.
bool RunChecker(const std::vector<std::string>& args, TRun& run) {
  const std::string checker = CheckerPath();
  pid_t pid = 0;
  int answers = -1;
  if (checker.empty() || !Spawn(checker, args, pid, answers)) return false;
  auto deadline = std::chrono::steady_clock::now() + kStuck;
  int status = 0;
  bool ended = false;
  // Read until the checker has ended: a process the module started may hold the pipe
  // open beyond it.
  for (;;) {
    pollfd p{answers, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) {
      char buffer[256];
      const ssize_t n = ::read(answers, buffer, sizeof buffer);
      if (n > 0) {
        run.Answers.append(buffer, size_t(n));
        deadline = std::chrono::steady_clock::now() + kStuck;
        continue;
      }
    }
    if (ended) break;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid || (reaped < 0 && errno != EINTR)) {
      ended = true;  // once more round the loop for what it wrote last
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ended = true;
    }
  }
  ::close(answers);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  else if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  return true;
}

TModuleVerdict VerdictOf(char answer) {
  TModuleVerdict v;
  v.Check = answer == '1' ? TModuleCheck::Loads : TModuleCheck::DoesNotLoad;
  return v;
}

TModuleVerdict Ended(const TRun& run) {
  TModuleVerdict v;
  v.Check = TModuleCheck::Ends;
  v.Signal = run.Signal;
  v.ExitCode = run.Signal ? 0 : run.ExitCode;
  return v;
}

}  // namespace

std::string TModuleVerdict::Why() const {
  return Signal ? FaultSignalName(Signal) : "exit " + std::to_string(ExitCode);
}

std::vector<TModuleVerdict> CheckModules(const std::vector<std::string>& files) {
  std::vector<TModuleVerdict> verdicts(files.size());
  std::vector<TStamp> stamps(files.size());
  std::vector<size_t> pending;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!StampOf(files[i], stamps[i])) continue;  // gone: the loader will say
    const TKnown& known = Known(files[i]);
    if (known.Stamp == stamps[i]) verdicts[i] = known.Verdict;
    else pending.push_back(i);
  }
  // One checker for the files, a new one after each file that ended the last.
  size_t from = 0;
  while (from < pending.size()) {
    std::vector<std::string> args;
    for (size_t k = from; k < pending.size(); ++k) {
      args.push_back("load");
      args.push_back(files[pending[k]]);
    }
    TRun run;
    if (!RunChecker(args, run)) break;  // unchecked: they load as they would
    const size_t answered = std::min(run.Answers.size(), pending.size() - from);
    for (size_t k = 0; k < answered; ++k) verdicts[pending[from + k]] = VerdictOf(run.Answers[k]);
    from += answered;
    if (from < pending.size()) verdicts[pending[from++]] = Ended(run);
  }
  for (size_t k = 0; k < from; ++k) {
    const size_t i = pending[k];
    Known(files[i]) = TKnown{stamps[i], verdicts[i], false};
  }
  return verdicts;
}

TModuleVerdict CheckModule(const std::string& file) { return CheckModules({file}).front(); }

TModuleVerdict CheckBridgeListing(const std::string& bridge, const std::string& folder,
                                  const std::vector<std::string>& files) {
  std::vector<std::string> args = {"list", bridge, folder, std::to_string(files.size())};
  args.insert(args.end(), files.begin(), files.end());
  TRun run;
  if (!RunChecker(args, run)) return {};
  return run.Answers.empty() ? Ended(run) : VerdictOf(run.Answers[0]);
}

void ReportModuleLeftOut(const std::string& file, const TModuleVerdict& verdict) {
  if (verdict.Check != TModuleCheck::Ends) return;
  TStamp stamp;
  TKnown& known = Known(file);
  if (StampOf(file, stamp) && !(known.Stamp == stamp)) known = TKnown{stamp, verdict, false};
  if (known.Told) return;
  known.Told = true;
  ShowMessageDialog(Format(TextId::GetTrDlgPluginFault, {ExtractFileName(file), verdict.Why()}), mtError, mbOK);
}

void ReportModuleLeftOut(const std::string& file, int signal) {
  if (signal == 0) return;
  TModuleVerdict v;
  v.Check = TModuleCheck::Ends;
  v.Signal = signal;
  ReportModuleLeftOut(file, v);
}

}  // namespace qm
