// The database for reading: the index and the module file opened together,
// as the screens take them (trusted) or as the command line takes them
// (checked first), and read by name and by module.
//
// A reader only reads. Opening a random file creates it, so every file is
// opened only when it is there; what is not there reads as empty. The index
// is read through the index modules alone: its header's layout is theirs.
// Every open first settles a switch that a build left unfinished, so that
// the files opened are all of one database.
#include <algorithm>
#include <string>
#include <vector>

#include "util/util.h"
#include "xrefdb/xrefdb.h"

namespace tx {

DatabaseReader::DatabaseReader() : table_(&own_) {}

DatabaseReader::DatabaseReader(IndexTable& table) : table_(&table) {}

DatabaseReader::~DatabaseReader() { close(); }

void DatabaseReader::close() {
  // Nothing was changed: the header is left as it is.
  if (index_ != 0 && !borrowed_) close_index_reader(index_, *table_);
  if (odb_ != 0) close_file(odb_);
  index_ = 0;
  borrowed_ = false;
  odb_ = 0;
  modules_ = 0;
  publics_ = 0;
}

void DatabaseReader::open(int module_count) {
  close();
  settle_database();
  take_index();
  take_modules(module_count);
}

void DatabaseReader::open_index() {
  close();
  settle_database();
  take_index();
}

void DatabaseReader::open_modules(int module_count) {
  close();
  settle_database();
  take_modules(module_count);
}

void DatabaseReader::take_index() {
  index_ = open_index_handle(*table_, kIndexBase);
  borrowed_ = index_ != 0;
  if (!borrowed_ && FILEEXST(kIndexNodeFile)) {
    index_ = FREEFILE();
    KEYFOPEN(index_, kIndexBase, *table_);
  }
  if (has_index()) publics_ = (*table_)[static_cast<std::size_t>(index_)].key_count;
}

void DatabaseReader::take_modules(int module_count) {
  modules_ = std::max(module_count, 0);
  if (!FILEEXST(kModuleFile)) return;
  odb_ = FREEFILE();
  if (odb_ != 0 && open_module_file(odb_, modules_) != doserr::kOk) {
    close_file(odb_);
    odb_ = 0;
  }
}

namespace {

// A few tries against builds that switch the files meanwhile.
constexpr int kOpenTries = 4;

std::vector<FileIdentity> database_identities() {
  std::vector<FileIdentity> ids;
  for (const char* name : kDatabaseFiles) ids.push_back(file_identity(name));
  return ids;
}

}  // namespace

// The four files are opened one after the other: a build that switches
// them meanwhile could hand over some old and some new ones. So they count
// only when no switch was under way before the opens and no file of the
// four changed from before the opens to after them; else they are opened
// again.
DatabaseCheck DatabaseReader::open_checked() {
  DatabaseCheck check;
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    close();
    settle_database();
    const std::vector<FileIdentity> before = database_identities();
    const bool quiet = !switch_pending(kCommitRecord);
    check = open_checked_once();
    if (quiet && database_identities() == before) break;
  }
  return check;  // under builds that never stop switching, what the last try found
}

DatabaseCheck DatabaseReader::open_checked_once() {
  const std::string header = std::string(kIndexBase) + kHeaderExt;
  DatabaseCheck check;
  auto fault = [&check](DatabaseFault what, const std::string& file) {
    check.fault = what;
    check.file = file;
    return check;
  };
  if (!FILEEXST(kIndexNodeFile)) return fault(DatabaseFault::kNoIndex, kIndexNodeFile);
  for (const std::string& name : {std::string(kPointerFile), header, std::string(kModuleFile)}) {
    if (!FILEEXST(name)) return fault(DatabaseFault::kFileMissing, name);
  }

  PointerRecord ptr;
  if (read_pointer_file(ptr) != doserr::kOk || !ptr.whole) return fault(DatabaseFault::kShortFile, kPointerFile);
  if (ptr.negative) return fault(DatabaseFault::kNegativeCount, kPointerFile);
  const int n = ptr.module_count;
  const int p = ptr.public_count;
  check.modules = n;

  const IndexFiles files = read_index_files(kIndexBase);
  if (!files.header_whole) return fault(DatabaseFault::kShortFile, header);
  if (files.key_length != kIndexKeyLength) {
    check.found = files.key_length;
    check.expected = kIndexKeyLength;
    return fault(DatabaseFault::kKeyLength, header);
  }
  if (files.key_count != p) {
    check.found = files.key_count;
    check.expected = p;
    return fault(DatabaseFault::kKeyCount, header);
  }
  // A build leaves one all-zero record after the last node.
  const long long node_length = files.key_length + keynode::kFixedLength;
  if (files.next_record < 1 || files.node_bytes != files.next_record * node_length) {
    return fault(DatabaseFault::kIndexEnd, kIndexNodeFile);
  }
  check.expected = static_cast<long long>(n) * module_record_length(n);
  check.found = database_file_bytes(kModuleFile);
  if (check.found != check.expected) return fault(DatabaseFault::kModuleFileSize, kModuleFile);
  check.found = check.expected = 0;

  index_ = FREEFILE();
  KEYFOPEN(index_, kIndexBase, *table_);
  if (!has_index()) {
    close();
    return fault(DatabaseFault::kIndexUnopened, kIndexNodeFile);
  }
  odb_ = FREEFILE();
  if (odb_ == 0 || open_module_file(odb_, n) != doserr::kOk) {
    close_file(odb_);
    odb_ = 0;
    close();
    return fault(DatabaseFault::kModuleFileUnopened, kModuleFile);
  }
  modules_ = n;
  publics_ = p;
  return check;
}

bool DatabaseReader::has_index() const {
  if (index_ < 1 || index_ >= static_cast<int>(table_->size())) return false;
  const IndexState& row = (*table_)[static_cast<std::size_t>(index_)];
  return row.open && row.usable && file_is_open(index_);
}

int DatabaseReader::find(const std::string& name) { return find_name(name).data; }

NameCursor DatabaseReader::find_name(const std::string& name) {
  NameCursor c;
  c.key = name;
  KEYFFIND(index_, *table_, c.key, c.data, c.position);
  return c;
}

bool DatabaseReader::first_name(NameCursor& cursor) {
  KEYFFIRS(index_, *table_, cursor.key, cursor.data, cursor.position);
  return cursor.data > 0;
}

bool DatabaseReader::last_name(NameCursor& cursor) {
  KEYFLAST(index_, *table_, cursor.key, cursor.data, cursor.position);
  return cursor.data > 0;
}

bool DatabaseReader::step_name(NameCursor& cursor, bool forward) {
  NameCursor next = cursor;
  if (forward) {
    KEYFNEXT(index_, *table_, next.key, next.data, next.position);
  } else {
    KEYFPREV(index_, *table_, next.key, next.data, next.position);
  }
  std::string name = cursor.key;
  TRIMSTRG(name);
  std::string key = next.key;
  TRIMSTRG(key);
  const bool same = key == name && next.data == cursor.data && next.position == cursor.position;
  if (same || next.position <= 0) return false;
  cursor = next;
  return true;
}

void DatabaseReader::module(int m, ModuleRecord& rec) const {
  // Under no file number, every record reads as zero bytes.
  read_module(odb_, modules_, m, rec);
}

ModuleRecord DatabaseReader::module(int m) const {
  ModuleRecord rec;
  module(m, rec);
  return rec;
}

std::string DatabaseReader::path(int m) const {
  std::string path = module(m).path;
  return TRIMFIXD(path);
}

std::vector<int> DatabaseReader::needs(int m) const {
  const ModuleRecord rec = module(m);
  std::vector<int> modules;
  for (int w = 1; w <= modules_; ++w) {
    if (rec.needs(w)) modules.push_back(w);
  }
  return modules;
}

}  // namespace tx
