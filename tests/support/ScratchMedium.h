#pragma once
// A small medium of a test's own: a tmpfs mounted on a fresh folder while the object
// lives, that the test can fill to its last byte or turn read-only. Mounting needs the
// superuser (or a mount namespace of the test's own): where the machine refuses it,
// Mounted() is false and the test skips with Why().
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/TempFiles.h"

namespace qm::test {

class TScratchMedium {
 public:
  explicit TScratchMedium(const std::string& size = "256k") : folder_("medium") {
    const std::string options = "size=" + size + ",mode=0777";
    if (::mount("tmpfs", folder_.Path.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
    else why_ = std::string("this machine mounts no tmpfs for the test: ") + std::strerror(errno);
  }
  ~TScratchMedium() {
    if (mounted_) ::umount2(folder_.Path.c_str(), MNT_DETACH);
  }
  TScratchMedium(const TScratchMedium&) = delete;
  TScratchMedium& operator=(const TScratchMedium&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  std::string File(const std::string& name) const { return folder_.File(name); }
  std::string Write(const std::string& name, const std::string& content) const { return folder_.Write(name, content); }

  // Fills what is left with one file: no further byte fits. True when it is full.
  bool Fill() const {
    const int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    ssize_t n;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
  }
  // Frees the room Fill took.
  void Empty() const { ::unlink(File(".filler").c_str()); }
  // The medium turns read-only (or writable again).
  bool SetReadOnly(bool on) const {
    return ::mount(nullptr, folder_.Path.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
  }

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace qm::test
