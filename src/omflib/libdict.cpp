// LIBDICT: the dictionary of a library, a hashed index from every PUBLIC
// name and every module's own name to the page of its member. A name's
// place comes from a double hash over the name as a counted string: the
// starting block and bucket and the steps between tries. Each block holds 37
// buckets, a free-space byte and the entries; a block that has no free
// bucket or no room for an entry is marked full, which tells a search to go
// on to the next block. The writer (place) and the linker's search
// (dictionary_find) follow one path, described in omflib.h.
#include <algorithm>

#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"

namespace tx {
namespace {

std::uint16_t rotate_left(std::uint16_t v) {
  return static_cast<std::uint16_t>((v << libfmt::kHashRotate) | (v >> (16 - libfmt::kHashRotate)));
}
std::uint16_t rotate_right(std::uint16_t v) {
  return static_cast<std::uint16_t>((v >> libfmt::kHashRotate) | (v << (16 - libfmt::kHashRotate)));
}

bool is_prime(int n) {
  if (n < 2) return false;
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

std::size_t entry_size(std::size_t name_length) { return 1 + name_length + libfmt::kEntryPageSize; }

std::size_t round_to_word(std::size_t n) { return (n + libfmt::kWordSize - 1) / libfmt::kWordSize * libfmt::kWordSize; }

std::uint8_t* block_at(std::vector<std::uint8_t>& dict, int block) {
  return dict.data() + static_cast<std::size_t>(block) * libfmt::kBlockSize;
}

bool is_full(const std::uint8_t* block) { return block[libfmt::kFreeSpaceByte] == libfmt::kBlockFull; }

void put_entry(std::uint8_t* b, int bucket, std::size_t at, const DictionaryEntry& entry) {
  b[at] = static_cast<std::uint8_t>(entry.name.size());
  std::copy(entry.name.begin(), entry.name.end(), b + at + 1);
  b[at + 1 + entry.name.size()] = static_cast<std::uint8_t>(entry.page & 0xFF);
  b[at + 2 + entry.name.size()] = static_cast<std::uint8_t>(entry.page >> 8);
  b[bucket] = static_cast<std::uint8_t>(at / libfmt::kWordSize);
  // The last word of a block holds no entry: that value is the full mark.
  const std::size_t next = round_to_word(at + entry_size(entry.name.size())) / libfmt::kWordSize;
  b[libfmt::kFreeSpaceByte] = static_cast<std::uint8_t>(std::min<std::size_t>(next, libfmt::kBlockFull));
}

// Places one entry on the path a linker's search of its name takes (see
// dictionary_find): Yes, or NoPlace when the path ends without a place.
//
// Some readers of libraries (a dictionary check among them) count the 37
// steps of a search over the blocks it has tried, not block by block: an
// empty bucket of a full block moves them on to the next block without
// starting the count again, and the 37th step since it last started does.
// Such a search follows the same path until its count reaches 37 inside a
// block the linker's search goes on in; a place after that point it would
// not reach: OutOfReach (then the names take another order or more blocks).
enum class Placed { Yes, NoPlace, OutOfReach };

Placed place(std::vector<std::uint8_t>& dict, int blocks, const DictionaryEntry& entry) {
  const DictionaryHash h = dictionary_start(entry.name, blocks);
  const std::size_t need = entry_size(entry.name.size());
  int block = h.block;
  int bucket = h.bucket;
  int counted = 0;  // the counting search's steps
  for (int tried = 0; tried < blocks; ++tried) {
    std::uint8_t* b = block_at(dict, block);
    bool stepped_through = true;  // 37 steps, every bucket taken
    for (int step = 0; step < libfmt::kBuckets; ++step) {
      if (b[bucket] == 0) {
        stepped_through = false;
        if (is_full(b)) break;  // the search goes on to the next block from here
        const std::size_t at = static_cast<std::size_t>(b[libfmt::kFreeSpaceByte]) * libfmt::kWordSize;
        if (at + need > libfmt::kBlockSize) {
          // No room: the search will find the block full and go on from here.
          b[libfmt::kFreeSpaceByte] = libfmt::kBlockFull;
          break;
        }
        put_entry(b, bucket, at, entry);
        return Placed::Yes;
      }
      bucket = (bucket + h.bucket_step) % libfmt::kBuckets;
      if (++counted == libfmt::kBuckets) {
        counted = 0;
        // The counting search leaves the block here; the linker's does too
        // only after its 37th step in it.
        if (step + 1 < libfmt::kBuckets) return Placed::OutOfReach;
      }
    }
    if (stepped_through) b[libfmt::kFreeSpaceByte] = libfmt::kBlockFull;
    block = (block + h.block_step) % blocks;
  }
  return Placed::NoPlace;
}

}  // namespace

DictionaryHash dictionary_hash(std::string_view name) {
  const std::size_t length = std::min<std::size_t>(name.size(), 255);
  DictionaryHash h;
  for (std::size_t i = 0; i < length; ++i) {
    // The front scan takes the length byte and the first length - 1
    // characters, the back scan the characters from the last to the first.
    const std::uint8_t front =
        (i == 0 ? static_cast<std::uint8_t>(length) : static_cast<std::uint8_t>(name[i - 1])) | libfmt::kHashCaseBit;
    const std::uint8_t back = static_cast<std::uint8_t>(name[length - 1 - i]) | libfmt::kHashCaseBit;
    h.block = rotate_left(h.block) ^ front;
    h.bucket_step = rotate_right(h.bucket_step) ^ front;
    h.bucket = rotate_right(h.bucket) ^ back;
    h.block_step = rotate_left(h.block_step) ^ back;
  }
  return h;
}

DictionaryHash dictionary_start(std::string_view name, int blocks) {
  DictionaryHash h = dictionary_hash(name);
  const int n = std::max(blocks, 1);
  h.block = static_cast<std::uint16_t>(h.block % n);
  h.block_step = static_cast<std::uint16_t>(h.block_step % n);
  h.bucket = static_cast<std::uint16_t>(h.bucket % libfmt::kBuckets);
  h.bucket_step = static_cast<std::uint16_t>(h.bucket_step % libfmt::kBuckets);
  if (h.block_step == 0) h.block_step = 1;
  if (h.bucket_step == 0) h.bucket_step = 1;
  return h;
}

namespace {

// Places the entries in the order given; the position in order of the one
// that found no place (and why), or order.size().
std::size_t layout_in_order(const std::vector<DictionaryEntry>& entries, const std::vector<std::size_t>& order, int blocks,
                            std::vector<std::uint8_t>& out, Placed* why = nullptr) {
  out.assign(static_cast<std::size_t>(std::max(blocks, 0)) * libfmt::kBlockSize, 0);
  if (blocks < 1) return order.empty() ? 0 : order.size() - 1;
  for (int b = 0; b < blocks; ++b) {
    out[static_cast<std::size_t>(b) * libfmt::kBlockSize + libfmt::kFreeSpaceByte] =
        static_cast<std::uint8_t>(libfmt::kFirstEntry / libfmt::kWordSize);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Placed placed = place(out, blocks, entries[order[i]]);
    if (placed != Placed::Yes) {
      if (why != nullptr) *why = placed;
      return i;
    }
  }
  return order.size();
}

std::vector<std::size_t> in_turn(std::size_t n) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  return order;
}

}  // namespace

bool layout_dictionary(const std::vector<DictionaryEntry>& entries, int blocks, std::vector<std::uint8_t>& out) {
  return layout_in_order(entries, in_turn(entries.size()), blocks, out) == entries.size();
}

constexpr int kTries = 30;

int build_dictionary(const std::vector<DictionaryEntry>& entries, std::vector<std::uint8_t>& out) {
  // No fewer blocks than the buckets and the bytes of the entries need.
  std::size_t bytes = 0;
  for (const auto& e : entries) bytes += round_to_word(entry_size(e.name.size()));
  const std::size_t room = libfmt::kBlockSize - libfmt::kFirstEntry;
  const std::size_t least = std::max((entries.size() + libfmt::kBuckets - 1) / libfmt::kBuckets, (bytes + room - 1) / room);
  for (int blocks = static_cast<int>(std::max<std::size_t>(least, 2)); blocks <= libfmt::kMaxDictionaryBlocks; ++blocks) {
    if (!is_prime(blocks)) continue;
    // A name whose place a counting search would not reach goes first in
    // the next try; one that finds no place at all needs more blocks.
    std::vector<std::size_t> order = in_turn(entries.size());
    for (int attempt = 0; attempt < kTries; ++attempt) {
      Placed why = Placed::Yes;
      const std::size_t failed = layout_in_order(entries, order, blocks, out, &why);
      if (failed == order.size()) return blocks;
      if (why == Placed::NoPlace) break;
      std::rotate(order.begin(), order.begin() + static_cast<long>(failed), order.begin() + static_cast<long>(failed) + 1);
    }
  }
  out.clear();
  return 0;
}

std::optional<std::uint16_t> dictionary_find(std::span<const std::uint8_t> dictionary, int blocks,
                                             std::string_view name) {
  if (blocks < 1 || dictionary.size() < static_cast<std::size_t>(blocks) * libfmt::kBlockSize) return std::nullopt;
  const DictionaryHash h = dictionary_start(name, blocks);
  int block = h.block;
  int bucket = h.bucket;
  for (int tried = 0; tried < blocks; ++tried) {
    const auto b = dictionary.subspan(static_cast<std::size_t>(block) * libfmt::kBlockSize, libfmt::kBlockSize);
    for (int step = 0; step < libfmt::kBuckets; ++step) {
      const std::size_t at = static_cast<std::size_t>(b[bucket]) * libfmt::kWordSize;
      if (at == 0) {
        if (b[libfmt::kFreeSpaceByte] != libfmt::kBlockFull) return std::nullopt;
        break;  // on to the next block, from this bucket
      }
      if (at >= libfmt::kFirstEntry) {
        const std::size_t length = b[at];
        if (at + entry_size(length) <= libfmt::kBlockSize &&
            same_name(std::string_view(reinterpret_cast<const char*>(b.data() + at + 1), length), name)) {
          return static_cast<std::uint16_t>(get_le16(b.data() + at + 1 + length));
        }
      }
      bucket = (bucket + h.bucket_step) % libfmt::kBuckets;
    }
    block = (block + h.block_step) % blocks;
  }
  return std::nullopt;
}

bool dictionary_entries(std::span<const std::uint8_t> dictionary, int blocks, std::vector<DictionaryEntry>& out,
                        std::string& why) {
  out.clear();
  if (blocks < 1 || dictionary.size() < static_cast<std::size_t>(blocks) * libfmt::kBlockSize) {
    why = "the dictionary lies outside the file";
    return false;
  }
  for (int block = 0; block < blocks; ++block) {
    const auto b = dictionary.subspan(static_cast<std::size_t>(block) * libfmt::kBlockSize, libfmt::kBlockSize);
    for (int bucket = 0; bucket < libfmt::kBuckets; ++bucket) {
      const std::size_t at = static_cast<std::size_t>(b[bucket]) * libfmt::kWordSize;
      if (at == 0) continue;
      const std::string where = "dictionary block " + std::to_string(block) + ", bucket " + std::to_string(bucket);
      if (at < libfmt::kFirstEntry) {
        why = where + ": the entry lies inside the bucket table";
        return false;
      }
      const std::size_t length = b[at];
      if (at + entry_size(length) > libfmt::kBlockSize) {
        why = where + ": the entry runs past the end of its block";
        return false;
      }
      DictionaryEntry e;
      e.name.assign(reinterpret_cast<const char*>(b.data() + at + 1), length);
      e.page = static_cast<std::uint16_t>(get_le16(b.data() + at + 1 + length));
      out.push_back(std::move(e));
    }
  }
  return true;
}

bool is_module_entry(std::string_view name) { return !name.empty() && name.back() == libfmt::kModuleEntryMark; }

}  // namespace tx
