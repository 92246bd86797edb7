// Files under file numbers: the table of numbers, the opening of a DOS
// name's host file for one, and what every kind of file does at its close.
// A write that fails is kept with its file and told at the close. The kinds
// themselves are modules of their own (openfile.h names them).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/openfile.h"
#include "platform/safewrite.h"

namespace tx {
namespace {

constexpr int kMaxFileNumber = 255;

[[nodiscard]] int open_fd(const std::string& name, bool create, int flags, int& fd, std::string& path) {
  FileTarget target;
  int err = resolve_for_file(name, create, target);
  if (err != doserr::kOk) return err;
  path = target.host_path;
  // A link is only followed where it is visible (inside the drive), and never
  // for the program's own files.
  if (!target.follow_link) flags |= O_NOFOLLOW;
  fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (create) forget_listings();
  if (fd < 0) {
    if (errno == ENOSPC || errno == EDQUOT) return doserr::kDiskFull;
    return errno == ENOENT ? doserr::kFileNotFound : errno == EMFILE ? doserr::kTooManyOpen : doserr::kAccessDenied;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (target.follow_link && !opened_inside(fd, target))) {
    ::close(fd);
    fd = -1;
    return doserr::kAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return doserr::kOk;
}

// The replaced name whose new file is at this host path, if any.
std::shared_ptr<ReplacedFile> replaced_at(const std::string& host_path) {
  for (auto& f : host().replaced) {
    if (f->temp == host_path) return f;
  }
  return nullptr;
}

}  // namespace

int OpenFile::finish() {
  if (fd < 0) return error;
  write_out();
  if (::close(fd) != 0) fail(write_error_code(errno));
  fd = -1;
  return error;
}

void OpenFile::fail(int code) {
  if (error == 0) error = code;
  if (replaced) replaced->fail(code);
}

int write_error_code(int e) {
  if (e == ENOSPC || e == EDQUOT) return doserr::kDiskFull;
  if (e == EACCES || e == EPERM || e == EROFS || e == EISDIR) return doserr::kAccessDenied;
  if (e == ENOENT || e == ENOTDIR) return doserr::kPathNotFound;
  if (e == EMFILE || e == ENFILE) return doserr::kTooManyOpen;
  return doserr::kWriteFault;
}

std::size_t read_at(int fd, long long offset, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

long long length_of(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

bool valid_file_number(int number) { return number >= 1 && number <= kMaxFileNumber; }

int open_host_file(const std::string& name, bool create, int flags, int& fd, std::shared_ptr<ReplacedFile>& replaced) {
  std::string path;
  const int err = open_fd(name, create, flags, fd, path);
  if (err != doserr::kOk) return err;
  replaced = replaced_at(path);
  return doserr::kOk;
}

int open_in_drive(const std::string& name, bool create, int flags, int& fd) {
  std::string path;
  return open_fd(name, create, flags, fd, path);
}

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = ENOSPC;  // a file that takes no byte more is on a full disk
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int FREEFILE() {
  auto& files = host().files;
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    if (files.find(n) == files.end()) return n;
  }
  return 0;
}

void close_file(int number) { host().files.erase(number); }

void close_all_files() { host().files.clear(); }

bool file_is_open(int number) { return host().files.count(number) != 0; }

std::string dos_error_text(int code) {
  switch (code) {
    case doserr::kFileNotFound: return "File not found";
    case doserr::kPathNotFound: return "Path not found";
    case doserr::kTooManyOpen: return "Too many open files";
    case doserr::kAccessDenied: return "Access denied";
    case doserr::kInvalidDrive: return "Invalid drive";
    default: return "DOS error " + std::to_string(code);
  }
}

std::string write_error_reason(const std::string& name, int code) {
  NameTarget target;
  if (resolve_target(name, target) == doserr::kOk) {
    if (target.comps.empty() || target.kind == EntryKind::Directory) return "is a directory";
    if (target.kind == EntryKind::Other) return "is not a file";
  }
  switch (code) {
    case doserr::kFileNotFound:
    case doserr::kPathNotFound: return "the path does not exist";
    case doserr::kTooManyOpen: return "too many files are open";
    case doserr::kAccessDenied: return "access is denied";
    case doserr::kInvalidDrive: return "the drive does not exist";
    case doserr::kWriteFault: return "a write to the disk failed";
    case doserr::kDiskFull: return "the disk is full";
    default: return "DOS error " + std::to_string(code);
  }
}

}  // namespace tx
