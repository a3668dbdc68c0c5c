/*
 * Loads a camera RAW decoding module with dlopen for each operation, gives it a table of file
 * callbacks that work on TFastFile (a buffered file read with pread, or a memory stream), and
 * turns its results into checked sizes, a 24-bit bitmap or a thumbnail. In one operation, TModule
 * loads the module after the gate's check, THostFiles registers the host file as a handle in a
 * thread-local set, and CallModule runs the module function in the default floating-point
 * environment. THostFiles' destructor then frees every handle still in the set. Handles the module
 * passes back are looked up in that set before use. The registration functions list the RAW
 * extensions only while the module file exists.
 */
#include "imagefiles/RawClient.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "imagefiles/FileFormats.h"
#include "imagefiles/FormatRegistry.h"
#include "imagefiles/GmCodec.h"
#include "platform/core/Exceptions.h"
#include "imagefiles/ImageFileUtils.h"
#include "imagefiles/JpegCodec.h"
#include "imagefiles/RawModuleApi.h"
#include "platform/texts/AppPaths.h"

// The handle the module holds: our file, a tag, and the append state.
struct QxlRawFile {
  // Owned by the handle: FreeHandle deletes it.
  qm::TFastFile* File;
  uint32_t Tag;
  int32_t AppendMode;  // 0 none, 1 append
  // Where the next append write lands: it starts at the file size at open and grows with each
  // write, so appends go to the end wherever the module has seeked.
  int64_t AppendPosition;
};

namespace qm {

// --- TFastFile ------------------------------------------------------------------

TFastFile::TFastFile(const std::string& fileName, int mode, int& ioResult) {
  // Set first, so the memory-stream path below reports success.
  ioResult = 0;
  if (fileName.empty()) {
    isStream_ = true;
    return;
  }
  int flags;
  // ffCreate is compared whole before masking: 65535 & 3 is 3, which the switch would open
  // read-only.
  if (mode == ffCreate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (mode & 3) {
      case ffOpenWrite:
        flags = O_WRONLY;
        break;
      case ffOpenReadWrite:
        flags = O_RDWR;
        break;
      default:
        flags = O_RDONLY;
    }
  }
  // O_CLOEXEC keeps the descriptor out of child processes. 0666 matters only when O_CREAT creates
  // the file.
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // A failure that leaves errno at zero is still reported, as EIO.
    ioResult = errno ? errno : EIO;
    return;
  }
  struct stat st{};
  // A directory can be opened read-only; fstat catches it, and it is closed and reported as
  // EISDIR.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    ioResult = EISDIR;
  }
}

TFastFile::~TFastFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFastFile::Size() {
  if (isStream_) return int64_t(stream_.size());
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    // A failed fstat sets the error flag and reports size 0.
    error_ = true;
    return 0;
  }
  return int64_t(st.st_size);
}

// Example: after two fills physical_ is 8192; with 100 bytes left the logical position is 8092.
int64_t TFastFile::Position() const { return physical_ - left_; }

void TFastFile::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = Position() + offset;
      break;
    case 2:
      target = Size() + offset;
      break;
    default:
      error_ = true;
      return;
  }
  if (target < 0 || !IsOpen()) {
    error_ = true;
    return;
  }
  // start is the offset of buffer_[0]. Example: filled_ 4096 and physical_ 8192 cover 4096..8192,
  // so a seek to 5000 gives index_ 904 and left_ 3192.
  const int64_t start = physical_ - filled_;
  if (target >= start && target <= physical_) {
    index_ = target - start;
    left_ = physical_ - target;
    return;
  }
  // A seek outside the buffer is a new start: its success clears an earlier error, as
  // a reader that seeks back after a failed read expects.
  physical_ = target;
  left_ = filled_ = index_ = 0;
  error_ = false;
}

bool TFastFile::Fill() {
  // The counters are reset first, so a failed read leaves an empty buffer.
  left_ = filled_ = index_ = 0;
  int64_t got = 0;
  if (isStream_) {
    if (physical_ < int64_t(stream_.size())) {
      // At most one buffer is copied from physical_. Past the stream's end, got stays 0 and Fill
      // returns false.
      got = std::min<int64_t>(kBufferSize, int64_t(stream_.size()) - physical_);
      std::memcpy(buffer_, stream_.data() + physical_, size_t(got));
    }
  } else {
    // pread never moves the descriptor's offset, so the position lives only in physical_.
    const ssize_t r = ::pread(fd_, buffer_, kBufferSize, off_t(physical_));
    if (r < 0) {
      error_ = true;
      return false;
    }
    got = r;
  }
  physical_ += got;
  left_ = filled_ = got;
  // false both at the end and on an error; only an error sets error_.
  return got > 0;
}

int64_t TFastFile::Read(void* buffer, int64_t n) {
  if (!IsOpen() || n <= 0 || !buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < n) {
    if (left_ > 0) {
      const int64_t k = std::min(left_, n - done);
      std::memcpy(out + done, buffer_ + index_, size_t(k));
      index_ += k;
      left_ -= k;
      done += k;
      continue;
    }
    // Bytes already buffered are still handed out after an error; only then does the loop stop.
    if (error_) break;
    // Large reads skip the buffer: the bytes would only be copied twice.
    if (n - done >= kBufferSize) {
      // Rounded down to whole buffers. Example: 10000 bytes wanted gives want 8192; the last 1808
      // come through Fill.
      const int64_t want = (n - done) / kBufferSize * kBufferSize;
      int64_t got = 0;
      if (isStream_) {
        // Clamped at 0 when physical_ lies past the stream's end.
        got = std::max<int64_t>(0, std::min<int64_t>(want, int64_t(stream_.size()) - physical_));
        if (got > 0) std::memcpy(out + done, stream_.data() + physical_, size_t(got));
      } else {
        const ssize_t r = ::pread(fd_, out + done, size_t(want), off_t(physical_));
        if (r < 0) {
          error_ = true;
          break;
        }
        got = r;
      }
      // The buffer is empty: the logical position moves with the physical one.
      filled_ = index_ = 0;
      physical_ += got;
      done += got;
      // A short read means end of data; the loop stops without an error.
      if (got < want) break;
      continue;
    }
    if (!Fill()) break;
  }
  return done;
}

int TFastFile::ReadByte() {
  if (error_) return -1;
  // An empty buffer is refilled; the end of data or an error gives -1.
  if (left_ == 0 && !Fill()) return -1;
  --left_;
  return buffer_[index_++];
}

int64_t TFastFile::Write(const void* buffer, int64_t n) {
  if (!IsOpen() || n <= 0 || !buffer) return 0;
  // Writes go at the logical position, not the physical one, so any read-ahead bytes are dropped
  // below.
  const int64_t pos = Position();
  int64_t written = 0;
  if (isStream_) {
    // The stream grows to pos + n, and resize zero-fills any gap before pos.
    if (uint64_t(pos + n) > stream_.size()) stream_.resize(size_t(pos + n));
    std::memcpy(stream_.data() + pos, buffer, size_t(n));
    written = n;
  } else {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (written < n) {
      // Loops over partial writes; a result of 0 or an error stops the loop and leaves written
      // short.
      const ssize_t r = ::pwrite(fd_, p + written, size_t(n - written), off_t(pos + written));
      if (r <= 0) break;
      written += r;
    }
  }
  if (written < n) error_ = true;
  // The buffer is emptied, so the next read starts right after the written bytes.
  physical_ = pos + written;
  left_ = filled_ = index_ = 0;
  return written;
}

// --- Callbacks ------------------------------------------------------------------

namespace {

// Marks a live handle; FreeHandle zeroes it before deleting.
constexpr uint32_t kHandleTag = 0x6969;

// The handles made during the current module call (callbacks come from the calling
// thread only). A handle the module passes is used only when it is one of them.
thread_local std::unordered_set<QxlRawFile*> tHandles;
// The last handle found valid: the byte reader is called once per byte by some
// decoders and checks it first.
thread_local QxlRawFile* tLastHandle = nullptr;

QxlRawFile* Valid(QxlRawFile* h) {
  if (!h) return nullptr;
  // Fast path without the set lookup. FreeHandle clears tLastHandle, so a freed handle never
  // passes here.
  if (h == tLastHandle) return h;
  if (!tHandles.count(h) || h->Tag != kHandleTag || !h->File) return nullptr;
  tLastHandle = h;
  return h;
}

QxlRawFile* NewHandle(TFastFile* file, bool append) {
  // An append handle records the current size as the start of its appends; a failing fstat makes
  // that 0.
  auto* h = new QxlRawFile{file, kHandleTag, append ? 1 : 0, append ? file->Size() : 0};
  tHandles.insert(h);
  return h;
}

void FreeHandle(QxlRawFile* h) {
  if (tLastHandle == h) tLastHandle = nullptr;
  tHandles.erase(h);
  delete h->File;
  h->Tag = 0;
  delete h;
}

int64_t CbFileNumber(QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  // Reports the TFastFile's address masked to a non-negative number, not a descriptor; an unknown
  // handle gives -1.
  return h ? int64_t(reinterpret_cast<intptr_t>(h->File) & INT64_MAX) : -1;
}

char* CbReadLine(char* buffer, int32_t size, QxlRawFile* file) {
  // size must leave room for the terminating zero.
  if (!buffer || size < 1) return nullptr;
  QxlRawFile* h = Valid(file);
  if (!h) {
    // An unknown handle gives an empty string, not nullptr.
    buffer[0] = 0;
    return buffer;
  }
  TFastFile& f = *h->File;
  // nullptr at or past the end, as fgets gives at end of file.
  if (f.Position() >= f.Size()) return nullptr;
  int32_t n = 0;
  // Up to size - 1 bytes; the newline is consumed but not stored. Example: size 4 on "abcdef\n"
  // gives "abc", and the next call continues at 'd'.
  while (n < size - 1) {
    const int c = f.ReadByte();
    if (c < 0 || c == '\n') break;
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  return buffer;
}

QxlRawFile* CbOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  const std::string m(mode);
  int fmode;
  bool append = false;
  // "rb+" asks for reading and writing as "r+" does.
  if (m.find("r+") != std::string::npos || (m.find('r') != std::string::npos && m.find('+') != std::string::npos))
    fmode = ffOpenReadWrite;
  else if (m.find('r') != std::string::npos)
    fmode = ffOpenRead;
  else if (m.find('w') != std::string::npos)
    fmode = ffCreate;
  else if (m.find('a') != std::string::npos) {
    fmode = ffOpenReadWrite;
    append = true;
  } else
    return nullptr;
  try {
    int io = 0;
    // Any exception, from allocation or elsewhere, becomes nullptr below, so none crosses into the
    // module.
    auto file = std::make_unique<TFastFile>(name, fmode, io);
    if (io != 0 || !file->IsOpen()) return nullptr;
    // Ownership of the file passes to the handle only after a successful open.
    return NewHandle(file.release(), append);
  } catch (...) {
    return nullptr;
  }
}

int32_t CbClose(QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  // An unknown handle frees nothing and reports -1.
  if (!h) return -1;
  FreeHandle(h);
  return 0;
}

int64_t CbTell(QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  return h ? h->File->Position() : -1;
}

// Nothing to flush: writes go straight to the descriptor or stream.
int32_t CbFlush(QxlRawFile*) { return 0; }

int64_t CbRead(void* buffer, size_t size, size_t count, QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  if (!h) return -1;
  if (size == 0 || count == 0 || !buffer) return 0;
  // Keeps size * count within int64. Example: size 8 with count above INT64_MAX / 8 gives -1.
  if (count > size_t(INT64_MAX) / size) return -1;
  const int64_t got = h->File->Read(buffer, int64_t(size * count));
  // Counts whole items only. Example: size 4 with 10 bytes read gives 2; the two extra bytes are
  // still consumed.
  return got / int64_t(size);
}

int32_t CbReadByte(QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  return h ? h->File->ReadByte() : -1;
}

int64_t CbWrite(const void* buffer, size_t size, size_t count, QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  if (!h) return -1;
  if (size == 0 || count == 0 || !buffer) return 0;
  if (count > size_t(INT64_MAX) / size) return -1;
  // In append mode each write first moves to AppendPosition.
  if (h->AppendMode) h->File->Seek(h->AppendPosition, 0);
  const int64_t written = h->File->Write(buffer, int64_t(size * count));
  if (h->AppendMode) h->AppendPosition += written;
  return written / int64_t(size);
}

int32_t CbWriteByte(int32_t character, QxlRawFile* file) {
  // A null handle writes to standard output.
  if (!file) return std::putchar(character) == EOF ? -1 : character & 255;
  const uint8_t b = uint8_t(character);
  // Returns the byte as 0..255; character -1 returns 255.
  return CbWrite(&b, 1, 1, file) == 1 ? character & 255 : -1;
}

int32_t CbWriteText(const char* text, QxlRawFile* file) {
  if (!text) return -1;
  const size_t n = std::strlen(text);
  // An empty text succeeds only on a valid handle.
  if (n == 0) return Valid(file) ? 1 : -1;
  return CbWrite(text, 1, n, file) == int64_t(n) ? 1 : -1;
}

int32_t CbEndOfFile(QxlRawFile* file) {
  QxlRawFile* h = Valid(file);
  if (!h) return -1;
  // -1 at or past the end, 0 before it.
  return h->File->Position() >= h->File->Size() ? -1 : 0;
}

int32_t CbSeek(QxlRawFile* file, int64_t offset, int32_t whence) {
  QxlRawFile* h = Valid(file);
  if (!h || whence < 0 || whence > 2) return -1;
  h->File->Seek(offset, whence);
  // Only absolute seeks are checked, by the resulting position. Example: offset -5 sets the error
  // flag, leaves the position as it was, and gives -1. Relative seeks report 0 whatever happens.
  if (whence == 0) return h->File->Position() == offset ? 0 : -1;
  return 0;
}

// A zero-size request is given one byte.
void* MemAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* MemRelease(void* block) {
  std::free(block);
  // Always returns nullptr.
  return nullptr;
}

int32_t ProgressReport(void*, int32_t, int32_t) { return 0; }

QxlRawCallbacks MakeCallbacks(QxlRawFile* hostFile) {
  QxlRawCallbacks cb{};
  // Each record carries its own size in its Size field.
  cb.Size = sizeof(QxlRawCallbacks);
  cb.FileNumber = CbFileNumber;
  cb.ReadLine = CbReadLine;
  cb.Open = CbOpen;
  cb.Close = CbClose;
  cb.Tell = CbTell;
  cb.Flush = CbFlush;
  cb.Read = CbRead;
  cb.ReadByte = CbReadByte;
  cb.Write = CbWrite;
  cb.WriteByte = CbWriteByte;
  cb.WriteText = CbWriteText;
  cb.EndOfFile = CbEndOfFile;
  cb.Seek = CbSeek;
  // The handle the host opened for the module, or null.
  cb.HostFile = hostFile;
  return cb;
}

QxlRawMemory MakeMemory() {
  QxlRawMemory m{};
  m.Size = sizeof(QxlRawMemory);
  m.Allocate = MemAllocate;
  m.Release = MemRelease;
  return m;
}

// The RAW file the host opens for the module, and every handle the module left open:
// all freed when the call's scope ends.
class THostFiles {
 public:
  explicit THostFiles(const std::string& fileName) {
    int io = 0;
    auto file = std::make_unique<TFastFile>(fileName, ffOpenRead, io);
    // An unreadable file is not refused here: the module sees failing callbacks.
    file->Seek(0, 0);
    // Registered like module-opened handles, so the destructor frees it with them.
    host_ = NewHandle(file.release(), false);
  }
  // No host file: host_ stays null, but the destructor still frees every handle the module opened.
  THostFiles() = default;
  ~THostFiles() {
    while (!tHandles.empty()) FreeHandle(*tHandles.begin());
  }
  QxlRawFile* Host() const { return host_; }
  // Clears the error and returns to byte 0, so decoding reads the file from the start after the
  // info call.
  void Rewind() {
    if (Valid(host_)) {
      host_->File->ClearError();
      host_->File->Seek(0, 0);
    }
  }

 private:
  QxlRawFile* host_ = nullptr;
};

// --- The module -----------------------------------------------------------------

// The module's path, and the check a module file passes before it is loaded here: the
// file as it last passed (its device, inode, size and times) loads without asking again.
struct TModuleGate {
  std::mutex Lock;
  std::string Path;
  // The program's check, set with the thread that set it (CheckThread); Passed and PassedAs keep
  // its last result and the file's stat at that time.
  std::function<bool(const std::string&)> Check;
  std::thread::id CheckThread;
  bool Passed = false;
  struct stat PassedAs {};
};

TModuleGate& Gate() {
  // Built on first use and kept for the life of the process.
  static TModuleGate gate;
  return gate;
}

std::string PluginPath() {
  std::lock_guard lock(Gate().Lock);
  return Gate().Path;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // Device, inode, size, and modification and change times to the nanosecond must all match; any
  // change asks again.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the module file may be loaded in this process. A file changed since it passed
// is asked about again on the check's own thread; another thread leaves it out until then.
bool MayLoadModule(const std::string& path) {
  TModuleGate& gate = Gate();
  std::unique_lock lock(gate.Lock);
  struct stat now {};
  if (!gate.Check || ::stat(path.c_str(), &now) != 0) return true;  // unchecked, or the loader will say
  if (gate.Passed && SameFile(now, gate.PassedAs)) return true;
  // Other threads refuse a changed or refused file without asking.
  if (std::this_thread::get_id() != gate.CheckThread) return false;
  const auto check = gate.Check;
  // The lock is released while the check runs; other threads in that time still see the earlier
  // result.
  lock.unlock();
  const bool passed = check(path);
  lock.lock();
  gate.Passed = passed;
  // Stores the stat taken before the check. A refusal is kept too, so on the check's thread an
  // unchanged refused file is asked about again on every load.
  gate.PassedAs = now;
  return passed;
}

// One loading of the module for one operation. dlopen counts loadings, so operations
// on several threads each hold their own and none unloads the module under another.
class TModule {
 public:
  TModule() = default;
  ~TModule() { Unload(); }
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  bool Load(const std::string& path) {
    // Unloads first, so one TModule never holds two loadings.
    Unload();
    if (path.empty() || !MayLoadModule(path)) return false;
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps the
    // module's symbols out of global lookup.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    info = reinterpret_cast<QxlRawInfoFn>(::dlsym(handle_, "RawInfo"));
    decode = reinterpret_cast<QxlFromRawToPSDFn>(::dlsym(handle_, "FromRawToPSD"));
    thumbnail = reinterpret_cast<QxlExtractThumbnailFn>(::dlsym(handle_, "ExtractThumbnail"));
    // All three entry points are required; otherwise this loading is dropped.
    if (info && decode && thumbnail) return true;
    Unload();
    return false;
  }
  void Unload() {
    // dlclose drops only this loading from the system's count.
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    info = nullptr;
    decode = nullptr;
    thumbnail = nullptr;
  }
  bool Loaded() const { return handle_ != nullptr; }

  QxlRawInfoFn info = nullptr;
  QxlFromRawToPSDFn decode = nullptr;
  QxlExtractThumbnailFn thumbnail = nullptr;

 private:
  void* handle_ = nullptr;
};

// The loading LoadRawPlugin keeps for its caller (GUI thread).
TModule& HeldModule() {
  static TModule m;
  return m;
}

// Calls into the module in the default floating-point environment (all exceptions
// masked, round to nearest) and puts ours back afterwards; an exception that leaves
// the module counts as error -1.
template <class F>
int32_t CallModule(F&& call) {
  fenv_t saved;
  fegetenv(&saved);
  fesetenv(FE_DFL_ENV);
  int32_t result;
  try {
    result = call();
  } catch (...) {
    result = -1;
  }
  fesetenv(FE_DFL_ENV);
  // Restores the caller's environment with its flags, so exception flags raised inside the module
  // are not seen afterwards.
  fesetenv(&saved);
  return result;
}

[[noreturn]] void DecodingError(int64_t code) {
  throw EInvalidGraphic("Error in decoding RAW image. Error code = " + std::to_string(code));
}

// The module for one operation, loaded from the path set at start-up.
void RequireModule(TModule& module) {
  // Throws when the path is empty, refused by the check, fails to open, or lacks an entry point.
  if (!module.Load(PluginPath())) throw EInvalidGraphic("DLL not loaded");
}

// Stops at the first zero or at size, so an unterminated buffer is read only up to its end.
std::string Text(const char* buffer, size_t size) { return std::string(buffer, strnlen(buffer, size)); }

const char* NameOrPlaceholder(const std::string& fileName) {
  return fileName.empty() ? QXL_RAW_NO_FILE_NAME : fileName.c_str();
}

QxlRawOptions MakeOptions(int bits) {
  QxlRawOptions o{};
  o.Size = sizeof(QxlRawOptions);
  o.Params[0] = 0.6f;
  o.Params[1] = o.Params[2] = o.Params[3] = 1.0f;
  // Flags take option bits in this order: 0, 1, 6, 2, 3, not 4, 5. Example: kRawDecodeOptions 0x2A
  // has bits 1, 3 and 5 set, giving Flags {0, 1, 0, 0, 1, 1, 1}.
  auto bit = [&](int b) { return uint8_t((bits >> b) & 1); };
  o.Flags[0] = bit(0);
  o.Flags[1] = bit(1);
  o.Flags[2] = bit(6);
  o.Flags[3] = bit(2);
  o.Flags[4] = bit(3);
  o.Flags[5] = uint8_t(1 - bit(4));
  o.Flags[6] = bit(5);
  return o;
}

struct TInfoResult {
  int32_t width = 0, height = 0, margin = 0, extra = 0;
  char a[QXL_RAW_TEXT_A_SIZE] = {}, b[QXL_RAW_TEXT_B_SIZE] = {}, c[QXL_RAW_TEXT_C_SIZE] = {};
};

int32_t CallInfo(const TModule& module, const std::string& fileName, QxlRawFile* host, int32_t flag,
                 TInfoResult& r) {
  const QxlRawCallbacks cb = MakeCallbacks(host);
  const QxlRawMemory mem = MakeMemory();
  const int32_t code = CallModule([&] {
    return module.info(&cb, &mem, NameOrPlaceholder(fileName), flag, &r.width, &r.height, &r.margin, &r.extra, r.a,
                       r.b, r.c);
  });
  // The last byte of each text is forced to zero whatever the module wrote, so later reads stay
  // inside the arrays.
  r.a[sizeof r.a - 1] = r.b[sizeof r.b - 1] = r.c[sizeof r.c - 1] = 0;
  return code;
}

}  // namespace

QxlRawCallbacks RawHostCallbacks() { return MakeCallbacks(nullptr); }

void SetRawModuleCheck(std::function<bool(const std::string& path)> check) {
  std::lock_guard lock(Gate().Lock);
  Gate().Check = std::move(check);
  // Records the calling thread and clears Passed, so the next load asks again.
  Gate().CheckThread = std::this_thread::get_id();
  Gate().Passed = false;
}

void SetRawPluginPath(const std::string& path) {
  // Asked at once: a module left out is no module, and its formats are not offered.
  const bool usable = path.empty() || MayLoadModule(path);
  std::lock_guard lock(Gate().Lock);
  Gate().Path = usable ? path : std::string();
}
// Tests only that the file exists, not that it loads.
bool RawPluginExists() { return FileExists(PluginPath()); }

// A module already held stays held; otherwise it is loaded from the current path.
bool LoadRawPlugin() { return HeldModule().Loaded() || HeldModule().Load(PluginPath()); }

void UnloadRawPlugin() { HeldModule().Unload(); }

bool CheckRawGeometry(int width, int height, int margin, int& innerWidth, int& innerHeight) {
  innerWidth = innerHeight = 0;
  if (width < 1 || height < 1 || margin < 0) return false;
  // Computed in 64 bits, so twice a large margin cannot overflow. Example: width 100 and margin 10
  // give inner width 80.
  const int64_t w = int64_t(width) - 2 * int64_t(margin), h = int64_t(height) - 2 * int64_t(margin);
  if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || uint64_t(w) * uint64_t(h) > kMaxPicturePixels)
    return false;
  innerWidth = int(w);
  innerHeight = int(h);
  return true;
}

void ReadRawInfo(const std::string& fileName, TRawInfo& info) {
  TInfoResult r;
  int32_t code;
  {
    TModule module;
    RequireModule(module);
    THostFiles files(fileName);
    // The scope ends before the error check, so the module is unloaded and the handles freed
    // before anything is thrown.
    code = CallInfo(module, fileName, files.Host(), 0, r);
  }
  if (code != 0) DecodingError(code);
  int w = 0, h = 0;
  if (!CheckRawGeometry(r.width, r.height, r.margin, w, h)) DecodingError(-1);
  info.TextA = Text(r.a, sizeof r.a);
  info.TextB = Text(r.b, sizeof r.b);
  info.TextC = Text(r.c, sizeof r.c);
  info.Width = w;
  info.Height = h;
  info.Resolution = 72.0;
}

void DecodeRawFile(const std::string& fileName, TBitmap& bitmap, int options, const TPictureLimit& limit) {
  TModule module;
  RequireModule(module);
  const QxlRawOptions opts = MakeOptions(options);
  THostFiles files(fileName);
  TInfoResult r;
  // The info call gets option bit 6, the same bit as Flags[2]; for 0x2A it is 0.
  const int32_t code = CallInfo(module, fileName, files.Host(), (options >> 6) & 1, r);
  if (code != 0) DecodingError(code);
  int w = 0, h = 0;
  if (!CheckRawGeometry(r.width, r.height, r.margin, w, h)) DecodingError(-1);
  // The limit is checked before the bitmap is allocated.
  limit.Check(w, h);
  TBitmap out(w, h, pf24bit, clBlack);
  // One row address per row of the picture, however tall.
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[size_t(y)] = out.ScanLine(y);
  // The info call moved the host file on; decoding starts again from byte 0.
  files.Rewind();
  const QxlRawCallbacks cb = MakeCallbacks(files.Host());
  const QxlRawMemory mem = MakeMemory();
  QxlRawProgress progress{};
  progress.Size = sizeof(QxlRawProgress);
  progress.Report = ProgressReport;
  const int32_t decoded = CallModule([&] {
    return module.decode(&cb, &mem, &progress, NameOrPlaceholder(fileName), &opts, rows.data(), r.width, r.height,
                         r.margin, r.a, r.b, r.c);
  });
  if (decoded != 0) DecodingError(decoded);
  // The caller's bitmap changes only after a successful decoding.
  bitmap = std::move(out);
}

void ExtractRawThumbnail(const std::string& fileName, TBitmap& target) {
  TModule module;
  RequireModule(module);
  // Passed in as a query; the module writes back the kind of thumbnail it stored.
  int32_t kind = QXL_RAW_THUMB_QUERY;
  TTempFile thumb(CreateUniqueFile(TempFolder(), "raw_thumb_", ".tmp"));
  int32_t result;
  {
    // No host file: the module opens its own handles through the callbacks, and they are freed at
    // the end of this scope.
    THostFiles files;
    const QxlRawCallbacks cb = RawHostCallbacks();
    result = CallModule([&] { return module.thumbnail(&cb, NameOrPlaceholder(fileName), thumb.Name().c_str(), &kind); });
  }
  // The thumbnail is in the temporary file by now, so the module is unloaded before it is read.
  module.Unload();
  // Success here is 1, unlike 0 for the info and decode calls.
  if (result != 1) DecodingError(result);
  TBitmap picture;
  if (kind == QXL_RAW_THUMB_JPEG) {
    TJpegImage2 jpeg;
    jpeg.Preview = true;
    jpeg.LoadFromFile(thumb.Name());
    picture = std::move(jpeg.Picture);
  } else if (kind == QXL_RAW_THUMB_PPM) {
    ReadWithGraphicsMagick(thumb.Name(), "PNM", picture);
  } else {
    // An unknown kind is thrown as the error code.
    DecodingError(kind);
  }
  target = std::move(picture);
}

// --- RAW formats ----------------------------------------------------------------

const std::vector<TRawFormatRow>& RawFormatTable() {
  // The order of the rows gives the index of each class in RawGraphicClasses.
  static const std::vector<TRawFormatRow> rows = {
      {"raw", "RAW", "TRawImageRaw"},          {"kdc;dcr;dc2", "Kodak raw", "TRawImageKodak"},
      {"crw;cr2", "Canon raw", "TRawImageCanon"}, {"mrw", "Minolta raw", "TRawImageMinolta"},
      {"nef", "Nikon raw", "TRawImageNikon"},  {"orf", "Olympus raw", "TRawImageOlympus"},
      {"pef", "Pentax raw", "TRawImagePentax"}, {"raf", "Fuji raw", "TRawImageFuji"},
      {"srf", "Sony raw", "TRawImageSony"},    {"x3f", "Sigma raw", "TRawImageSigma"},
      {"cam", "Casio raw", "TRawImageCasio"},
  };
  return rows;
}

void TRawImage::LoadFromFile(const std::string& fileName) {
  // Zeroed first, so an exception leaves a stored size of 0.
  StoredWidth = StoredHeight = 0;
  TRawInfo info;
  // The info call comes first, so its errors are thrown even for previews.
  ReadRawInfo(fileName, info);
  if (!Preview) {
    DecodeRawFile(fileName, Picture, kRawDecodeOptions, Options.Limit);
  } else {
    try {
      ExtractRawThumbnail(fileName, Picture);
    } catch (...) {
      // Any thumbnail error leaves an empty picture.
      Picture = TBitmap();
    }
  }
  StoredWidth = info.Width;
  StoredHeight = info.Height;
}

const std::vector<std::shared_ptr<const TGraphicClass>>& RawGraphicClasses() {
  // Built once, one class per table row, in table order.
  static const std::vector<std::shared_ptr<const TGraphicClass>> classes = [] {
    std::vector<std::shared_ptr<const TGraphicClass>> v;
    for (const TRawFormatRow& row : RawFormatTable())
      v.push_back(std::make_shared<const TGraphicClass>(
          TGraphicClass{row.ClassName, ReadReduciblePicture<TRawImage>, TFileObject::Raw,
                        rrStoredSize | rrColorCount | rrFrameCount | rrReducedPreview}));
    return v;
  }();
  return classes;
}

namespace {
bool& RawFormatsRegistered() {
  static bool registered = false;
  return registered;
}
}  // namespace

void RegisterRawFormats() {
  // the formats follow the module: without it, none is offered
  if (!RawPluginExists()) return UnregisterRawFormats();
  // A second call while registered does nothing.
  if (RawFormatsRegistered()) return;
  const auto& classes = RawGraphicClasses();
  for (size_t i = 0; i < classes.size(); ++i) {
    // classes[i] belongs to row i of the table.
    const TRawFormatRow& row = RawFormatTable()[i];
    for (const std::string& e : SplitExtensionList(row.Extensions))
      FileFormatList().Register(e, row.Description, row.Description, fkRaster, classes[i]);
  }
  RawFormatsRegistered() = true;
}

void UnregisterRawFormats() {
  if (!RawFormatsRegistered()) return;
  // Removal goes by class, which takes out every extension of each maker.
  for (const auto& cls : RawGraphicClasses()) FileFormatList().Unregister(cls.get());
  RawFormatsRegistered() = false;
}

}  // namespace qm
