// Inside the platform layer: what the kinds of file under a file number
// share. Each kind is a module of its own: random files (randfile.cpp), text
// files (textfile.cpp), binary files read in place (binfile.cpp); the table
// of numbers and the opening of host files are in files.cpp, the
// replacement's new files in replace.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace tx {

// The new file of a replaced name (replace.cpp). Every file opened on it
// under a number tells it of a failed write.
struct ReplacedFile {
  std::string name;  // the DOS name as added
  int drive = 0;
  std::vector<std::string> comps;  // the DOS path, upper case
  std::string target;  // host path of the old file, or of the name when there is none
  std::string temp;    // host path of the new file; empty once it took the old one's place
  int fd = -1;         // the new file, kept open to be made durable at the commit
  int slot = -1;       // the scratch slot that a signal removes it by
  int error = 0;       // the first write to it that failed (DOS error)
  long failed_at = 0;  // when, counted over the failures of its replacement
  // The count of failures, shared by the new files of one replacement so
  // that the first of them is told.
  std::shared_ptr<long> failures;
  void fail(int code);
};

// A file under a file number. The kinds keep their own state beside what
// every file has: its descriptor, its first failure, and the replacement it
// may belong to.
class OpenFile {
 public:
  enum class Kind { Random, Output, Input, Binary };
  OpenFile(Kind file_kind, int descriptor) : kind(file_kind), fd(descriptor) {}
  // Closes the file. A kind that writes late calls finish() in its own
  // destructor, while write_out is still its own.
  virtual ~OpenFile() { (void)finish(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Writes what is buffered or held and closes: the first failure of the
  // file's life (DOS error), 0 when there was none.
  [[nodiscard]] int finish();
  // Keeps the first failure, and tells the replacement of it.
  void fail(int code);

  const Kind kind;
  int fd;
  int error = 0;                           // the first write that failed (DOS error)
  std::shared_ptr<ReplacedFile> replaced;  // set when this is a replacement's new file

 protected:
  // What the kind still has to write before the close.
  virtual void write_out() {}
};

// The DOS error of a host error in writing, syncing, closing or renaming.
int write_error_code(int e);
// Reads up to count bytes at offset, retrying interrupted reads; the bytes
// read (fewer at the end of the file or on an error).
std::size_t read_at(int fd, long long offset, std::uint8_t* out, std::size_t count);
// The file's length; 0 when it cannot be told.
long long length_of(int fd);
// True for a file number the program may use (1 to 255).
bool valid_file_number(int number);
// Opens the host file of a DOS name for a file number (create: it may be
// missing and is then made), a regular file only: its descriptor and, when
// it is the new file of a replaced name, that file. Returns a DOS error code.
[[nodiscard]] int open_host_file(const std::string& name, bool create, int flags, int& fd,
                                 std::shared_ptr<ReplacedFile>& replaced);

// The file of kind F under the number, or null.
template <class F>
F* find_file(int number) {
  auto& files = host().files;
  auto it = files.find(number);
  if (it == files.end() || it->second->kind != F::kKind) return nullptr;
  return static_cast<F*>(it->second.get());
}

// Opens a file of kind F under a number (closing what the number had);
// null with the DOS error when it cannot be opened.
template <class F>
F* open_under(int number, const std::string& name, bool create, int flags, int& err) {
  err = valid_file_number(number) ? doserr::kOk : doserr::kInvalidHandle;
  if (err != doserr::kOk) return nullptr;
  close_file(number);
  int fd = -1;
  std::shared_ptr<ReplacedFile> replaced;
  err = open_host_file(name, create, flags, fd, replaced);
  if (err != doserr::kOk) return nullptr;
  auto file = std::make_shared<F>(fd);
  file->replaced = std::move(replaced);
  F* opened = file.get();
  host().files[number] = std::move(file);
  return opened;
}

}  // namespace tx
