// The database as the reading commands open it. The screens trust the four
// files; a script deserves to hear that they do not fit together (a build
// that stopped half way, a file copied from elsewhere) instead of a cross
// reference read from the wrong records.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "objscan/objscan.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr long kNodeLength = kIndexKeyLength + keynode::kFixedLength;
constexpr int kModuleNames = 60;  // the builder's lists of one module's names

// A 16-bit little-endian two's complement field of the files.
int int16_at(const std::vector<std::uint8_t>& bytes, int offset) {
  const int v = bytes[static_cast<std::size_t>(offset)] | (bytes[static_cast<std::size_t>(offset) + 1] << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

const std::string& header_file() {
  static const std::string name = std::string(kIndexBase) + kHeaderExt;
  return name;
}

// The first `count` bytes of a file of the current directory (fewer when it
// is shorter); false when it cannot be read. No more of it is read.
bool read_bytes(const std::string& name, std::size_t count, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const int number = FREEFILE();
  if (!FILEEXST(name) || number == 0 || open_binary(number, name) != doserr::kOk) return false;
  FileGuard guard(number);
  bytes.resize(count);
  bytes.resize(read_binary(number, 0, bytes.data(), count));
  return true;
}

long long file_size(const std::string& name) {
  const int number = FREEFILE();
  if (!FILEEXST(name) || number == 0 || open_binary(number, name) != doserr::kOk) return -1;
  FileGuard guard(number);
  return binary_length(number);
}

}  // namespace

Database::~Database() {
  // Nothing was changed: the node file is closed without rewriting the header.
  if (index_ != 0) close_file(index_);
  if (odb_ != 0) close_file(odb_);
}

int Database::damaged(std::string_view command, const std::string& detail) const {
  message(command, "the database in " + current_dos_directory() + " is damaged (" + detail +
                       "); build it again with: talmorex build");
  return kError;
}

int Database::no_such_module(std::string_view command, int m) const {
  return damaged(command, "the index names module " + std::to_string(m) + " of " + std::to_string(modules_));
}

bool Database::open(std::string_view command) {
  if (!FILEEXST(kIndexNodeFile)) {
    message(command, "there is no cross-reference database in " + current_dos_directory() +
                         "; build one with: talmorex build");
    return false;
  }
  for (const std::string& name : {std::string(kPointerFile), header_file(), std::string(kModuleFile)}) {
    if (!FILEEXST(name)) {
      damaged(command, name + " is missing");
      return false;
    }
  }

  std::vector<std::uint8_t> ptr;
  if (!read_bytes(kPointerFile, ptrrec::kRecordLength, ptr) ||
      ptr.size() < static_cast<std::size_t>(ptrrec::kRecordLength)) {
    damaged(command, std::string(kPointerFile) + " is too short");
    return false;
  }
  const int n = int16_at(ptr, ptrrec::kModuleCountOffset);
  const int p = int16_at(ptr, ptrrec::kPublicCountOffset);
  if (n < 0 || p < 0) {
    damaged(command, std::string(kPointerFile) + " holds a negative count");
    return false;
  }

  std::vector<std::uint8_t> header;
  if (!read_bytes(header_file(), keyhdr::kRecordLength, header) ||
      header.size() < static_cast<std::size_t>(keyhdr::kRecordLength)) {
    damaged(command, header_file() + " is too short");
    return false;
  }
  const int key_length = int16_at(header, keyhdr::kKeyLengthOffset);
  const int key_count = int16_at(header, keyhdr::kKeyCountOffset);
  const int next_record = int16_at(header, keyhdr::kNextRecordOffset);
  if (key_length != kIndexKeyLength) {
    damaged(command, "the index has keys of " + std::to_string(key_length) + " bytes");
    return false;
  }
  if (key_count != p) {
    damaged(command, "the index holds " + std::to_string(key_count) + " names, " + kPointerFile +
                         " counts " + std::to_string(p));
    return false;
  }
  // A build leaves one all-zero record after the last node.
  const long long nodes = file_size(kIndexNodeFile);
  if (next_record < 1 || nodes != next_record * kNodeLength) {
    damaged(command, std::string(kIndexNodeFile) + " does not end where its header says");
    return false;
  }
  const long long expected = static_cast<long long>(n) * module_record_length(n);
  if (const long long size = file_size(kModuleFile); size != expected) {
    damaged(command, std::string(kModuleFile) + " holds " + std::to_string(size) + " bytes, not the " +
                         std::to_string(expected) + " of " + std::to_string(n) + " modules");
    return false;
  }

  index_ = FREEFILE();
  KEYFOPEN(index_, kIndexBase, table_);
  if (index_ == 0 || !table_[static_cast<std::size_t>(index_)].usable) {
    damaged(command, "the index cannot be opened");
    return false;
  }
  odb_ = FREEFILE();
  if (odb_ == 0 || open_module_file(odb_, n) != doserr::kOk) {
    odb_ = 0;
    damaged(command, std::string(kModuleFile) + " cannot be opened");
    return false;
  }
  modules_ = n;
  publics_ = p;
  return true;
}

std::vector<std::string> module_externals(const std::string& path) {
  NameList publics(kModuleNames + 1);
  NameList externals(kModuleNames + 1);
  int public_count = 0;
  int external_count = 0;
  int error = objerr::kOk;
  PROCOBJ(path, publics, public_count, externals, external_count, error);
  if (error != objerr::kOk) return {};
  return std::vector<std::string>(externals.begin() + 1, externals.begin() + 1 + external_count);
}

bool object_externals(std::string_view command, const std::string& object, std::vector<std::string>& names,
                      int& count, std::string_view tail) {
  const int error = read_externals(object, names, count);
  if (error != objerr::kTooManyExternals && error != objerr::kTooManyPublics) return true;
  const bool externals = error == objerr::kTooManyExternals;
  message(command, std::string("The amount of ") + (externals ? "externals" : "publics") + " found in " + object +
                       " exceeded the maximum of " +
                       std::to_string(externals ? capacity(names) : kMaxLibraryPublics) + std::string(tail));
  return false;
}

int Database::find(const std::string& name) {
  std::string key = name;
  int data = 0;
  int position = 0;
  KEYFFIND(index_, table_, key, data, position);
  return data;
}

ModuleRecord Database::module(int record) const {
  ModuleRecord rec = empty_module(modules_);
  read_module(odb_, modules_, record, rec);
  return rec;
}

std::string Database::path(int record) const {
  std::string path = module(record).path;
  return TRIMFIXD(path);
}

}  // namespace tx::cli
