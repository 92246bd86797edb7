// The helpers that draw nothing, below the toolkit: numbered text lists,
// trimming and other string helpers, the partition sorts, the directory
// scans and file stamps, the 16-bit little-endian fields of the program's
// files, and a JSON writer. They may use the platform and nothing else, so
// that a folder that does not draw needs no part of the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tx {

// A list of texts with entries numbered from 1 (entry 0 unused); its capacity
// is its last entry number.
using TextList = std::vector<std::string>;
inline int capacity(const TextList& list) { return list.empty() ? 0 : static_cast<int>(list.size()) - 1; }
inline TextList make_list(int capacity) { return TextList(static_cast<std::size_t>(capacity < 0 ? 0 : capacity) + 1); }

// The nearest integer, a half going to the even one (7.5 -> 8, 8.5 -> 8).
int ROUNDEVEN(double value);

// ---- String helpers ---------------------------------------------------------

// Removes blanks, zero bytes and control characters at both ends.
void TRIMSTRG(std::string& text);
// Trims a copied fixed-width field in place and gives the result back too.
std::string TRIMFIXD(std::string& text);
// The larger and the smaller of two 16-bit integers.
int MAXOF(int a, int b);
int MINOF(int a, int b);
// The trimmed name, with the extension added when it has no period.
std::string TMADDEXT(std::string& name, const std::string& extension);
// A number as the BASIC number conversion writes it: a leading blank for
// non-negative numbers ("5" -> " 5").
std::string basic_str(long value);
// The lines of an alert about several names that share one fault: the
// first name, the lines that tell the fault, "(and N more <one|many> like
// it)" when there are more, then the key line. None without a name.
std::vector<std::string> first_of_many_message(const std::vector<std::string>& names,
                                               const std::vector<std::string>& fault, const char* one,
                                               const char* many);

// ---- Sorting ----------------------------------------------------------------

// Sorts entries 1..count in byte order.
void QUICKSRT(TextList& list, int count);
// The partition sort behind QUICKSRT and QUICKSRP: key(text, position) is
// the part of a text that is compared (unsigned bytes, a prefix first).
using SortKey = std::string_view (*)(const std::string& text, int position);
void partition_sort(TextList& list, int count, SortKey key, int position);
// Sorts entries 1..count on the one character at a position (from 1).
void QUICKSRP(TextList& list, int count, int position);

// ---- Directory scanning and file stamps ---------------------------------------

// The directory entries matching name.extension and an attribute mask (16:
// directories), as the search's raw 13-character buffers; a negative count
// when the list is too small.
void GETMATCH(TextList& list, int& count, const std::string& name_part,
              const std::string& extension_part, int mask);
// The trimmed names of the plain files matching a pattern.
void GETFILES(TextList& list, int& count, const std::string& pattern);
// Every directory of the current drive as a path, breadth first from the
// root. A directory with more than 255 subdirectories adds none of them; when
// `crowded` is given, such directories are added to it.
void GETDIRS(TextList& list, int& count, std::vector<std::string>* crowded = nullptr);
// The lines of the alert that tells of the crowded directories of GETDIRS:
// the first by name, the others by their number (none when there is
// nothing to tell).
std::vector<std::string> crowded_directories_message(const std::vector<std::string>& crowded);
// The full path of every file matching a pattern anywhere on the current drive.
void GLOBALFF(TextList& list, int& count, const std::string& pattern);
// The current drive's letter.
std::string GETDRIVE();
// A file's last-write date (MM-DD-YY) and time (HH:MM:SS), or empty texts.
std::string FLDATGET(const std::string& name);
std::string FLTIMGET(const std::string& name);
// The two of them: the file's last-write date (month, day, year joined by
// "-") or time (hour, minute, second joined by ":"), two digits each; empty
// when the file cannot be opened or its stamp read. A failing close ends
// the program.
enum class StampPart { Date, Time };
std::string file_stamp_text(const std::string& name, StampPart part);

// ---- 16-bit little-endian fields ----------------------------------------------
// The integers of the database files, the object records and the screen
// images: the low byte first. The caller makes sure both bytes are there.

// The field as an unsigned number, 0..65535.
constexpr std::uint16_t get_le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The field as a two's complement number, -32768..32767.
constexpr int get_le16_signed(const std::uint8_t* p) {
  const int v = get_le16(p);
  return v >= 0x8000 ? v - 0x10000 : v;
}
// Writes the low 16 bits of value (a negative value as its two's complement).
constexpr void put_le16(std::uint8_t* p, int value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// ---- JSON (json.cpp) ------------------------------------------------------------

// The JSON form of a byte string, with its quotes: quote and backslash
// escaped, backspace, form feed, line feed, carriage return and tab as \b,
// \f, \n, \r and \t, every other byte below 0x20 and every byte from 0x7F up
// as \u00xx (the byte as a code point). The text is plain ASCII and always
// valid JSON, whatever the bytes hold.
std::string json_quoted(std::string_view bytes);

// A JSON text written as it goes, in the one style of the documented shapes:
// {"key": "value", "list": ["a", "b"]}. Strings are byte strings, written by
// json_quoted. Without an output the writer keeps the whole text (text());
// with one it hands the text on in pieces of about kJsonPiece bytes as it
// grows, so that a text of any length costs no more memory than a piece,
// and flush() hands on the rest.
inline constexpr std::size_t kJsonPiece = 65536;
class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::function<void(std::string_view)> output) : output_(std::move(output)) {}
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view bytes);
  JsonWriter& strings(const std::vector<std::string>& list);
  JsonWriter& number(long long value);
  JsonWriter& null();
  // What is not handed on yet: the whole text without an output.
  const std::string& text() const { return text_; }
  // Hands what is held to the output (nothing without one).
  void flush();

 private:
  void separate();
  void hand_on();  // a piece when the text held is that long
  std::function<void(std::string_view)> output_;
  std::string text_;
  std::vector<bool> first_;  // per open object or array: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace tx
