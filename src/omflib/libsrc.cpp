// LIBSRC: where the librarian's bytes come from and go to: bytes in memory,
// DOS files of the drives read in place, a host file named by its path, and
// the window through which records are read.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "objscan/objscan.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {

std::size_t MemorySource::read(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

bool MemorySink::write(std::span<const std::uint8_t> b) {
  bytes.insert(bytes.end(), b.begin(), b.end());
  return true;
}

const std::string& RealPlaces::of(const std::string& dir) {
  auto it = known_.find(dir);
  if (it == known_.end()) {
    char real[PATH_MAX];
    it = known_.emplace(dir, ::realpath(dir.c_str(), real) != nullptr ? std::string(real) : std::string()).first;
  }
  return it->second;
}

DosFileSource::DosFileSource(std::string dos_name, bool close_between, std::shared_ptr<RealPlaces> places)
    : name_(std::move(dos_name)), close_between_(close_between), places_(std::move(places)) {
  if (!places_) places_ = std::make_shared<RealPlaces>();
}

DosFileSource::~DosFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The drive a DOS name lies on: its letter, else the current drive.
int drive_of(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') {
    const char letter = static_cast<char>(name[0] & ~0x20);
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  }
  return GETCDRIV();
}

// True when the real place of the host path lies inside the drive's
// directory: a link may not lead a name out of its drive.
bool inside_drive(const std::string& host_path, int drive, RealPlaces& places) {
  const std::string root = drive_root(drive);
  if (root.empty()) return false;
  const std::string& real_root = places.of(root);
  // The file's directory, and the file itself only when it is a link.
  const auto slash = host_path.rfind('/');
  if (real_root.empty() || slash == std::string::npos) return false;
  std::string real = places.of(slash == 0 ? std::string("/") : host_path.substr(0, slash));
  struct stat st {};
  if (real.empty() || ::lstat(host_path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    if (::realpath(host_path.c_str(), target) == nullptr) return false;
    real = target;
  } else {
    real += host_path.substr(slash);
  }
  const std::size_t n = real_root.size();
  return real.compare(0, n, real_root) == 0 && real.size() > n && (real[n] == '/' || real_root == "/");
}

}  // namespace

int DosFileSource::open() {
  if (fd_ >= 0) return doserr::kOk;
  // The DOS name found among the drive's visible names, then opened by its
  // host path: a file of the drive (no directory, device or FIFO, no link
  // out of the drive), read in place.
  const int err = resolve_dos_path(name_, host_path_);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  fd_ = ::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    host_path_.clear();
    return errno == ENOENT ? doserr::kFileNotFound : errno == EMFILE ? doserr::kTooManyOpen : doserr::kAccessDenied;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || !inside_drive(host_path_, drive_of(name_), *places_)) {
    ::close(fd_);
    fd_ = -1;
    host_path_.clear();
    return doserr::kAccessDenied;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  return doserr::kOk;
}

std::size_t descriptors_to_keep() {
  // Half of what the process may have open, and no more than 512.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur / 2, 512));
}

bool DosFileSource::reopen() {
  if (host_path_.empty()) return false;
  fd_ = ::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
      static_cast<std::uint64_t>(st.st_ino) == inode_ && static_cast<std::uint64_t>(st.st_size) == size_) {
    return true;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

std::size_t DosFileSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  if (offset >= size_) return 0;
  if (fd_ < 0 && !reopen()) return 0;
  std::size_t done = 0;
  while (done < count && offset + done < size_) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void DosFileSource::release() {
  if (close_between_ && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

HostFileSource::~HostFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostFileSource::open() {
  // No FIFO or device: opening one could wait for ever.
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::size_t HostFileSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < count && offset + done < size_) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

RecordWindow::RecordWindow(ByteSource& source, std::uint64_t end) : source_(source), end_(std::min(end, source.size())) {}

RecordWindow::Status RecordWindow::read(std::uint64_t at, Record& record) {
  if (at >= end_ || end_ - at < omf::kHeaderSize) return Status::End;
  if (!fetch(at, omf::kHeaderSize)) return Status::Unreadable;
  const std::uint8_t* head = buffer_.data() + (at - start_);
  record.type = head[0];
  record.length = head[1] | static_cast<std::size_t>(head[2]) << 8;
  record.offset = at;
  if (record.length > end_ - at - omf::kHeaderSize) return Status::PastEnd;
  if (!fetch(at, omf::kHeaderSize + record.length)) return Status::Unreadable;
  const std::uint8_t* content = buffer_.data() + (at - start_) + omf::kContentOffset;
  // The content without the checksum byte.
  record.content = std::span<const std::uint8_t>(content, record.length > 0 ? record.length - omf::kChecksumSize : 0);
  return Status::Ok;
}

bool RecordWindow::fetch(std::uint64_t at, std::size_t count) {
  if (at >= start_ && at + count <= start_ + filled_) return true;
  // A window always holds a whole record (at most 3 + 65535 bytes).
  const std::uint64_t want = std::min<std::uint64_t>(std::max<std::size_t>(kWindow, count), end_ - at);
  buffer_.resize(std::max<std::size_t>(buffer_.size(), static_cast<std::size_t>(want)));
  start_ = at;
  filled_ = source_.read(at, buffer_.data(), static_cast<std::size_t>(want));
  return filled_ >= count;
}

}  // namespace tx
