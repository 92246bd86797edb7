// Sequential text files, lines ended by CR LF. Output is buffered and goes
// to the file in large blocks (a large text in one write); input is read in
// pieces as the lines are asked for, so that no text file is read whole.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/openfile.h"

namespace tx {
namespace {

// Text input is read in pieces of this size.
constexpr std::size_t kInputPiece = 65536;
// Text output is written in blocks of this size.
constexpr std::size_t kOutputBlock = 65536;

class OutputFile final : public OpenFile {
 public:
  static constexpr Kind kKind = Kind::Output;
  explicit OutputFile(int descriptor) : OpenFile(kKind, descriptor) {}
  ~OutputFile() override { (void)finish(); }  // a close has no one to tell but the replacement, which learns of it

  // Writes what waits; false (the failure kept) when the write failed.
  [[nodiscard]] bool flush_output() {
    const bool ok = write_all(fd, pending);
    if (!ok) fail(write_error_code(errno));
    pending.clear();
    return ok;
  }

  std::string pending;  // output not yet written

 protected:
  // A failure is kept with the file and told by the close.
  void write_out() override { (void)flush_output(); }
};

class InputFile final : public OpenFile {
 public:
  static constexpr Kind kKind = Kind::Input;
  explicit InputFile(int descriptor) : OpenFile(kKind, descriptor) {}

  // True when a byte is there to read (reading the next piece).
  [[nodiscard]] bool more_input() {
    if (read_pos < content.size()) return true;
    if (at_end) return false;
    content.resize(kInputPiece);
    const std::size_t got = read_at(fd, input_offset, content.data(), kInputPiece);
    content.resize(got);
    input_offset += static_cast<long long>(got);
    read_pos = 0;
    at_end = got == 0;
    return got != 0;
  }

  std::vector<std::uint8_t> content;  // the piece being read
  std::size_t read_pos = 0;
  long long input_offset = 0;
  bool at_end = false;
};

// Where the first CR or LF is in the bytes, or their length when neither is.
std::size_t line_end(const std::uint8_t* bytes, std::size_t count) {
  const void* lf = std::memchr(bytes, '\n', count);
  const std::size_t before_lf = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - bytes) : count;
  const void* cr = std::memchr(bytes, '\r', before_lf);
  return cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - bytes) : before_lf;
}

}  // namespace

int open_output(int number, const std::string& name) {
  int err = doserr::kOk;
  open_under<OutputFile>(number, name, true, O_WRONLY | O_CREAT | O_TRUNC, err);
  return err;
}

int write_line(int number, std::string_view line) {
  OutputFile* f = find_file<OutputFile>(number);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (f->error != doserr::kOk) return f->error;
  f->pending.append(line);
  f->pending.append("\r\n");
  if (f->pending.size() >= kOutputBlock && !f->flush_output()) return f->error;
  return doserr::kOk;
}

int write_text(int number, std::string_view text) {
  OutputFile* f = find_file<OutputFile>(number);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (f->error != doserr::kOk) return f->error;
  if (f->pending.size() + text.size() < kOutputBlock) {
    f->pending.append(text);
    return doserr::kOk;
  }
  // What waits goes first, then the block itself without a copy.
  if (!f->flush_output()) return f->error;
  if (!write_all(f->fd, text)) f->fail(write_error_code(errno));
  return f->error;
}

int close_output(int number) {
  auto& files = host().files;
  auto it = files.find(number);
  if (it == files.end()) return doserr::kInvalidHandle;
  const int err = it->second->finish();
  files.erase(it);
  return err;
}

int open_input(int number, const std::string& name) {
  int err = doserr::kOk;
  open_under<InputFile>(number, name, false, O_RDONLY, err);
  return err;
}

bool read_line(int number, std::string& line) {
  line.clear();
  InputFile* f = find_file<InputFile>(number);
  if (f == nullptr || !f->more_input()) return false;
  // The line's bytes up to its end; a longer line keeps its first
  // kMaxLineLength bytes and the rest is passed over.
  for (;;) {
    const auto& c = f->content;
    std::size_t i = line_end(c.data() + f->read_pos, c.size() - f->read_pos) + f->read_pos;
    const std::size_t room = kMaxLineLength - std::min(line.size(), kMaxLineLength);
    line.append(reinterpret_cast<const char*>(c.data() + f->read_pos), std::min(i - f->read_pos, room));
    f->read_pos = i;
    if (i < c.size()) break;
    if (!f->more_input()) return true;
  }
  if (f->content[f->read_pos] == '\r') {
    ++f->read_pos;
    if (!f->more_input()) return true;
  }
  if (f->content[f->read_pos] == '\n') ++f->read_pos;
  return true;
}

bool end_of_file(int number) {
  InputFile* f = find_file<InputFile>(number);
  return f == nullptr || !f->more_input();
}

}  // namespace tx
