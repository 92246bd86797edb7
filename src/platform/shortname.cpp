// The short names that DOSBox gives the entries of a host directory, worked
// out as DOSBox works them out, so that a path names the same file here and
// in the DOS tools that run in DOSBox. The rule was found by running
// DOSBox's DIR and TYPE over directories of many kinds of names:
//
// - A name is taken in upper case (A to Z only) with its blanks removed. When
//   the part from its first period on is longer than a period and three
//   characters, the leading periods go.
// - The name needs a short name of its own when a blank went, the leading
//   periods went, the part before the first period is longer than 8, or an
//   entry read before it already has this name (a name in another case).
//   Otherwise it keeps itself (without a trailing period): "x.y." is X.Y,
//   "a.b.c" stays A.B.C, which DOS cannot open.
// - A short name is the first characters of the name, "~", a number, and the
//   last period with up to three characters after it: VERYLO~1.OBJ,
//   VERYL~10.OBJ, VERY~100.OBJ (the number takes room from the name).
// - The number is one more than that of a short name already given whose
//   first characters match, found by a binary search over the short names
//   given so far in byte order. Entries are taken in the order the host
//   lists them (readdir), not by name, so "numbers in creation order" only
//   holds where the file system lists so. The search compares a differing
//   number of characters, so near neighbours can change its path: after ten
//   VERYLONG... names a VERYLZ... name may become VERYL~11, and two entries
//   may even get the same short name (then one of them is reached, the one
//   a binary search for that name over every short name lands on).
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tx {
namespace {

// Without the trailing period, except for "." and "..".
std::string without_trailing_dot(std::string name) {
  if (name.empty() || name.back() != '.') return name;
  if (name == "." || name == "..") return name;
  name.pop_back();
  return name;
}

std::size_t span_before(std::string_view text, char stop) {
  const auto at = text.find(stop);
  return at == std::string_view::npos ? text.size() : at;
}

// How DOSBox compares a name with a short name already given: a short name
// with a number matches on its first characters, as many as the name has
// before its number (or before its period, less the number's room, when that
// is more). Negative, zero or positive, as strcmp.
int compare_with_short(std::string_view name, std::string_view short_name) {
  const auto tilde = short_name.find('~');
  if (tilde == std::string_view::npos) return name.compare(short_name);
  std::size_t count = tilde;
  const std::size_t number = span_before(short_name.substr(tilde), '.');
  const std::size_t before_period = std::min<std::size_t>(span_before(name, '.'), 8);
  if (before_period > count + number) count = before_period - number;
  return name.substr(0, count).compare(short_name.substr(0, count));
}

struct Given {
  std::string short_name;
  int number;
};

// The number for a new short name of this name: one more than the number of
// the last of the matching run that the binary search lands in.
int next_number(const std::vector<Given>& given, std::string_view name) {
  std::ptrdiff_t low = 0;
  std::ptrdiff_t high = static_cast<std::ptrdiff_t>(given.size()) - 1;
  while (low <= high) {
    std::ptrdiff_t mid = (low + high) / 2;
    const int order = compare_with_short(name, given[static_cast<std::size_t>(mid)].short_name);
    if (order > 0) {
      low = mid + 1;
    } else if (order < 0) {
      high = mid - 1;
    } else {
      int found = 0;
      do {
        found = given[static_cast<std::size_t>(mid)].number;
        ++mid;
      } while (static_cast<std::size_t>(mid) < given.size() &&
               compare_with_short(name, given[static_cast<std::size_t>(mid)].short_name) == 0);
      return found + 1;
    }
  }
  return 1;
}

}  // namespace

std::vector<DosboxName> dosbox_short_names(const std::vector<std::string>& host_names) {
  std::vector<DosboxName> out;
  out.reserve(host_names.size());
  std::multiset<std::string> all;  // every short name given so far
  std::vector<Given> given;         // the numbered ones, in byte order
  for (const std::string& host_name : host_names) {
    std::string name;
    bool own = false;  // needs a short name of its own
    for (char ch : host_name) {
      if (ch == ' ') {
        own = true;
        continue;
      }
      name += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    }
    std::size_t period = name.find('.');
    std::size_t length = name.size();
    if (period != std::string::npos) {
      if (name.size() - period > 4) {
        name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
        own = true;
      }
      period = name.find('.');
      length = period == std::string::npos ? name.size() : period;
    }
    own = own || length > 8 || all.contains(without_trailing_dot(name));

    std::string short_name;
    if (own) {
      const int number = next_number(given, name);
      const std::string digits = std::to_string(number);
      const std::size_t room = digits.size() + 1 < 8 ? 8 - digits.size() - 1 : 0;
      short_name = name.substr(0, std::min(length, room)) + "~" + digits;
      if (period != std::string::npos) short_name = (short_name + name.substr(name.rfind('.'), 4)).substr(0, 12);
      // Placed after the last one not greater, as DOSBox inserts it, before
      // it drops a trailing period.
      const auto at = std::upper_bound(given.begin(), given.end(), short_name,
                                       [](const std::string& s, const Given& g) { return s < g.short_name; });
      short_name = without_trailing_dot(short_name);
      given.insert(at, Given{short_name, number});
    } else {
      short_name = without_trailing_dot(name);
    }
    all.insert(short_name);
    out.push_back({short_name, false});
  }

  // Which entry a name reaches: DOSBox's binary search over every short name
  // in byte order (entries of one name in the order they were read).
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return out[a].name < out[b].name; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& wanted = out[order[i]].name;
    if (i > 0 && out[order[i - 1]].name == wanted) continue;
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(order.size()) - 1;
    while (low <= high) {
      const std::ptrdiff_t mid = (low + high) / 2;
      const int cmp = wanted.compare(out[order[static_cast<std::size_t>(mid)]].name);
      if (cmp > 0) {
        low = mid + 1;
      } else if (cmp < 0) {
        high = mid - 1;
      } else {
        out[order[static_cast<std::size_t>(mid)]].reached = true;
        break;
      }
    }
  }
  return out;
}

}  // namespace tx
