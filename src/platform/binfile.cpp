// Binary files read in place, for the object module scanner: opened for
// reading only, bytes read from any offset when asked for, and the holes of
// a sparse file told so that they need not be read; nothing of the file is
// kept in memory.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/openfile.h"

namespace tx {
namespace {

class BinaryFile final : public OpenFile {
 public:
  static constexpr Kind kKind = Kind::Binary;
  explicit BinaryFile(int descriptor) : OpenFile(kKind, descriptor) {}

  long long size = 0;  // the file's length at the open
};

}  // namespace

int open_binary(int number, const std::string& name) {
  int err = doserr::kOk;
  if (BinaryFile* f = open_under<BinaryFile>(number, name, false, O_RDONLY, err)) f->size = length_of(f->fd);
  return err;
}

long long binary_length(int number) {
  BinaryFile* f = find_file<BinaryFile>(number);
  return f == nullptr ? -1 : f->size;
}

std::size_t read_binary(int number, long long offset, std::uint8_t* out, std::size_t count) {
  BinaryFile* f = find_file<BinaryFile>(number);
  if (f == nullptr || offset < 0 || offset >= f->size) return 0;
  count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(count), f->size - offset));
  return read_at(f->fd, offset, out, count);
}

long long next_data(int number, long long offset) {
  BinaryFile* f = find_file<BinaryFile>(number);
  if (f == nullptr || offset >= f->size) return offset;
  const off_t at = ::lseek(f->fd, static_cast<off_t>(offset), SEEK_DATA);
  if (at >= 0) return std::max<long long>(offset, at);
  return errno == ENXIO ? f->size : offset;  // ENXIO: a hole to the end
}

}  // namespace tx
