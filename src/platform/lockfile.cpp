// One writer at a time: an advisory lock (flock) on a hidden file beside the
// files it guards. The lock belongs to the open file, so the kernel drops it
// when the process dies, however it dies. The holder removes the file before
// it lets go; so a lock counts only while the name still leads to the locked
// file, which every taker checks after locking.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/openfile.h"
#include "platform/safewrite.h"

namespace tx {
namespace {

// A few rounds against another process that replaces the file meanwhile.
constexpr int kTries = 8;

// Puts a file of its own where a link (or another entry that is no file)
// stands, by a rename over it, so that the link is never followed.
int replace_entry(const std::string& path) {
  std::string temp = path + "-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return write_error_code(errno);
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) == 0) return doserr::kOk;
  const int err = write_error_code(errno);
  ::unlink(temp.c_str());
  return err;
}

}  // namespace

int WriterLock::take(const std::string& name) {
  release();
  std::string dir;
  std::string path;
  if (const int err = hidden_file_beside(name, dir, path); err != doserr::kOk) return err;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != ELOOP) return write_error_code(errno);
      if (const int err = replace_entry(path); err != doserr::kOk) return err;
      continue;
    }
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      if (const int err = replace_entry(path); err != doserr::kOk) return err;
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return doserr::kLockViolation;
      if (e == EINTR) continue;
      // A file system without locks: the writer goes on unguarded, as before.
      return e == ENOLCK || e == EOPNOTSUPP || e == EINVAL ? doserr::kOk : write_error_code(e);
    }
    // Locked; but only the file the name leads to now counts.
    struct stat there{};
    if (::lstat(path.c_str(), &there) == 0 && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino) {
      fd_ = fd;
      path_ = path;
      slot_ = hold_scratch_file(path);  // without a slot, a signal leaves the file for the next release
      forget_listings();
      return doserr::kOk;
    }
    ::close(fd);
  }
  return doserr::kLockViolation;
}

void WriterLock::release() {
  if (fd_ < 0) return;
  release_scratch_file(slot_);
  slot_ = -1;
  struct stat held{};
  struct stat there{};
  if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
      held.st_ino == there.st_ino) {
    ::unlink(path_.c_str());
    forget_listings();
  }
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace tx
