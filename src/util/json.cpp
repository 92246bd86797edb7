// JSON text for scripts: byte strings as plain ASCII, and a writer of
// objects and arrays in one style that keeps the text or hands it on as it
// goes.
#include <cstdio>

#include "util/util.h"

namespace tx {

std::string json_quoted(std::string_view bytes) {
  // Names in object files are bytes of no particular encoding: every byte
  // outside printable ASCII is escaped, so the text is valid JSON whatever a
  // name holds.
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) text_ += ", ";
  first_.back() = false;
}

void JsonWriter::hand_on() {
  if (output_ && text_.size() >= kJsonPiece) flush();
}

void JsonWriter::flush() {
  if (!output_ || text_.empty()) return;
  output_(text_);
  text_.clear();
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  text_ += '}';
  first_.pop_back();
  hand_on();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  text_ += ']';
  first_.pop_back();
  hand_on();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  text_ += json_quoted(name);
  text_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view bytes) {
  separate();
  text_ += json_quoted(bytes);
  hand_on();
  return *this;
}

JsonWriter& JsonWriter::number(long long value) {
  separate();
  text_ += std::to_string(value);
  hand_on();
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  text_ += "null";
  hand_on();
  return *this;
}

JsonWriter& JsonWriter::strings(const std::vector<std::string>& list) {
  begin_array();
  for (const std::string& s : list) string(s);
  return end_array();
}

}  // namespace tx
