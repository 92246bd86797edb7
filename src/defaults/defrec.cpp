// The defaults record's fields and its file TALMOREX.DEF (one 675-byte
// record, nothing else).
#include <algorithm>

#include "defaults/defaults.h"
#include "util/util.h"

namespace tx {

std::string DefaultsRecord::get(DefaultsField field) const {
  auto first = bytes.begin() + field.offset;
  return std::string(first, first + field.width);
}

void DefaultsRecord::set(DefaultsField field, std::string_view text) {
  auto first = bytes.begin() + field.offset;
  std::fill_n(first, field.width, static_cast<std::uint8_t>(' '));
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(field.width));
  std::copy_n(text.begin(), n, first);
}

std::string DefaultsRecord::trimmed(DefaultsField field) const {
  std::string text = get(field);
  return TRIMFIXD(text);
}

int read_defaults_file(DefaultsRecord& record) {
  record.clear();
  // Opening a random file creates it; a missing file is no defaults yet.
  if (!FILEEXST(kDefaultsFileName)) return doserr::kFileNotFound;
  const int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  const int err = open_random(number, kDefaultsFileName, kDefaultsRecordLength, 1);
  if (err != doserr::kOk) return err;
  FileGuard guard(number);
  std::vector<std::uint8_t> buffer;
  get_record(number, 1, buffer);
  std::copy_n(buffer.begin(), std::min(buffer.size(), record.bytes.size()), record.bytes.begin());
  return doserr::kOk;
}

int write_defaults_file(const DefaultsRecord& record) {
  const int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  // Written beside the old file, which stays whole until the new one is.
  Replacement replacement;
  int err = replacement.add(kDefaultsFileName);
  if (err == doserr::kOk) err = open_random(number, kDefaultsFileName, kDefaultsRecordLength, 1);
  if (err != doserr::kOk) return err;
  err = put_record(number, 1, std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
  const int closed = close_output(number);
  if (err == doserr::kOk) err = closed;
  if (err == doserr::kOk) err = replacement.commit();
  return err;
}

}  // namespace tx
