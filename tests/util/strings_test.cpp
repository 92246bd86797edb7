// The string helpers: trimming, extensions, the 16-bit comparisons, the
// BASIC number text, the rounding of halves and the lines of an alert about
// many names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/util.h"

namespace tx {
namespace {

TEST(RoundEven, HalvesGoToEven) {
  struct Case {
    double v;
    int r;
  } cases[] = {{7.5, 8}, {8.5, 8}, {0.5, 0}, {1.5, 2}, {2.4, 2}, {2.6, 3}, {13.5, 14}, {-0.5, 0}};
  for (const auto& c : cases) EXPECT_EQ(ROUNDEVEN(c.v), c.r) << c.v;
}

TEST(StringHelpers, Trim) {
  struct Case {
    std::string in, out;
  } cases[] = {{" ", ""}, {std::string("\0 \0 ", 4), ""}, {" A B ", "A B"}, {"\tX\r\n", "X"},
               {"\xB1x\xB1", "\xB1x\xB1"}, {"", ""}};
  for (auto c : cases) {
    std::string t = c.in;
    TRIMSTRG(t);
    EXPECT_EQ(t, c.out);
    std::string f = c.in;
    EXPECT_EQ(TRIMFIXD(f), c.out);
    EXPECT_EQ(f, c.out);
  }
}

TEST(StringHelpers, AddExtensionAndMaxMin) {
  struct Case {
    std::string name, ext, out;
  } cases[] = {{"BC", ".EXE", "BC.EXE"}, {"BC.COM", ".EXE", "BC.COM"}, {"..\\TOOLS\\BC", ".EXE", "..\\TOOLS\\BC"},
               {"  MYLIB ", ".LIB", "MYLIB.LIB"}, {"", ".QLB", ".QLB"}};
  for (auto c : cases) {
    std::string n = c.name;
    EXPECT_EQ(TMADDEXT(n, c.ext), c.out);
  }
  EXPECT_EQ(MAXOF(-1, 0), 0);
  EXPECT_EQ(MINOF(3, 3), 3);
  EXPECT_EQ(MINOF(-5, 2), -5);
  EXPECT_EQ(basic_str(5), " 5");
  EXPECT_EQ(basic_str(-5), "-5");
}

// One alert for many names with one fault: the first by name, the others
// by their number, in the singular for one.
TEST(FirstOfMany, NamesTheFirstAndCountTheOthers) {
  using Lines = std::vector<std::string>;
  const Lines fault = {"is too long:", "it is cut"};
  struct Case {
    Lines names;
    Lines lines;
  } cases[] = {
      {{}, {}},
      {{"A"}, {"A", "is too long:", "it is cut", "", "Press any key to continue"}},
      {{"A", "B"}, {"A", "is too long:", "it is cut", "(and 1 more file like it)", "", "Press any key to continue"}},
      {{"A", "B", "C"},
       {"A", "is too long:", "it is cut", "(and 2 more files like it)", "", "Press any key to continue"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_of_many_message(c.names, fault, "file", "files"), c.lines) << c.names.size();
  }
  EXPECT_EQ(crowded_directories_message({"\\A", "\\B"})[2], "(and 1 more directory like it)");
}

}  // namespace
}  // namespace tx
