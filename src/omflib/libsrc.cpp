// LIBSRC: where the librarian's bytes come from and go to: bytes in memory,
// DOS files read in place under a file number, a host file named by its
// path, and the window through which records are read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

DosFileSource::DosFileSource(std::string dos_name, bool close_between)
    : name_(std::move(dos_name)), close_between_(close_between) {}

DosFileSource::~DosFileSource() {
  if (number_ != 0) close_file(number_);
  if (fd_ >= 0) ::close(fd_);
}

int DosFileSource::open() {
  if (number_ != 0) return doserr::kOk;
  const int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  const int err = open_binary(number, name_);
  if (err != doserr::kOk) return err;
  const long long length = binary_length(number);
  number_ = number;
  size_ = static_cast<std::uint64_t>(std::max(length, 0LL));
  if (close_between_) {
    // The file the platform opened, to open again without looking the
    // DOS name up once more.
    struct stat st {};
    if (resolve_dos_path(name_, host_path_) == doserr::kOk && ::stat(host_path_.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size_) {
      device_ = static_cast<std::uint64_t>(st.st_dev);
      inode_ = static_cast<std::uint64_t>(st.st_ino);
    } else {
      host_path_.clear();
    }
  }
  return doserr::kOk;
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
  if (number_ != 0) return read_binary(number_, static_cast<long long>(offset), out, count);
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
  if (!close_between_) return;
  if (number_ != 0) {
    close_file(number_);
    number_ = 0;
  }
  if (fd_ >= 0) {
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
