// The partition sorts: the documented examples, and agreement with the
// plain steps (right part deferred, left part continued) on random lists.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "util/util.h"

namespace tx {
namespace {

// Compares the two sorts with a plain version of the same partition steps, first on small
// examples, then on random and on deeply split lists. The comparison is for identical lists and
// not only for sorted ones, because the order of entries with equal keys depends on each pivot and
// swap. list_of and entries convert between plain vectors and lists whose slot 0 is not used.
TextList list_of(const std::vector<std::string>& texts) {
  TextList list = make_list(static_cast<int>(texts.size()));
  std::copy(texts.begin(), texts.end(), list.begin() + 1);
  return list;
}

std::vector<std::string> entries(const TextList& list) { return {list.begin() + 1, list.end()}; }

// The steps exactly as written: an unbounded stack, the right part waits.
void reference_sort(TextList& list, int n, int position) {
  // Position 0 compares whole texts, any other only the character at that place, counted from 1. A
  // text too short for it has an empty key and sorts first. The views compare bytes as unsigned.
  auto key = [position](const std::string& x) -> std::string_view {
    if (position == 0) return x;
    if (static_cast<std::size_t>(position) > x.size()) return {};
    return std::string_view(x).substr(static_cast<std::size_t>(position) - 1, 1);
  };
  std::vector<std::pair<int, int>> stack{{1, n}};
  while (!stack.empty()) {
    auto [lo, hi] = stack.back();
    stack.pop_back();
    while (lo < hi) {
      // Halves go to the even number: 1 and 4 give 2, but 3 and 4 give 4. Another rounding would
      // pick other pivots and change the order of equal keys.
      int mid = ROUNDEVEN((lo + hi) / 2.0);
      // A copy, because the swaps below can move the pivot's entry to another slot.
      std::string pivot = list[mid];
      int i = lo, j = hi;
      while (i <= j) {
        while (key(list[i]) < key(pivot)) ++i;
        while (key(list[j]) > key(pivot)) --j;
        // Equal keys are swapped too, and both indexes move even when they meet, so each pass
        // makes progress. Three equal keys A, B, C come out as C, B, A.
        if (i <= j) std::swap(list[i++], list[j--]);
      }
      // With C, A, B the pivot A gives A, C, B; the range 2 to 3 is put aside, the left part is
      // finished, and the range then becomes B, C.
      if (i < hi) stack.push_back({i, hi});
      hi = j;
    }
  }
}

TEST(QuickSrt, Examples) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"C", "A", "B"}, {"A", "B", "C"}},
      {{"AB", "A"}, {"A", "AB"}},
      {{"b", "B", "\xE9", "a"}, {"B", "a", "b", "\xE9"}},  // unsigned bytes
      {{"x"}, {"x"}},
  };
  for (const auto& c : cases) {
    TextList list = list_of(c.in);
    QUICKSRT(list, static_cast<int>(c.in.size()));
    EXPECT_EQ(entries(list), c.out);
  }
}

TEST(QuickSrt, CountBoundsTheRange) {
  TextList list = list_of({"D", "C", "B", "A"});
  // Only the first two entries are sorted, and a count of zero or less changes nothing.
  QUICKSRT(list, 2);
  EXPECT_EQ(entries(list), (std::vector<std::string>{"C", "D", "B", "A"}));
  QUICKSRT(list, 0);
  QUICKSRT(list, -3);
  EXPECT_EQ(entries(list), (std::vector<std::string>{"C", "D", "B", "A"}));
  QUICKSRT(list, 99);  // no further than the list's last entry
  EXPECT_EQ(entries(list), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(QuickSrp, Examples) {
  // The third character is a backslash in all three, so the keys are equal and the first and last
  // entries trade places. The sort is not stable, and this order is part of what is checked.
  TextList same = list_of({"\\X\\A.OBJ", "\\X\\B.OBJ", "\\X\\C.OBJ"});
  QUICKSRP(same, 3, 3);
  EXPECT_EQ(entries(same), (std::vector<std::string>{"\\X\\C.OBJ", "\\X\\B.OBJ", "\\X\\A.OBJ"}));

  // AB has no third character, so its key is empty and comes before C.
  TextList shorter = list_of({"ABC", "AB"});
  QUICKSRP(shorter, 2, 3);
  EXPECT_EQ(entries(shorter), (std::vector<std::string>{"AB", "ABC"}));

  TextList by_second = list_of({"AZ", "BA", "CM"});
  QUICKSRP(by_second, 3, 2);
  EXPECT_EQ(entries(by_second), (std::vector<std::string>{"BA", "CM", "AZ"}));
}

// Random lists over small alphabets (many equal keys, where the order that
// comes out depends on the exact steps), and ordered and equal runs.
TEST(QuickSort, AgreesWithThePlainSteps) {
  // The fixed seed makes each run with the same library use the same lists, so the round in a
  // failure message can be found again.
  std::mt19937 rng(20240601);
  auto random_text = [&](int alphabet, int max_len) {
    std::string s(std::uniform_int_distribution<int>(0, max_len)(rng), ' ');
    for (auto& ch : s) ch = static_cast<char>(std::uniform_int_distribution<int>(0, alphabet - 1)(rng) + 'A');
    // Now and then a byte above 0x7F comes first, which would sort before the letters if
    // characters were compared as signed.
    if (alphabet > 3 && std::uniform_int_distribution<int>(0, 9)(rng) == 0 && !s.empty()) s[0] = '\xF0';
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    int n = std::uniform_int_distribution<int>(0, round < 300 ? 40 : 700)(rng);
    int alphabet = std::uniform_int_distribution<int>(1, 26)(rng);
    int max_len = std::uniform_int_distribution<int>(0, 5)(rng);
    std::vector<std::string> texts(static_cast<std::size_t>(n));
    for (auto& t : texts) t = random_text(alphabet, max_len);
    if (round % 7 == 0) std::sort(texts.begin(), texts.end());
    // Sorting through the reverse iterators leaves the list in descending order.
    if (round % 7 == 1) std::sort(texts.rbegin(), texts.rend());

    // The texts have at most five characters, so position 6 gives an empty key for every entry and
    // tests the case where all keys are equal.
    for (int position : {0, 1, 2, 3, 6}) {
      TextList mine = list_of(texts);
      TextList ref = list_of(texts);
      if (position == 0) {
        QUICKSRT(mine, n);
      } else {
        QUICKSRP(mine, n, position);
      }
      reference_sort(ref, n, position);
      ASSERT_EQ(mine, ref) << "round " << round << " position " << position << " n " << n;
    }
  }
}

// Inputs that push many ranges in the plain steps: the deferred-larger
// order still sorts them, and the result is the same.
TEST(QuickSort, DeepInputs) {
  std::vector<std::vector<std::string>> inputs;
  std::vector<std::string> organ, sawtooth, equal(3000, "SAME");
  for (int i = 0; i < 3000; ++i) {
    // The values rise to 1500 and fall again to 1. Five digits with leading zeros make the order
    // of the texts that of the numbers.
    int v = i < 1500 ? i : 3000 - i;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05d", v);
    organ.push_back(buf);
    std::snprintf(buf, sizeof buf, "%05d", i % 17);
    sawtooth.push_back(buf);
  }
  inputs = {organ, sawtooth, equal};
  for (const auto& texts : inputs) {
    TextList mine = list_of(texts);
    TextList ref = list_of(texts);
    QUICKSRT(mine, static_cast<int>(texts.size()));
    reference_sort(ref, static_cast<int>(texts.size()), 0);
    EXPECT_EQ(mine, ref);
    // This does not depend on reference_sort, so a mistake shared by both sorts would still show.
    EXPECT_TRUE(std::is_sorted(mine.begin() + 1, mine.end()));
  }
}

}  // namespace
}  // namespace tx
