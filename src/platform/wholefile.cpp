// Whole files, for the librarian, whose files are read and written whole:
// read into memory at once, and written as a replacement, beside the old
// file and then renamed over it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"

namespace tx {
namespace {

[[nodiscard]] bool load(int fd, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes.insert(bytes.end(), buf, buf + n);
  }
}

}  // namespace

int read_whole_file(const std::string& name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int fd = -1;
  int err = open_in_drive(name, false, O_RDONLY, fd);
  if (err != doserr::kOk) return err;
  bool ok = load(fd, bytes);
  ::close(fd);
  return ok ? doserr::kOk : doserr::kAccessDenied;
}

int write_whole_file(const std::string& name, std::span<const std::uint8_t> bytes) {
  const int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  // Beside the old file, which stays whole until the new one is.
  Replacement replacement;
  int err = replacement.add(name);
  if (err == doserr::kOk) err = open_output(number, name);
  if (err != doserr::kOk) return err;
  err = write_text(number, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const int closed = close_output(number);
  if (err == doserr::kOk) err = closed;
  if (err == doserr::kOk) err = replacement.commit();
  return err;
}

}  // namespace tx
