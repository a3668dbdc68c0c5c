#include "shell/services/ShellOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Messages.h"
#include "platform/core/Stream.h"
#include "platform/texts/TextUtils.h"
#include "platform/texts/UiTexts.h"

namespace qm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Closes a descriptor on every path out.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Gives a file a new name without ever replacing one. Plain rename(2) replaces an
// existing target silently, so the kernel is asked not to (RENAME_NOREPLACE); a file
// system that cannot honour that gets a hard link, which fails on an existing name
// too, and the old name is then removed. errno tells why it failed.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    ::unlink(to.c_str());
    errno = e;
    return false;
  }
  return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Copies the bytes of in into out.
bool CopyBytes(int in, int out) {
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    if (!WriteAll(out, buf.data(), size_t(r))) return false;
  }
}

// The home trash of the freedesktop trash specification: $XDG_DATA_HOME/Trash, the
// data home being ~/.local/share when the variable is unset or not absolute.
std::filesystem::path HomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::filesystem::path(data) / "Trash";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/") / ".local/share" / "Trash";
}

// Which mount a path lies on: the mount's number where the file system tells it (a
// bind mount shares its device with the file system it shows, not its number), else
// the device. false when the path cannot be looked at.
bool MountOf(const std::filesystem::path& path, uint64_t& id) {
  alignas(file_handle) unsigned char room[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
  auto* handle = reinterpret_cast<file_handle*>(room);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (::name_to_handle_at(AT_FDCWD, path.c_str(), handle, &mount, 0) == 0 || errno == EOVERFLOW) {
    id = uint64_t(uint32_t(mount)) | (uint64_t(1) << 63);
    return true;
  }
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = uint64_t(st.st_dev);
  return true;
}

// The mount point the path lies on: the highest folder above it on the same mount.
std::filesystem::path TopDirectory(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  uint64_t mount = 0;
  if (!MountOf(dir, mount)) return {};
  while (dir.has_parent_path() && dir != dir.root_path()) {
    uint64_t up = 0;
    if (!MountOf(dir.parent_path(), up) || up != mount) break;
    dir = dir.parent_path();
  }
  return dir;
}

// A trash folder made when missing, readable by its owner alone. errno tells why not.
bool EnsureTrashFolder(const std::filesystem::path& trash) {
  std::error_code ec;
  if (!std::filesystem::is_directory(trash, ec)) {
    std::filesystem::create_directories(trash, ec);
    if (ec) {
      errno = ec.value();
      return false;
    }
    if (::chmod(trash.c_str(), 0700) != 0) return false;
  }
  for (const char* sub : {"files", "info"}) {
    const std::filesystem::path p = trash / sub;
    if (!std::filesystem::is_directory(p, ec) && ::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Moves the file into a trash folder under a name of its own there, with the record
// of where it came from and when. The record is made first with O_EXCL: it claims the
// name, so two programs trashing files of one name never take the same.
bool TrashInto(const std::filesystem::path& trash, const std::filesystem::path& file) {
  if (!EnsureTrashFolder(trash)) return false;
  const std::string stem = file.stem().string(), ext = file.extension().string();
  // The record's name is the file's name and ".trashinfo": a name near the longest the
  // file system allows is shortened in the trash (the record keeps the original).
  constexpr size_t kLongestName = 255 - sizeof(".trashinfo") + 1;
  const auto nameInTrash = [&](int n) {
    const std::string tail = (n == 1 ? std::string() : "." + std::to_string(n)) + ext;
    const std::string whole = stem + tail;
    if (whole.size() <= kLongestName) return whole;
    std::string head = tail.size() < kLongestName / 2 ? stem : whole;
    const std::string end = tail.size() < kLongestName / 2 ? tail : std::string();
    size_t cut = kLongestName - end.size();
    while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return head.substr(0, cut) + end;
  };
  char date[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // The bytes of the name as they are on disk, whatever their encoding.
  const QByteArray where = QByteArray::fromStdString(file.string()).toPercentEncoding("/");
  const std::string record = "[Trash Info]\nPath=" + where.toStdString() + "\nDeletionDate=" + date + "\n";
  for (int n = 1; n < 10000; ++n) {
    const std::string name = nameInTrash(n);
    const std::filesystem::path info = trash / "info" / (name + ".trashinfo"), target = trash / "files" / name;
    TFd fd;
    fd.Fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd.Fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool written = WriteAll(fd.Fd, record.data(), record.size());
    int e = written ? 0 : errno;
    if (::close(fd.Fd) != 0 && written) written = false, e = errno;
    fd.Fd = -1;
    struct stat st{};
    if (!written) {
      ::unlink(info.c_str());
      errno = e ? e : EIO;
      return false;
    }
    if (::lstat(target.c_str(), &st) == 0) {  // a file left there without its record
      ::unlink(info.c_str());
      continue;
    }
    if (RenameNoReplace(file.string(), target.string())) return true;
    e = errno;
    ::unlink(info.c_str());
    if (e == EEXIST) continue;
    errno = e;
    return false;
  }
  errno = EEXIST;
  return false;
}

// The file into the home trash, or, when it lies on another file system, into the
// trash at the top of that one ($topdir/.Trash/$uid when the administrator made a
// sticky .Trash there, else $topdir/.Trash-$uid).
bool MoveToTrash(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(name, ec).lexically_normal();
  if (ec) return false;
  if (TrashInto(HomeTrash(), file)) return true;
  if (errno != EXDEV) return false;
  const std::filesystem::path top = TopDirectory(file);
  if (top.empty()) return false;
  const std::string uid = std::to_string(::getuid());
  struct stat st{};
  const std::filesystem::path shared = top / ".Trash";
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
      TrashInto(shared / uid, file))
    return true;
  return TrashInto(top / (".Trash-" + uid), file);
}

}  // namespace

bool OpenWithAssociatedProgram(const std::string& pathOrUrl, std::function<void()> failed) {
  if (pathOrUrl.empty()) return false;
  const QString s = Q(pathOrUrl);
  QUrl url = QFileInfo::exists(s) ? QUrl::fromLocalFile(QFileInfo(s).absoluteFilePath()) : QUrl(s);
  // A name whose bytes are not UTF-8 has no faithful text: the opener gets the file's
  // URL, its bytes escaped one by one.
  struct stat st{};
  QString argument;
  if (s.toStdString() != pathOrUrl && ::stat(pathOrUrl.c_str(), &st) == 0) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(pathOrUrl, ec).string();
    url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(absolute).toPercentEncoding("/"));
    argument = url.toString(QUrl::FullyEncoded);
  }
  if (!url.isValid() || !QCoreApplication::instance()) return false;
  if (argument.isEmpty()) argument = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // The desktop's opener answers whether it found a program: 0 when it did. It runs on
  // its own and is heard from the event loop, so the window never waits for it (an
  // opener may well wait for the program it started).
  auto* opener = new QProcess(QCoreApplication::instance());
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  auto answered = std::make_shared<bool>(false);
  auto answer = [opener, answered, failed = std::move(failed)](bool found) {
    if (*answered) return;
    *answered = true;
    opener->deleteLater();
    if (!found && failed) failed();
  };
  QObject::connect(opener, &QProcess::finished, opener, [opener, answer](int code, QProcess::ExitStatus status) {
    answer(status == QProcess::NormalExit && code == 0);
  });
  QObject::connect(opener, &QProcess::errorOccurred, opener, [answer](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) answer(false);
  });
  opener->start(QStringLiteral("xdg-open"), {argument});
  return true;
}

void OpenPage(const std::string& url) {
  const auto none = [] { ShowMessageDialog(Tr(TextId::GetTrDlgExplore2), mtInformation, mbOK); };
  if (!OpenWithAssociatedProgram(url, none)) none();
}

bool CopyFileTo(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  TFd in;
  in.Fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (in.Fd < 0 || ::fstat(in.Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno speaks of the copy's side; a source that cannot be read has no reason there
    errno = 0;
    return false;
  }
  // The copy is made under a temporary name beside the target, so that the target
  // name only ever shows a complete file; a copy killed on its way leaves a name of the
  // program's own form, which a later run removes.
  std::string temp;
  TFd out;
  try {
    std::tie(out.Fd, temp) = CreateTemporaryBeside(target);
  } catch (const EStreamError& e) {
    errno = e.Code;
    return false;
  }
  const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  bool ok = CopyBytes(in.Fd, out.Fd) && ::fchmod(out.Fd, st.st_mode & 07777) == 0 && ::futimens(out.Fd, times) == 0;
  int e = ok ? 0 : errno;
  if (::close(out.Fd) != 0 && ok) ok = false, e = errno;
  out.Fd = -1;
  if (ok && !RenameNoReplace(temp, target)) ok = false, e = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    errno = e;
  }
  return ok;
}

bool MoveFileTo(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  struct stat st{};
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (RenameNoReplace(source, target)) return true;
  if (errno != EXDEV) return false;
  if (!CopyFileTo(source, target)) return false;
  if (::unlink(source.c_str()) == 0) return true;
  const int e = errno;
  ::unlink(target.c_str());
  errno = e;
  return false;
}

bool DeleteToRecycleBin(const std::string& name, bool confirm) {
  struct stat st{};
  if (name.empty() || ::lstat(name.c_str(), &st) != 0) return false;
  if (confirm && ShowMessageDialog(Tr(TextId::GetTrDlgExplore1), mtConfirmation, mbYes | mbNo) != mrYes) return false;
  return MoveToTrash(name);
}

std::string BrowseForFolder(const std::string& title, const std::string& initial) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(title), Q(initial),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

std::string ChooseFolderForField(const QLabel* label, const QLineEdit& field) {
  const std::string title = label ? CleanMenuCaption(label->text().toStdString()) : std::string();
  return BrowseForFolder(title, field.text().toStdString());
}

}  // namespace qm
