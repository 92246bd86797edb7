// Random-access files of fixed-length records. Records are read when asked
// for, through a cache of blocks of bounded size, and never past what the
// file's format addresses, whatever the file's size; every write goes
// straight to the file, or is held for a later write that puts the held
// records out in as few writes as their order allows.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>

#include "platform/openfile.h"

namespace tx {
namespace {

// Random files are read in blocks of this size, and at most this many of a
// file are kept: the largest index (32767 records of 74 bytes) fits whole.
constexpr std::size_t kBlockSize = 16384;
constexpr std::size_t kMaxBlocks = 256;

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

class RandomFile final : public OpenFile {
 public:
  static constexpr Kind kKind = Kind::Random;
  explicit RandomFile(int descriptor) : OpenFile(kKind, descriptor) {}
  ~RandomFile() override { (void)finish(); }  // a close has no one to tell but the replacement, which learns of it

  // Writes the bytes at this offset of the file; a failure is kept.
  [[nodiscard]] bool write_at(const std::uint8_t* data, std::size_t length, std::size_t offset) {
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

  // The file's length changed: so may its number of records.
  void resized(long long length) {
    size = length;
    records = static_cast<long>(std::min<long long>(size / record_length, max_records));
  }

  // Copies count bytes from offset of the file (zeros past its end).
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
  [[nodiscard]] bool write_blocks(long long offset, std::size_t count) {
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
  [[nodiscard]] bool write_held() {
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

  long long size = 0;     // the file's length as last seen or made here
  long records = 0;       // whole records in the file, at most max_records
  long record_length = 0;
  long max_records = 0;   // the records its format can address
  long reads = 0;         // records read since the open
  BlockCache blocks;      // the blocks read or held
  bool holding = false;   // writes wait for write_held()
  std::set<long> held;    // records in the blocks that the file lacks

 protected:
  // Held records that cannot be written stay held, their failure kept.
  void write_out() override { (void)write_held(); }
};

}  // namespace

int open_random(int number, const std::string& name, int record_length, long max_records) {
  if (record_length < 1 || max_records < 1) return doserr::kInvalidHandle;
  int err = doserr::kOk;
  RandomFile* f = open_under<RandomFile>(number, name, true, O_RDWR | O_CREAT, err);
  // A file that may only be read is read all the same.
  if (err == doserr::kAccessDenied) f = open_under<RandomFile>(number, name, false, O_RDONLY, err);
  if (f == nullptr) return err;
  f->record_length = record_length;
  f->max_records = max_records;
  f->resized(length_of(f->fd));
  return doserr::kOk;
}

void get_record(int number, long n, std::vector<std::uint8_t>& buffer) {
  RandomFile* f = find_file<RandomFile>(number);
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
[[nodiscard]] int store_records(RandomFile& f, long first, const std::vector<std::uint8_t>& records) {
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
  RandomFile* f = find_file<RandomFile>(number);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (n < 1) return doserr::kAccessDenied;
  std::vector<std::uint8_t> rec(buffer);
  rec.resize(static_cast<std::size_t>(f->record_length), 0);  // cut or zero-filled
  return store_records(*f, n, rec);
}

int put_records(int number, long first, const std::vector<std::uint8_t>& bytes) {
  RandomFile* f = find_file<RandomFile>(number);
  if (f == nullptr) return doserr::kInvalidHandle;
  if (first < 1) return doserr::kAccessDenied;
  const std::size_t len = static_cast<std::size_t>(f->record_length);
  std::vector<std::uint8_t> recs(bytes);
  recs.resize((recs.size() + len - 1) / len * len, 0);
  return store_records(*f, first, recs);
}

void hold_writes(int number) {
  if (RandomFile* f = find_file<RandomFile>(number)) f->holding = true;
}

int write_held_records(int number) {
  RandomFile* f = find_file<RandomFile>(number);
  if (f == nullptr) return doserr::kInvalidHandle;
  return f->write_held() ? doserr::kOk : f->error;
}

long record_count(int number) {
  RandomFile* f = find_file<RandomFile>(number);
  return f == nullptr ? 0 : f->records;
}

long records_read(int number) {
  RandomFile* f = find_file<RandomFile>(number);
  return f == nullptr ? 0 : f->reads;
}

}  // namespace tx
