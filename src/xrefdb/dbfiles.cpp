// The object-module file TALMOREX.ODB (path, flag and needed-modules vector
// of each module) and the pointer file TALMOREX.PTR (the two counts).
#include <algorithm>

#include "xrefdb/keyfnode.h"

namespace tx {

std::uint8_t ModuleRecord::byte(int module) const {
  if (module < 1 || static_cast<std::size_t>(module) > needed.size()) return 0;
  return needed[static_cast<std::size_t>(module) - 1];
}

void ModuleRecord::set_path(std::string_view text) {
  path.assign(text.substr(0, odbrec::kPathLength));
  path.resize(odbrec::kPathLength, ' ');
}

bool is_database_file(const std::string& name) {
  for (const char* ext : {".ODB", ".IDX", ".HDR", ".PTR", ".DEF"}) {
    if (same_dos_entry(name, kIndexBase + std::string(ext))) return true;
  }
  return false;
}

int module_record_length(int module_count) { return std::max(module_count, 0) + odbrec::kFixedLength; }

int open_module_file(int number, int module_count) {
  return open_random(number, kModuleFile, module_record_length(module_count), kMaxModules);
}

ModuleRecord empty_module(int module_count) {
  ModuleRecord rec;
  rec.set_path("");
  rec.needed.assign(static_cast<std::size_t>(std::max(module_count, 0)), 0);
  return rec;
}

void read_module(int number, int module_count, int record, ModuleRecord& rec) {
  int n = std::max(module_count, 0);
  std::vector<std::uint8_t> buf;
  if (record >= 1 && record <= n) get_record(number, record, buf);
  // Whatever the file's own record length, the fields are those of N.
  buf.resize(static_cast<std::size_t>(module_record_length(n)), 0);
  rec.path.assign(buf.begin() + odbrec::kPathOffset, buf.begin() + odbrec::kPathOffset + odbrec::kPathLength);
  rec.flag = buf[odbrec::kFlagOffset];
  rec.needed.assign(buf.begin() + odbrec::kVectorOffset, buf.end());
}

namespace {

// The record bytes: path 64, flag 1, vector N (cut or zero-filled).
void encode_module(int n, const ModuleRecord& rec, std::uint8_t* out) {
  std::string path = rec.path.substr(0, odbrec::kPathLength);
  path.resize(odbrec::kPathLength, ' ');
  std::copy(path.begin(), path.end(), out + odbrec::kPathOffset);
  out[odbrec::kFlagOffset] = rec.flag;
  std::copy_n(rec.needed.begin(), std::min(rec.needed.size(), static_cast<std::size_t>(n)),
              out + odbrec::kVectorOffset);
}

}  // namespace

int write_module(int number, int module_count, int record, const ModuleRecord& rec) {
  return write_modules(number, module_count, record, {rec});
}

int write_modules(int number, int module_count, int first, const std::vector<ModuleRecord>& recs) {
  int n = std::max(module_count, 0);
  if (first < 1 || first + static_cast<long>(recs.size()) - 1 > n) return doserr::kAccessDenied;
  const auto length = static_cast<std::size_t>(module_record_length(n));
  std::vector<std::uint8_t> buf(recs.size() * length, 0);
  for (std::size_t i = 0; i < recs.size(); ++i) encode_module(n, recs[i], buf.data() + i * length);
  return put_records(number, first, buf);
}

int read_pointer_file(PointerRecord& ptr) {
  ptr = PointerRecord{};
  if (!FILEEXST(kPointerFile)) return doserr::kFileNotFound;
  int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  int err = open_random(number, kPointerFile, ptrrec::kRecordLength, 1);
  if (err != doserr::kOk) return err;
  FileGuard guard(number);
  std::vector<std::uint8_t> rec;
  get_record(number, 1, rec);
  ptr.whole = record_count(number) >= 1;
  const int n = get_le16_signed(&rec[ptrrec::kModuleCountOffset]);
  const int p = get_le16_signed(&rec[ptrrec::kPublicCountOffset]);
  ptr.negative = n < 0 || p < 0;
  ptr.module_count = std::max(n, 0);
  ptr.public_count = std::max(p, 0);
  return doserr::kOk;
}

int write_pointer_file(const PointerRecord& ptr) {
  int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  int err = open_random(number, kPointerFile, ptrrec::kRecordLength, 1);
  if (err != doserr::kOk) return err;
  FileGuard guard(number);
  std::vector<std::uint8_t> rec(ptrrec::kRecordLength, 0);
  put_le16(&rec[ptrrec::kModuleCountOffset], ptr.module_count);
  put_le16(&rec[ptrrec::kPublicCountOffset], ptr.public_count);
  return put_record(number, 1, rec);
}

long long database_file_bytes(const std::string& name) {
  const int number = FREEFILE();
  if (number == 0 || !FILEEXST(name) || open_binary(number, name) != doserr::kOk) return -1;
  FileGuard guard(number);
  return binary_length(number);
}

}  // namespace tx
