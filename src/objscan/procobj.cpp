// PROCOBJ: walks the records of an object file and gathers the names of its
// EXTDEF and PUBDEF records. Every other record is stepped over by its length;
// nothing is read beyond the end of the file or of a record's content, and
// the file is read as the walk goes, never whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "objscan/objscan.h"
#include "platform/platform.h"
#include "util/util.h"

namespace tx {
namespace {

int list_capacity(const NameList& list) { return list.empty() ? 0 : static_cast<int>(list.size()) - 1; }

bool is_private(std::string_view name) { return name.find(omf::kPrivateMark) != std::string_view::npos; }

class Scan {
 public:
  Scan(NameList& publics, int& public_count, NameList& externals, int& external_count, int& error)
      : publics_(publics),
        public_count_(public_count),
        externals_(externals),
        external_count_(external_count),
        error_(error),
        public_cap_(list_capacity(publics)),
        external_cap_(list_capacity(externals)) {}

  // False when a list overflowed (the error code is set).
  bool extdef(RecordFields c) {
    while (!c.done()) {
      std::string_view raw = c.name();
      c.index();  // type index
      if (raw.empty() || is_private(raw)) continue;
      std::string name = ascii_lower(std::string(raw));
      // The set mirrors entries 1..count, so the duplicate test stays cheap
      // when a caller gives a list the size of the whole database.
      if (seen_.contains(name)) continue;
      if (++external_count_ > external_cap_) {
        error_ = objerr::kTooManyExternals;
        return false;
      }
      seen_.insert(name);
      externals_[static_cast<std::size_t>(external_count_)] = std::move(name);
    }
    return true;
  }

  bool pubdef(RecordFields c) {
    int group = c.index();
    int segment = c.index();
    if (group == 0 && segment == 0) c.skip(omf::kBaseFrameSize);
    while (!c.done()) {
      std::string_view raw = c.name();
      c.skip(omf::kPublicOffsetSize);
      c.index();  // type index
      if (is_private(raw)) continue;
      if (++public_count_ > public_cap_) {
        error_ = objerr::kTooManyPublics;
        return false;
      }
      publics_[static_cast<std::size_t>(public_count_)] = ascii_lower(std::string(raw));
    }
    return true;
  }

  // Drops the EXTERNAL names that the module defines itself; the rest keep
  // their order.
  void drop_defined() {
    std::unordered_set<std::string_view> defined;
    for (int i = 1; i <= public_count_; ++i) defined.insert(publics_[static_cast<std::size_t>(i)]);
    int kept = 0;
    for (int i = 1; i <= external_count_; ++i) {
      auto& name = externals_[static_cast<std::size_t>(i)];
      if (defined.contains(name)) continue;
      ++kept;
      if (kept != i) externals_[static_cast<std::size_t>(kept)] = std::move(name);
    }
    for (int i = kept + 1; i <= external_count_; ++i) externals_[static_cast<std::size_t>(i)].clear();
    external_count_ = kept;
  }

 private:
  NameList& publics_;
  int& public_count_;
  NameList& externals_;
  int& external_count_;
  int& error_;
  const int public_cap_;
  const int external_cap_;
  std::unordered_set<std::string> seen_;
};

// The bytes of a file already in memory.
class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size(); }
  // The bytes from the offset on: at least `need` of them unless the file
  // ends first.
  std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t) const {
    return bytes_.subspan(static_cast<std::size_t>(offset));
  }
  // Where bytes other than zeros may be again, at or after the offset.
  std::uint64_t data_from(std::uint64_t offset) const { return offset; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// An object file read in windows as the walk reaches them: a record header
// or a content is read where the window does not hold it, and nothing is
// kept of the file beyond one window, whatever its size.
class FileSource {
 public:
  explicit FileSource(int number)
      : number_(number),
        size_(static_cast<std::uint64_t>(std::max(binary_length(number), 0LL))),
        capacity_(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kWindow))),
        window_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}
  std::uint64_t size() const { return size_; }
  std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t need) {
    if (offset < start_ || offset + need > start_ + length_) {
      // A content is at most 65535 bytes, so the window always holds one
      // (a smaller file is a window of its own).
      start_ = offset;
      length_ = read_binary(number_, static_cast<long long>(offset), window_.get(), capacity_);
    }
    return std::span<const std::uint8_t>(window_.get(), length_).subspan(static_cast<std::size_t>(offset - start_));
  }
  // A hole of a sparse file is zeros without reading it.
  std::uint64_t data_from(std::uint64_t offset) const {
    return static_cast<std::uint64_t>(next_data(number_, static_cast<long long>(offset)));
  }

 private:
  static constexpr std::size_t kWindow = 131072;
  int number_;
  std::uint64_t size_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> window_;  // read before it is looked at
  std::uint64_t start_ = 0;
  std::size_t length_ = 0;
};

// How many bytes from the start of the span are zero.
std::size_t zero_run(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kZeros[4096] = {};
  std::size_t i = 0;
  while (i + sizeof kZeros <= bytes.size() && std::memcmp(bytes.data() + i, kZeros, sizeof kZeros) == 0) {
    i += sizeof kZeros;
  }
  while (i < bytes.size() && bytes[i] == 0) ++i;
  return i;
}

// An object module begins with its header record, whole within the file.
template <class Source>
bool begins_as_module(Source& source) {
  const std::uint64_t size = source.size();
  if (size < omf::kMinRecordSpan) return false;
  std::span<const std::uint8_t> header = source.view(0, omf::kHeaderSize);
  if (header.size() < omf::kHeaderSize) return false;
  const std::uint8_t type = header[omf::kTypeOffset];
  const std::uint64_t end = omf::kHeaderSize + get_le16(header.data() + omf::kLengthOffset);
  return (type == omf::kTHEADR || type == omf::kLHEADR) && end <= size;
}

// The record walk: one header read per record, and the content only of the
// EXTDEF and PUBDEF records.
template <class Source>
void walk_records(Source& source, Scan& scan) {
  const std::uint64_t size = source.size();
  std::uint64_t p = 0;
  while (size - p >= omf::kMinRecordSpan) {
    std::span<const std::uint8_t> header = source.view(p, omf::kHeaderSize);
    if (header.size() < omf::kHeaderSize) break;  // the file could not be read
    const std::uint8_t type = header[omf::kTypeOffset];
    const std::size_t length = get_le16(header.data() + omf::kLengthOffset);
    if (type == 0 && length == 0) {
      // A run of zero bytes (a hole in a sparse file) is a run of empty
      // records of type 0, 3 bytes each: stepped over as a whole.
      std::uint64_t end = p + zero_run(header);
      if (end == p + header.size()) end = std::max(end, source.data_from(end));
      p += (end - p) / omf::kHeaderSize * omf::kHeaderSize;
      continue;
    }
    if ((type == omf::kEXTDEF || type == omf::kPUBDEF) && length > omf::kChecksumSize) {
      // A record cut short by the end of the file keeps the bytes present.
      const std::uint64_t begin = p + omf::kContentOffset;
      const std::uint64_t end = std::min<std::uint64_t>(begin + length - omf::kChecksumSize, size);
      const auto count = static_cast<std::size_t>(end - begin);
      const std::span<const std::uint8_t> bytes = source.view(begin, count);
      RecordFields content(bytes.first(std::min(count, bytes.size())));
      bool fits = type == omf::kEXTDEF ? scan.extdef(content) : scan.pubdef(content);
      if (!fits) return;
    }
    const std::uint64_t next = p + omf::kHeaderSize + length;
    if (next > size) break;  // a truncated last record ends the walk
    p = next;
  }
  scan.drop_defined();
}

}  // namespace

void scan_object_bytes(std::span<const std::uint8_t> bytes, NameList& publics, int& public_count,
                       NameList& externals, int& external_count, int& error) {
  public_count = 0;
  external_count = 0;
  error = objerr::kOk;
  Scan scan(publics, public_count, externals, external_count, error);
  MemorySource source(bytes);
  walk_records(source, scan);
}

void PROCOBJ(const std::string& path, NameList& publics, int& public_count, NameList& externals,
             int& external_count, int& error) {
  ObjectFileKind kind = ObjectFileKind::kObjectModule;
  PROCOBJ(path, publics, public_count, externals, external_count, error, kind);
}

void PROCOBJ(const std::string& path, NameList& publics, int& public_count, NameList& externals,
             int& external_count, int& error, ObjectFileKind& kind) {
  public_count = 0;
  external_count = 0;
  error = objerr::kOk;
  kind = ObjectFileKind::kUnreadable;
  const int number = FREEFILE();
  // A file that cannot be opened has no names.
  if (number == 0 || open_binary(number, path) != doserr::kOk) return;
  FileGuard guard(number);
  FileSource source(number);
  // A file that is no object module is walked all the same: what it gives
  // is what it always gave.
  kind = begins_as_module(source) ? ObjectFileKind::kObjectModule : ObjectFileKind::kNotObject;
  Scan scan(publics, public_count, externals, external_count, error);
  walk_records(source, scan);
}

ObjectFileKind object_file_kind(const std::string& path) {
  const int number = FREEFILE();
  if (number == 0 || open_binary(number, path) != doserr::kOk) return ObjectFileKind::kUnreadable;
  FileGuard guard(number);
  FileSource source(number);
  return begins_as_module(source) ? ObjectFileKind::kObjectModule : ObjectFileKind::kNotObject;
}

}  // namespace tx
