#include "platform/core/Stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/Parallel.h"

namespace qm {

// --- TStream ------------------------------------------------------------------------

void TStream::Require(int64_t count) const {
  if (count < 0 || count > Remaining()) throw EReadError("Lecture au-delà de la fin du flux");
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count) throw EReadError("Lecture au-delà de la fin du flux");
}

void TStream::Skip(int64_t count) {
  Require(count);
  Seek(Position() + count);
}

uint8_t TStream::ReadUInt8() {
  uint8_t v;
  ReadBuffer(&v, 1);
  return v;
}

uint32_t TStream::ReadUInt32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int32_t TStream::ReadInt32() { return int32_t(ReadUInt32()); }

double TStream::ReadDouble() {
  uint8_t b[8];
  ReadBuffer(b, 8);
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

void TStream::WriteUInt16(uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Write(b, 2);
}

void TStream::WriteUInt32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}

void TStream::WriteDouble(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
  Write(b, 8);
}

// --- Memory streams -----------------------------------------------------------------

size_t TMemoryStream::Read(void* buffer, size_t count) {
  const size_t n = std::min(count, data_.size() - pos_);
  if (n) std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  if (data_.size() - pos_ < count) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
}

void TMemoryStream::Seek(int64_t position) {
  if (position < 0 || position > Size()) throw EStreamError("Position hors du flux");
  pos_ = size_t(position);
}

size_t TBytesStream::Read(void* buffer, size_t count) {
  const size_t n = std::min(count, size_ - pos_);
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

void TBytesStream::Write(const void*, size_t) { throw EWriteError("Flux en lecture seule"); }

void TBytesStream::Seek(int64_t position) {
  if (position < 0 || position > Size()) throw EStreamError("Position hors du flux");
  pos_ = size_t(position);
}

// --- File streams -------------------------------------------------------------------

namespace {

// 256 KB: large enough that the system calls cost nothing next to the copies, small
// enough to stay in the second-level cache while it fills.
constexpr size_t kFileBuffer = 256 * 1024;

int OpenFlags(TFileMode mode) {
  switch (mode) {
    case fmOpenRead: return O_RDONLY;
    case fmOpenReadWrite: return O_RDWR;
    case fmCreate: return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

bool PReadAll(int fd, uint8_t* p, size_t n, int64_t at, size_t& got) {
  got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, off_t(at + int64_t(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return true;
}

bool PWriteAll(int fd, const uint8_t* p, size_t n, int64_t at) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pwrite(fd, p + done, n - done, off_t(at + int64_t(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) {
      errno = ENOSPC;  // a write that takes nothing: the medium is full
      return false;
    }
    done += size_t(r);
  }
  return true;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  fd_ = OpenRegularFile(fileName, OpenFlags(mode));
  if (fd_ < 0) throw EFileStreamError("Impossible d'ouvrir le fichier " + fileName, errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int code = errno;
    ::close(fd_);
    fd_ = -1;
    throw EFileStreamError("Impossible d'ouvrir le fichier " + fileName, code);
  }
  size_ = int64_t(st.st_size);
  writable_ = mode != fmOpenRead;
  buf_.reset(new uint8_t[kFileBuffer]);
}

TFileStream::TFileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {
  buf_.reset(new uint8_t[kFileBuffer]);
}

TFileStream::~TFileStream() {
  try {
    Close();
  } catch (...) {
    // a destructor cannot report; callers that care call Close
  }
}

void TFileStream::Flush() {
  if (wlen_ == 0 || fd_ < 0) return;
  const size_t n = wlen_;
  wlen_ = 0;
  if (!PWriteAll(fd_, buf_.get(), n, wstart_)) throw EWriteError("Impossible d'écrire le fichier " + fileName_, errno);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  try {
    Flush();
  } catch (...) {
    ::close(fd);
    fd_ = -1;
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) throw EWriteError("Impossible d'écrire le fichier " + fileName_, errno);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (fd_ < 0) throw EReadError("Fichier fermé");
  Flush();
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (rlen_ > 0 && pos_ >= rstart_ && pos_ < rstart_ + int64_t(rlen_)) {
      const size_t at = size_t(pos_ - rstart_);
      const size_t n = std::min(count - done, rlen_ - at);
      std::memcpy(out + done, buf_.get() + at, n);
      done += n;
      pos_ += int64_t(n);
      continue;
    }
    const size_t want = count - done;
    size_t got = 0;
    if (want >= kFileBuffer) {
      if (!PReadAll(fd_, out + done, want, pos_, got)) throw EReadError("Impossible de lire le fichier " + fileName_);
      done += got;
      pos_ += int64_t(got);
      break;
    }
    if (!PReadAll(fd_, buf_.get(), kFileBuffer, pos_, got)) throw EReadError("Impossible de lire le fichier " + fileName_);
    rstart_ = pos_;
    rlen_ = got;
    if (got == 0) break;
  }
  return done;
}

void TFileStream::Write(const void* buffer, size_t count) {
  if (fd_ < 0 || !writable_) throw EWriteError("Fichier fermé ou en lecture seule");
  if (count == 0) return;
  DropReadBuffer();
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (wlen_ > 0 && pos_ != wstart_ + int64_t(wlen_)) Flush();
  if (wlen_ == 0) wstart_ = pos_;
  if (count >= kFileBuffer) {
    Flush();
    if (!PWriteAll(fd_, in, count, pos_)) throw EWriteError("Impossible d'écrire le fichier " + fileName_, errno);
  } else {
    size_t done = 0;
    while (done < count) {
      if (wlen_ == kFileBuffer) {
        Flush();
        wstart_ = pos_ + int64_t(done);
      }
      const size_t n = std::min(count - done, kFileBuffer - wlen_);
      std::memcpy(buf_.get() + wlen_, in + done, n);
      wlen_ += n;
      done += n;
    }
  }
  pos_ += int64_t(count);
  size_ = std::max(size_, pos_);
}

void TFileStream::Seek(int64_t position) {
  if (position < 0 || position > size_) throw EStreamError("Position hors du fichier");
  pos_ = position;
}

// --- Atomic replacement -------------------------------------------------------------

namespace {

std::atomic<uint64_t> g_tempCounter{0};

// The largest name a folder entry takes on the file systems in use (ext4, btrfs, xfs,
// tmpfs): 255 bytes.
constexpr size_t kMaxNameBytes = 255;

// A temporary file beside a target: "." + the target's name (its start) + the mark +
// the process + "-" + a counter + the end. The mark tells the program's own from any
// other file.
constexpr char kTemporaryMark[] = ".quillomatic-";
constexpr char kTemporaryEnd[] = ".tmp";

std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save replaces: a symbolic link is followed, so that the link stays and
// the file it names gets the new contents.
std::string ResolveTarget(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      std::string r(real);
      std::free(real);
      return r;
    }
  }
  return target;
}

}  // namespace

int OpenRegularFile(const std::string& fileName, int flags) {
  // Without O_NONBLOCK, opening a FIFO for reading waits for a writer, for ever.
  const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = code;
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFileStream(const std::string& fileName) {
  const int fd = OpenRegularFile(fileName, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int code = errno;
    ::close(fd);
    errno = code;
  }
  return f;
}

bool IsRegularFile(const std::string& fileName) {
  const int fd = OpenRegularFile(fileName, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void CheckReplaceable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;  // a new file: the folder decides
  if (S_ISDIR(st.st_mode)) throw EFileStreamError("Impossible de remplacer le fichier " + target, EISDIR);
  if (!S_ISREG(st.st_mode)) throw EFileStreamError("Impossible de remplacer le fichier " + target, EINVAL);
  // The medium first: a read-only one refuses whatever the file's rights say.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    const int code = errno;
    throw EFileStreamError("Impossible de remplacer le fichier " + target, code == EPERM ? EACCES : code);
  }
  // A file nobody may write is write-protected even for a user whose rights would let
  // the rename through (the folder's owner, or root).
  if ((st.st_mode & 0222) == 0) throw EFileStreamError("Impossible de remplacer le fichier " + target, EACCES);
}

void CheckSaveTarget(const std::string& target) {
  const std::string folder = DirName(target);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    const int code = errno;
    throw EFileStreamError("Pas de dossier " + folder, code == EACCES ? kFolderNotWritable : code);
  }
  if (!S_ISDIR(st.st_mode)) throw EFileStreamError("Pas un dossier : " + folder, ENOTDIR);
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (BaseName(target).size() > size_t(longest > 0 ? longest : long(kMaxNameBytes)) || target.size() >= PATH_MAX)
    throw EFileStreamError("Nom trop long : " + target, ENAMETOOLONG);
  const std::string resolved = ResolveTarget(target);
  CheckReplaceable(resolved);
  // The new file is made beside the file a link names, and renamed there.
  if (::faccessat(AT_FDCWD, DirName(resolved).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int code = errno;
    throw EFileStreamError("Impossible de créer le fichier " + target,
                           code == EACCES || code == EPERM ? kFolderNotWritable : code);
  }
}

std::pair<int, std::string> CreateTemporaryBeside(const std::string& target) {
  CheckSaveTarget(target);
  const std::string dir = DirName(target);
  RemoveLeftoverTemporaries(dir);
  // the name's start only, so that the temporary name fits whatever the target's length:
  // "." + start + mark + pid + "-" + counter + ".tmp" stays within a folder entry's limit
  const std::string base = BaseName(target).substr(0, kMaxNameBytes - 64);
  int code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = dir + "/." + base + kTemporaryMark + std::to_string(::getpid()) + "-" +
                             std::to_string(g_tempCounter.fetch_add(1)) + kTemporaryEnd;
    // 0666 less the umask, as any new file
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat st {};
      if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
      return {fd, name};
    }
    code = errno;
    if (code != EEXIST) break;
  }
  throw EFileStreamError("Impossible de créer le fichier " + target,
                         code == EACCES || code == EPERM ? kFolderNotWritable : code);
}

void ReplaceWithTemporary(const std::string& temporary, const std::string& target) {
  CheckReplaceable(target);
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    throw EFileStreamError("Impossible de remplacer le fichier " + target, errno);
}

int WriteRefusal(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  int code = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const size_t block = size_t(std::clamp<blksize_t>(st.st_blksize, 512, 65536));
    const std::vector<uint8_t> zeros(block, 0);
    if (!PWriteAll(fd, zeros.data(), block, int64_t(st.st_size))) code = errno;
    if (::ftruncate(fd, st.st_size) != 0 && code == 0) code = errno;
  }
  ::close(fd);
  return code;
}

namespace {

// Whether name has the form of the program's temporary files: "." + a name's start +
// the mark + digits + "-" + digits + the end.
bool IsTemporaryName(std::string_view name) {
  const std::string_view mark = kTemporaryMark, end = kTemporaryEnd;
  if (name.size() < 1 + mark.size() + 3 + end.size() || name[0] != '.' || !name.ends_with(end)) return false;
  name.remove_suffix(end.size());
  const size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view numbers = name.substr(at + mark.size());
  const size_t dash = numbers.find('-');
  const auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(numbers.substr(0, dash)) && digits(numbers.substr(dash + 1));
}

std::string ReadSmallFile(const std::string& name) {
  std::string text;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[1024];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 8192) text.append(buf, size_t(n));
  ::close(fd);
  return text;
}

std::string LinkTarget(const std::string& link) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// When the process started, in nanoseconds of the real-time clock; 0 when unknown.
int64_t ProcessStart(const std::string& procDir) {
  const std::string stat = ReadSmallFile(procDir + "/stat");
  const size_t close = stat.rfind(')');  // the command may hold blanks and brackets
  if (close == std::string::npos) return 0;
  // the fields after the command start at the third (state); the start is the 22nd
  size_t at = close + 2;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  const int64_t sinceBoot = std::strtoll(stat.c_str() + at, nullptr, 10) * (int64_t(1000000000) / (ticks > 0 ? ticks : 100));
  timespec real {}, boot {};
  ::clock_gettime(CLOCK_REALTIME, &real);
  ::clock_gettime(CLOCK_BOOTTIME, &boot);
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return ns(real) - (ns(boot) - sinceBoot);
}

// The start of the oldest running process of this program (the same executable, or one
// of the same name: another build of it), this one included.
int64_t OldestInstanceStart() {
  const std::string self = LinkTarget("/proc/self/exe"), name = ReadSmallFile("/proc/self/comm");
  int64_t oldest = ProcessStart("/proc/self");
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(proc)) {
      if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
      const std::string dir = std::string("/proc/") + e->d_name;
      const std::string exe = LinkTarget(dir + "/exe");
      if ((exe.empty() || exe != self) && ReadSmallFile(dir + "/comm") != name) continue;
      const int64_t start = ProcessStart(dir);
      if (start > 0 && (oldest == 0 || start < oldest)) oldest = start;
    }
    ::closedir(proc);
  }
  return oldest;
}

std::mutex g_sweptMutex;
std::set<std::string> g_swept;

}  // namespace

void RemoveLeftoverTemporaries(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  {
    const std::lock_guard<std::mutex> lock(g_sweptMutex);
    if (folder.empty() || !g_swept.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  int64_t oldest = -1;  // looked up for the first candidate only
  while (const dirent* e = ::readdir(dir)) {
    if (!IsTemporaryName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (oldest < 0) oldest = OldestInstanceStart();
    // A second of margin: the clocks the start is read from are not the file's.
    const int64_t written = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (oldest > 0 && written < oldest - 1000000000) ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

TAtomicFileStream::TAtomicFileStream(const std::string& target)
    : TAtomicFileStream(CreateTemporaryBeside(ResolveTarget(target)), ResolveTarget(target)) {}

TAtomicFileStream::TAtomicFileStream(std::pair<int, std::string> created, std::string target)
    : TFileStream(created.first, std::move(created.second)), target_(std::move(target)) {}

TAtomicFileStream::~TAtomicFileStream() {
  if (committed_) return;
  try {
    Close();
  } catch (...) {
  }
  ::unlink(FileName().c_str());
}

void TAtomicFileStream::Commit() {
  if (committed_) return;
  try {
    // A write stopped on its way (TCancelScope) may have been cut short: it never takes
    // the target's name.
    if (CancelRequested()) throw EWriteError("Interrompu : " + target_, ECANCELED);
    Close();
  } catch (...) {
    ::unlink(FileName().c_str());
    committed_ = true;
    throw;
  }
  // The file being replaced is let go on a thread of its own: the last close of a
  // large file drops its pages from the cache, waiting for those still being written
  // out (a save of a moment before), which the caller has no reason to wait for
  // (about 60 ms of a 270 MB save on the development machine). Opened without
  // blocking, for a target that is not a plain file.
  int replaced = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (replaced >= 0 && (::fstat(replaced, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(replaced);
    replaced = -1;
  }
  try {
    ReplaceWithTemporary(FileName(), target_);
  } catch (...) {
    if (replaced >= 0) ::close(replaced);
    ::unlink(FileName().c_str());
    committed_ = true;
    throw;
  }
  committed_ = true;
  if (replaced < 0) return;
  try {
    std::thread([replaced] { ::close(replaced); }).detach();
  } catch (...) {
    ::close(replaced);
  }
}

// --- Stored text ----------------------------------------------------------------------

namespace {

// The length of the well-formed UTF-8 character at s[i], 0 when the bytes there are
// not one (a stray continuation byte, a cut sequence, an overlong form, a surrogate,
// a value beyond U+10FFFF).
size_t Utf8CharLength(std::string_view s, size_t i) {
  const uint8_t c = uint8_t(s[i]);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
  else return 0;
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const uint8_t d = uint8_t(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8CharLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string ReplaceInvalidUtf8(std::string_view s) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8CharLength(s, i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.data() + i, len);
      i += len;
    }
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view s) {
  // 0x80..0x9F; the five codes the code page leaves undefined keep their C1 value,
  // as the platform's own conversion did.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size() * 2);
  for (const char ch : s) {
    const uint8_t c = uint8_t(ch);
    const uint32_t cp = c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : c;
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string DecodeStoredText(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::string_view Utf8Prefix(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t n = maxBytes;
  // back over continuation bytes to the start of the character that was cut
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

void WriteStoredString(TStream& s, std::string_view text, size_t maxBytes) {
  const std::string_view t = Utf8Prefix(text, std::min<size_t>(maxBytes, INT32_MAX));
  s.WriteInt32(int32_t(t.size()));
  s.Write(t.data(), t.size());
}

std::string ReadStoredString(TStream& s) {
  const int32_t n = s.ReadInt32();
  s.Require(n);
  std::string bytes(size_t(n), '\0');
  s.ReadBuffer(bytes.data(), bytes.size());
  return DecodeStoredText(bytes);
}

}  // namespace qm
