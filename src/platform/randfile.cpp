// Files under file numbers: random-access record files (records read when
// asked for, through a cache of blocks of bounded size; every write straight
// to the file or held for a later one), binary files read in place, and CR
// LF text files read and written line by line. No file is read whole but on
// the librarian's request: what is kept of one is bounded whatever its size.
// A write that fails is kept with its file and told at the close; a
// replacement's new files take the places of the old ones only when whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/host.h"
#include "platform/safewrite.h"

namespace tx {

struct ReplacedFile {
  std::string name;  // the DOS name as added
  int drive = 0;
  std::vector<std::string> comps;  // the DOS path, upper case
  std::string target;  // host path of the old file, or of the name when there is none
  std::string temp;    // host path of the new file; empty once it took the old one's place
  int fd = -1;         // the new file, kept open to be made durable at the commit
  int slot = -1;       // the scratch slot that a signal removes it by
  int error = 0;       // the first write to it that failed (DOS error)
  long failed_at = 0;  // when, counted over all failures: the first one is told
  void fail(int code) {
    static long failures = 0;
    if (error != 0) return;
    error = code;
    failed_at = ++failures;
  }
};

namespace {

// The DOS error of a host error in writing, syncing, closing or renaming.
int write_error_code(int e) {
  if (e == ENOSPC || e == EDQUOT) return doserr::kDiskFull;
  if (e == EACCES || e == EPERM || e == EROFS || e == EISDIR) return doserr::kAccessDenied;
  if (e == ENOENT || e == ENOTDIR) return doserr::kPathNotFound;
  if (e == EMFILE || e == ENFILE) return doserr::kTooManyOpen;
  return doserr::kWriteFault;
}

// Random files are read in blocks of this size, and at most this many of a
// file are kept: the largest index (32767 records of 74 bytes) fits whole.
constexpr std::size_t kBlockSize = 16384;
constexpr std::size_t kMaxBlocks = 256;
// Text input is read in pieces of this size.
constexpr std::size_t kInputPiece = 65536;

// Reads up to count bytes at offset, retrying interrupted reads; the bytes
// read (fewer at the end of the file or on an error).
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

// The blocks of a random file that were read, a bounded number of them; the
// one to go is the first not used since the hand last passed it. A block
// that holds records not yet written to the file (held) is pinned: it never
// goes, and the cache grows past its bound rather than lose it (held records
// lie within what the file's format addresses).
class BlockCache {
 public:
  // The bytes at offset when the block last used holds all count of them,
  // else null.
  const std::uint8_t* in_last(long long offset, std::size_t count) const {
    const auto at = static_cast<std::uint64_t>(offset);
    const std::uint64_t start = static_cast<std::uint64_t>(last_number_) * kBlockSize;
    if (last_ == nullptr || at < start || at - start + count > kBlockSize) return nullptr;
    return last_ + (at - start);
  }

  // The block that holds byte `offset` (zeros past the end of the file).
  std::uint8_t* block(int fd, long long size, long long offset) {
    const auto number = static_cast<std::size_t>(offset / static_cast<long long>(kBlockSize));
    if (number == last_number_ && last_ != nullptr) return last_;
    if (number < slot_of_.size() && slot_of_[number] != 0) {
      Slot& s = slots_[slot_of_[number] - 1];
      s.used = true;
      return remember(number, s);
    }
    const std::size_t at = free_slot();
    Slot& s = slots_[at];
    if (number >= slot_of_.size()) slot_of_.resize(number + 1, 0);
    slot_of_[number] = at + 1;
    s.number = number;
    s.used = true;
    s.pinned = false;
    const long long start = static_cast<long long>(number * kBlockSize);
    const std::size_t want = start >= size ? 0 : static_cast<std::size_t>(std::min<long long>(size - start, kBlockSize));
    const std::size_t got = read_at(fd, start, s.bytes.data(), want);
    std::fill(s.bytes.begin() + static_cast<long>(got), s.bytes.end(), 0);
    return remember(number, s);
  }

  // Bytes written to the file at offset go into the blocks kept of it.
  void update(long long offset, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
      const auto number = static_cast<std::size_t>(offset / static_cast<long long>(kBlockSize));
      const auto within = static_cast<std::size_t>(offset % static_cast<long long>(kBlockSize));
      const std::size_t n = std::min(count, kBlockSize - within);
      if (number < slot_of_.size() && slot_of_[number] != 0) {
        std::copy_n(data, n, slots_[slot_of_[number] - 1].bytes.begin() + static_cast<long>(within));
      }
      offset += static_cast<long long>(n);
      data += n;
      count -= n;
    }
  }

  // Pins or frees the kept block of this number (it must be kept).
  void pin(std::size_t number, bool pinned) {
    if (number < slot_of_.size() && slot_of_[number] != 0) slots_[slot_of_[number] - 1].pinned = pinned;
  }

 private:
  struct Slot {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kBlockSize);
    std::size_t number = 0;
    bool used = false;
    bool pinned = false;
  };

  std::uint8_t* remember(std::size_t number, Slot& s) {
    last_number_ = number;
    last_ = s.bytes.data();
    return last_;
  }

  // The slot for a block to read: a new one while there are fewer than the
  // bound (or none but pinned ones), else the one the hand comes to.
  std::size_t free_slot() {
    for (std::size_t look = 0; slots_.size() >= kMaxBlocks && look < 2 * slots_.size(); ++look) {
      Slot& s = slots_[hand_];
      const std::size_t at = hand_;
      hand_ = (hand_ + 1) % slots_.size();
      if (s.pinned) continue;
      if (s.used) {
        s.used = false;
        continue;
      }
      slot_of_[s.number] = 0;
      if (last_ == s.bytes.data()) last_ = nullptr;
      return at;
    }
    slots_.emplace_back();  // the blocks' bytes stay where they are
    return slots_.size() - 1;
  }

  std::vector<Slot> slots_;
  std::vector<std::size_t> slot_of_;  // by block number: slot + 1, 0 when not kept
  std::size_t hand_ = 0;
  std::size_t last_number_ = 0;
  std::uint8_t* last_ = nullptr;
};

}  // namespace

class OpenFile {
 public:
  enum class Kind { Random, Output, Input, Binary };
  OpenFile(Kind file_kind, int descriptor) : kind(file_kind), fd(descriptor) {}
  ~OpenFile() { finish(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Writes what is buffered or held and closes: the first failure of the
  // file's life (DOS error), 0 when there was none.
  int finish() {
    if (fd < 0) return error;
    if (kind == Kind::Output) flush_output();
    if (kind == Kind::Random) write_held();
    if (::close(fd) != 0) fail(write_error_code(errno));
    fd = -1;
    return error;
  }

  bool flush_output() {
    const bool ok = write_all(fd, pending);
    if (!ok) fail(write_error_code(errno));
    pending.clear();
    return ok;
  }

  // Writes the bytes at this offset of the file; a failure is kept.
  bool write_at(const std::uint8_t* data, std::size_t length, std::size_t offset) {
    std::size_t done = 0;
    while (done < length) {
      ssize_t w = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
      if (w <= 0) {
        if (w < 0 && errno == EINTR) continue;
        // A file that takes no byte more is on a full disk.
        fail(w == 0 ? doserr::kDiskFull : write_error_code(errno));
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
    return true;
  }

  void fail(int code) {
    if (error == 0) error = code;
    if (replaced) replaced->fail(code);
  }

  // The file's length changed (random): so may its number of records.
  void resized(long long length) {
    size = length;
    records = static_cast<long>(std::min<long long>(size / record_length, max_records));
  }

  // Copies count bytes from offset of a random file (zeros past its end).
  void copy_out(long long offset, std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      const auto within = static_cast<std::size_t>(offset % static_cast<long long>(kBlockSize));
      const std::size_t n = std::min(count, kBlockSize - within);
      std::copy_n(blocks.block(fd, size, offset) + within, n, out);
      offset += static_cast<long long>(n);
      out += n;
      count -= n;
    }
  }

  // Holding: the bytes go into the blocks (read first where the file has
  // them), which stay pinned until their records are written.
  void hold(long long offset, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
      const auto within = static_cast<std::size_t>(offset % static_cast<long long>(kBlockSize));
      const std::size_t n = std::min(count, kBlockSize - within);
      std::copy_n(data, n, blocks.block(fd, size, offset) + within);
      blocks.pin(static_cast<std::size_t>(offset / static_cast<long long>(kBlockSize)), true);
      offset += static_cast<long long>(n);
      data += n;
      count -= n;
    }
  }

  // Writes count bytes of the file's blocks from offset in as few writes as
  // the blocks allow (one for up to IOV_MAX blocks); a failure is kept.
  bool write_blocks(long long offset, std::size_t count) {
    std::vector<std::size_t> numbers;
    std::vector<iovec> pieces;
    for (long long at = offset, end = offset + static_cast<long long>(count); at < end;) {
      const auto number = static_cast<std::size_t>(at / static_cast<long long>(kBlockSize));
      const auto within = static_cast<std::size_t>(at % static_cast<long long>(kBlockSize));
      const std::size_t n = static_cast<std::size_t>(std::min<long long>(end - at, static_cast<long long>(kBlockSize - within)));
      std::uint8_t* b = blocks.block(fd, size, at);
      blocks.pin(number, true);  // kept while the later ones are read
      numbers.push_back(number);
      pieces.push_back({b + within, n});
      at += static_cast<long long>(n);
    }
    bool ok = true;
    std::size_t next = 0;
    long long at = offset;
    while (ok && next < pieces.size()) {
      const int n = static_cast<int>(std::min<std::size_t>(pieces.size() - next, IOV_MAX));
      const ssize_t w = ::pwritev(fd, pieces.data() + next, n, static_cast<off_t>(at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A file that takes no byte more is on a full disk.
        fail(w == 0 ? doserr::kDiskFull : write_error_code(errno));
        ok = false;
        break;
      }
      at += w;
      for (auto done = static_cast<std::size_t>(w); done > 0;) {
        iovec& p = pieces[next];
        const std::size_t step = std::min(done, p.iov_len);
        p.iov_base = static_cast<std::uint8_t*>(p.iov_base) + step;
        p.iov_len -= step;
        done -= step;
        if (p.iov_len == 0) ++next;
      }
    }
    for (std::size_t number : numbers) blocks.pin(number, false);
    return ok;
  }

  // Every held record goes out in record order. Adjacent ones share a write,
  // and so do two runs with only a few records between them: those records
  // are the file's own bytes (a write that failed leaves its records held),
  // and writing them again costs less than one more write.
  bool write_held() {
    constexpr std::size_t kJoinGap = 4096;
    const auto len = static_cast<std::size_t>(record_length);
    bool ok = true;
    auto it = held.begin();
    while (it != held.end()) {
      const auto first = it;
      long last = *it;
      for (++it; it != held.end() && static_cast<std::size_t>(*it - last - 1) * len <= kJoinGap; ++it) last = *it;
      const long long offset = static_cast<long long>(*first - 1) * record_length;
      const std::size_t count = static_cast<std::size_t>(last - *first + 1) * len;
      if (write_blocks(offset, count)) {
        it = held.erase(first, it);
      } else {
        ok = false;
      }
    }
    // The blocks of records that are still held stay pinned.
    for (long r : held) {
      const long long from = static_cast<long long>(r - 1) * record_length;
      const auto first_block = static_cast<std::size_t>(from / static_cast<long long>(kBlockSize));
      const auto last_block = static_cast<std::size_t>((from + record_length - 1) / static_cast<long long>(kBlockSize));
      for (std::size_t b = first_block; b <= last_block; ++b) blocks.pin(b, true);
    }
    return ok;
  }

  // Text input: true when a byte is there to read (reading the next piece).
  bool more_input() {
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

  Kind kind;
  int fd;
  long long size = 0;     // random, binary: the file's length as last seen or made here
  long records = 0;       // random: whole records in the file, at most max_records
  long record_length = 0;
  long max_records = 0;   // random: the records its format can address
  long reads = 0;         // random: records read since the open
  BlockCache blocks;      // random: the blocks read or held
  std::vector<std::uint8_t> content;  // input: the piece being read
  std::size_t read_pos = 0;
  long long input_offset = 0;
  bool at_end = false;
  std::string pending;  // output not yet written
  bool holding = false;  // random: writes wait for write_held()
  std::set<long> held;   // random: records in the blocks that the file lacks
  int error = 0;         // the first write that failed (DOS error)
  std::shared_ptr<ReplacedFile> replaced;  // set when this is a replacement's new file
};

namespace {

constexpr int kMaxFileNumber = 255;
constexpr std::size_t kOutputBlock = 65536;  // text output is written in blocks of this size

bool load(int fd, std::vector<std::uint8_t>& bytes) {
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

OpenFile* find(int number, OpenFile::Kind kind) {
  auto& files = host().files;
  auto it = files.find(number);
  if (it == files.end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

int open_fd(const std::string& name, bool create, int flags, int& fd, std::string& path) {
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

long long length_of(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

bool valid_number(int number) { return number >= 1 && number <= kMaxFileNumber; }

// The replaced name whose new file is at this host path, if any.
std::shared_ptr<ReplacedFile> replaced_at(const std::string& host_path) {
  for (auto& f : host().replaced) {
    if (f->temp == host_path) return f;
  }
  return nullptr;
}

// Opens a file under a number: the host file and, for a replaced name, the
// link to its replacement (which learns of every failed write).
int open_numbered(OpenFile::Kind kind, const std::string& name, bool create, int flags,
                  std::shared_ptr<OpenFile>& file) {
  int fd = -1;
  std::string path;
  int err = open_fd(name, create, flags, fd, path);
  if (err != doserr::kOk) return err;
  file = std::make_shared<OpenFile>(kind, fd);
  file->replaced = replaced_at(path);
  return doserr::kOk;
}

// Opens a file under a number (closing what the number had), as a file of
// this kind; null with the DOS error when it cannot be opened.
OpenFile* open_under(int number, OpenFile::Kind kind, const std::string& name, bool create, int flags,
                     int& err) {
  err = valid_number(number) ? doserr::kOk : doserr::kInvalidHandle;
  if (err != doserr::kOk) return nullptr;
  close_file(number);
  std::shared_ptr<OpenFile> file;
  err = open_numbered(kind, name, create, flags, file);
  if (err != doserr::kOk) return nullptr;
  return (host().files[number] = std::move(file)).get();
}

}  // namespace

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

int open_binary(int number, const std::string& name) {
  int err = doserr::kOk;
  if (OpenFile* f = open_under(number, OpenFile::Kind::Binary, name, false, O_RDONLY, err)) f->size = length_of(f->fd);
  return err;
}

long long binary_length(int number) {
  OpenFile* f = find(number, OpenFile::Kind::Binary);
  return f == nullptr ? -1 : f->size;
}

std::size_t read_binary(int number, long long offset, std::uint8_t* out, std::size_t count) {
  OpenFile* f = find(number, OpenFile::Kind::Binary);
  if (f == nullptr || offset < 0 || offset >= f->size) return 0;
  count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(count), f->size - offset));
  return read_at(f->fd, offset, out, count);
}

long long next_data(int number, long long offset) {
  OpenFile* f = find(number, OpenFile::Kind::Binary);
  if (f == nullptr || offset >= f->size) return offset;
  const off_t at = ::lseek(f->fd, static_cast<off_t>(offset), SEEK_DATA);
  if (at >= 0) return std::max<long long>(offset, at);
  return errno == ENXIO ? f->size : offset;  // ENXIO: a hole to the end
}

int open_random(int number, const std::string& name, int record_length, long max_records) {
  if (!valid_number(number) || record_length < 1 || max_records < 1) return doserr::kInvalidHandle;
  close_file(number);
  std::shared_ptr<OpenFile> file;
  int err = open_numbered(OpenFile::Kind::Random, name, true, O_RDWR | O_CREAT, file);
  if (err == doserr::kAccessDenied) err = open_numbered(OpenFile::Kind::Random, name, false, O_RDONLY, file);
  if (err != doserr::kOk) return err;
  file->record_length = record_length;
  file->max_records = max_records;
  file->resized(length_of(file->fd));
  host().files[number] = std::move(file);
  return doserr::kOk;
}

void get_record(int number, long n, std::vector<std::uint8_t>& buffer) {
  OpenFile* f = find(number, OpenFile::Kind::Random);
  if (f == nullptr) {
    buffer.clear();
    return;
  }
  const auto len = static_cast<std::size_t>(f->record_length);
  buffer.resize(len);
  const long long offset = static_cast<long long>(n - 1) * f->record_length;
  if (n >= 1 && n <= f->records) {
    // A whole record of the file, most often in the block just used.
    ++f->reads;
    if (const std::uint8_t* bytes = f->blocks.in_last(offset, len)) {
      std::copy_n(bytes, len, buffer.data());
    } else {
      f->copy_out(offset, buffer.data(), len);
    }
    return;
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  if (n < 1 || n > f->max_records) return;
  ++f->reads;
  if (offset < f->size) f->copy_out(offset, buffer.data(), static_cast<std::size_t>(f->size - offset));
}

namespace {

// Puts whole records into the file from record `first` on, and into the
// blocks kept of it; a holding file only keeps them, for the next write.
// Records past what the format addresses are refused.
int store_records(OpenFile& f, long first, const std::vector<std::uint8_t>& records) {
  const auto len = static_cast<std::size_t>(f.record_length);
  const long count = static_cast<long>(records.size() / len);
  if (first < 1 || count > f.max_records - first + 1) return doserr::kAccessDenied;
  const long long offset = static_cast<long long>(first - 1) * f.record_length;
  if (f.holding) {
    f.hold(offset, records.data(), records.size());
    for (long r = first; r < first + count; ++r) f.held.insert(f.held.end(), r);
  } else {
    if (!f.write_at(records.data(), records.size(), static_cast<std::size_t>(offset))) return f.error;
    f.blocks.update(offset, records.data(), records.size());
  }
  f.resized(std::max(f.size, offset + static_cast<long long>(records.size())));
  return doserr::kOk;
}

}  // namespace

int put_record(int number, long n, const std::vector<std::uint8_t>& buffer) {
  OpenFile* f = find(number, OpenFile::Kind::Random);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (n < 1) return doserr::kAccessDenied;
  std::vector<std::uint8_t> rec(buffer);
  rec.resize(static_cast<std::size_t>(f->record_length), 0);  // cut or zero-filled
  return store_records(*f, n, rec);
}

int put_records(int number, long first, const std::vector<std::uint8_t>& bytes) {
  OpenFile* f = find(number, OpenFile::Kind::Random);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (first < 1) return doserr::kAccessDenied;
  const std::size_t len = static_cast<std::size_t>(f->record_length);
  std::vector<std::uint8_t> recs(bytes);
  recs.resize((recs.size() + len - 1) / len * len, 0);
  return store_records(*f, first, recs);
}

void hold_writes(int number) {
  if (OpenFile* f = find(number, OpenFile::Kind::Random)) f->holding = true;
}

int write_held_records(int number) {
  OpenFile* f = find(number, OpenFile::Kind::Random);
  if (f == nullptr) return doserr::kInvalidHandle;
  return f->write_held() ? doserr::kOk : f->error;
}

long record_count(int number) {
  OpenFile* f = find(number, OpenFile::Kind::Random);
  return f == nullptr ? 0 : f->records;
}

long records_read(int number) {
  OpenFile* f = find(number, OpenFile::Kind::Random);
  return f == nullptr ? 0 : f->reads;
}

int open_output(int number, const std::string& name) {
  int err = doserr::kOk;
  open_under(number, OpenFile::Kind::Output, name, true, O_WRONLY | O_CREAT | O_TRUNC, err);
  return err;
}

int write_line(int number, std::string_view line) {
  OpenFile* f = find(number, OpenFile::Kind::Output);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (f->error != doserr::kOk) return f->error;
  f->pending.append(line);
  f->pending.append("\r\n");
  if (f->pending.size() >= kOutputBlock && !f->flush_output()) return f->error;
  return doserr::kOk;
}

int write_text(int number, std::string_view text) {
  OpenFile* f = find(number, OpenFile::Kind::Output);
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
  open_under(number, OpenFile::Kind::Input, name, false, O_RDONLY, err);
  return err;
}

namespace {

// Where the first CR or LF is in the bytes, or their length when neither is.
std::size_t line_end(const std::uint8_t* bytes, std::size_t count) {
  const void* lf = std::memchr(bytes, '\n', count);
  const std::size_t before_lf = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - bytes) : count;
  const void* cr = std::memchr(bytes, '\r', before_lf);
  return cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - bytes) : before_lf;
}

}  // namespace

bool read_line(int number, std::string& line) {
  line.clear();
  OpenFile* f = find(number, OpenFile::Kind::Input);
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
  OpenFile* f = find(number, OpenFile::Kind::Input);
  return f == nullptr || !f->more_input();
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

// ---------------------------------------------------------------------------
// Replacements.

bool replacement_path(int drive, const std::vector<std::string>& comps, std::string& host_path) {
  for (auto& f : host().replaced) {
    if (f->drive == drive && f->comps == comps && !f->temp.empty()) {
      host_path = f->temp;
      return true;
    }
  }
  return false;
}

Replacement::~Replacement() { discard(); }

int Replacement::add(const std::string& name) {
  NameTarget target;
  int err = resolve_target(name, target);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  if (target.comps.empty() || target.kind == EntryKind::Directory || target.kind == EntryKind::Other) {
    return doserr::kAccessDenied;
  }
  std::string already;
  if (replacement_path(target.drive, target.comps, already)) return doserr::kAccessDenied;
  // A file that may not be written is not replaced either.
  struct stat old{};
  const bool exists = target.kind == EntryKind::File && ::stat(target.host.c_str(), &old) == 0;
  if (exists && ::faccessat(AT_FDCWD, target.host.c_str(), W_OK, AT_EACCESS) != 0) {
    return doserr::kAccessDenied;
  }
  // Beside the old file, under a name no DOS name can be: a leading period.
  const auto slash = target.host.rfind('/');
  std::string temp = target.host.substr(0, slash + 1) + "." + target.host.substr(slash + 1) + "-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return write_error_code(errno);
  // The new file gets the old one's mode and owner, or those a new file gets.
  if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the owner's own files can be given away; it stays ours.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
  }
  auto file = std::make_shared<ReplacedFile>();
  file->name = name;
  file->drive = target.drive;
  file->comps = target.comps;
  file->target = target.host;
  file->temp = temp;
  file->fd = fd;
  file->slot = hold_scratch_file(temp);
  if (file->slot < 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return doserr::kTooManyOpen;
  }
  files_.push_back(file);
  host().replaced.push_back(file);
  return doserr::kOk;
}

namespace {

const ReplacedFile* first_failed(const std::vector<std::shared_ptr<ReplacedFile>>& files) {
  const ReplacedFile* first = nullptr;
  for (auto& f : files) {
    if (f->error != doserr::kOk && (first == nullptr || f->failed_at < first->failed_at)) first = f.get();
  }
  return first;
}

}  // namespace

int Replacement::error() const {
  const ReplacedFile* f = first_failed(files_);
  return f != nullptr ? f->error : doserr::kOk;
}

std::string Replacement::failed_name() const {
  if (!failed_.empty()) return failed_;
  const ReplacedFile* f = first_failed(files_);
  return f != nullptr ? f->name : std::string{};
}

namespace {

// Closes the file numbers still open on the replacement's new files (their
// last lines are written now, and their failures kept); discard drops them.
void close_numbers_on(const std::vector<std::shared_ptr<ReplacedFile>>& replaced) {
  auto& files = host().files;
  for (auto it = files.begin(); it != files.end();) {
    auto& r = it->second->replaced;
    if (r && std::find(replaced.begin(), replaced.end(), r) != replaced.end()) {
      it->second->finish();
      it = files.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

int Replacement::commit() {
  failed_.clear();
  close_numbers_on(files_);
  const ReplacedFile* bad = first_failed(files_);
  // Every byte on the disk before any old file goes.
  for (auto& f : files_) {
    if (bad != nullptr) break;
    if (::fsync(f->fd) != 0) f->fail(write_error_code(errno));
    if (::close(f->fd) != 0) f->fail(write_error_code(errno));
    f->fd = -1;
    if (f->error != doserr::kOk) bad = f.get();
  }
  if (bad == nullptr) {
    EndingSignalsHeld held;
    for (auto& f : files_) {
      if (::rename(f->temp.c_str(), f->target.c_str()) != 0) {
        f->fail(write_error_code(errno));
        bad = f.get();
        break;
      }
      release_scratch_file(f->slot);
      f->slot = -1;
      f->temp.clear();
    }
  }
  const int err = bad != nullptr ? bad->error : doserr::kOk;
  if (bad != nullptr) failed_ = bad->name;
  discard();
  forget_listings();
  return err;
}

void Replacement::discard() {
  if (files_.empty()) return;
  close_numbers_on(files_);
  auto& list = host().replaced;
  for (auto& f : files_) {
    if (f->fd >= 0) ::close(f->fd);
    f->fd = -1;
    if (!f->temp.empty()) ::unlink(f->temp.c_str());
    f->temp.clear();
    release_scratch_file(f->slot);
    f->slot = -1;
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
  }
  files_.clear();
}

}  // namespace tx
