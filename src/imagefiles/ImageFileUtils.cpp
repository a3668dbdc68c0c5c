/*
 * Thin wrappers over stat, mkstemps, unlink and stdio. They check files and folders, take folder
 * names, create unique temporary files, read modification times and read whole files up to a size
 * bound. ReplaceFileAtomically lets a caller's writer fill the atomic stream's temporary name and
 * commits only when that writer returns.
 */
#include "imagefiles/ImageFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace qm {

bool FileExists(const std::string& fileName) {
  struct stat st{};
  // stat follows symbolic links, so a link to a regular file counts; an empty name is refused
  // before stat is called.
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& fileName) {
  // "a/b.ico" gives "a", "/b.ico" gives "/", and a bare name gives ".".
  const size_t slash = fileName.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  if (env && *env && FolderExists(env)) return env;
  return "/tmp";
}

std::string CreateUniqueFile(const std::string& folder, const std::string& stem, const std::string& suffix) {
  std::string pattern = folder + "/" + stem + "XXXXXX" + suffix;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  // mkstemps replaces the six X characters in front of the suffix, whose length it is given. The
  // descriptor is closed at once and only the name is returned.
  const int fd = ::mkstemps(buf.data(), int(suffix.size()));
  if (fd < 0) throw EInvalidGraphic("cannot create a file in " + folder + ": " + std::strerror(errno));
  ::close(fd);
  return std::string(buf.data());
}

TTempFile::~TTempFile() {
  if (!name_.empty()) ::unlink(name_.c_str());
}

std::time_t FileModificationTime(const std::string& fileName) {
  struct stat st{};
  return ::stat(fileName.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void ReplaceFileAtomically(const std::string& target, const std::function<void(const std::string&)>& write) {
  // The one road of the platform's atomic stream: a write-protected target refused, a
  // temporary name that fits, the permissions of the file replaced.
  TAtomicFileStream stream(target);
  try {
    write(stream.TemporaryName());
  } catch (const std::exception& e) {
    // A library's writer tells that it stopped, seldom why: the medium is asked while
    // the bytes it took are still there.
    const auto* streamError = dynamic_cast<const EStreamError*>(&e);
    // A stream error that already carries a system code passes through unchanged. Otherwise
    // WriteRefusal is asked about the temporary file, and a nonzero answer rewraps the message as
    // EWriteError with that code.
    if (streamError && streamError->Code != 0) throw;
    const int code = WriteRefusal(stream.TemporaryName());
    if (code == 0) throw;
    throw EWriteError(e.what(), code);
  }
  stream.Commit();
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName, uint64_t maxBytes) {
  FILE* f = OpenRegularFileStream(fileName);
  if (!f) throw EInvalidGraphic("cannot open " + fileName);
  std::vector<uint8_t> data;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  // The size comes from seeking to the end. A failed seek or tell, or a size above maxBytes, fails
  // the read; an empty file skips fread.
  ok = ok && size >= 0 && uint64_t(size) <= maxBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(size_t(size));
    ok = size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size();
  }
  std::fclose(f);
  if (!ok) throw EInvalidGraphic("cannot read " + fileName);
  return data;
}

}  // namespace qm
