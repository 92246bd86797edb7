// The pick lists' movement arithmetic, the initial-letter search and the
// tagging step, as plain functions.
#include <gtest/gtest.h>

#include "ui/ui.h"

namespace tx {
namespace {

struct MoveCase {
  const char* name;
  void (*move)(int&, int&, int, int);
  int current, first, count, rows;
  int want_current, want_first;
};

void up_move(int& c, int& f, int n, int r) { (void)pick_up(c, f, n, r); }

TEST(PickMoves, Table) {
  const MoveCase cases[] = {
      // PgDn stops with the highlight on the last row before the end shows.
      {"PgDn mid", pick_pgdn, 15, 10, 30, 11, 26, 16},
      {"PgDn near end", pick_pgdn, 25, 20, 30, 11, 30, 20},
      {"PgDn from last on first row", pick_pgdn, 30, 30, 30, 11, 30, 20},
      {"PgDn short list", pick_pgdn, 1, 1, 5, 11, 5, 1},
      {"PgDn long list", pick_pgdn, 3, 1, 100, 11, 14, 12},
      {"PgDn partly past the end", pick_pgdn, 1, 1, 15, 11, 12, 2},
      {"PgUp mid", pick_pgup, 26, 16, 30, 11, 15, 5},
      {"PgUp keeps current when first clips", pick_pgup, 15, 10, 30, 11, 4, 1},
      {"PgUp to the top", pick_pgup, 5, 3, 30, 11, 1, 1},
      {"PgUp on item 1", pick_pgup, 1, 1, 30, 11, 1, 1},
      {"End short list", pick_end, 1, 1, 5, 11, 5, 1},
      {"End long list", pick_end, 3, 1, 30, 11, 30, 20},
      {"Home", pick_home, 30, 20, 30, 11, 1, 1},
      {"Up inside the window", up_move, 5, 3, 30, 11, 4, 3},
      {"Up scrolls", up_move, 5, 5, 30, 11, 4, 4},
      {"Up at item 1", up_move, 1, 1, 30, 11, 1, 1},
      {"Down inside the window", pick_down, 5, 1, 30, 11, 6, 1},
      {"Down scrolls", pick_down, 11, 1, 30, 11, 12, 2},
      {"Down at the last item", pick_down, 5, 1, 5, 11, 5, 1},
      {"Down at the last item, last row", pick_down, 30, 20, 30, 11, 30, 20},
      // An empty list never moves.
      {"End empty", pick_end, 1, 1, 0, 11, 1, 1},
      {"PgDn empty", pick_pgdn, 1, 1, 0, 11, 1, 1},
      {"PgUp empty", pick_pgup, 1, 1, 0, 11, 1, 1},
      {"Down empty", pick_down, 1, 1, 0, 11, 1, 1},
      // A window without rows has no page to turn: the highlight stays in the list.
      {"PgUp no rows", pick_pgup, 2, 2, 5, -3, 2, 2},
      {"PgDn no rows", pick_pgdn, 2, 2, 5, -3, 2, 2},
  };
  for (const auto& c : cases) {
    int current = c.current, first = c.first;
    c.move(current, first, c.count, c.rows);
    EXPECT_EQ(current, c.want_current) << c.name;
    EXPECT_EQ(first, c.want_first) << c.name;
  }
}

TEST(PickMoves, StartLowersTheChoice) {
  struct Case {
    int choice, count, want_choice, want_current, want_first;
  } cases[] = {{40, 30, 30, 30, 30}, {7, 30, 7, 7, 7}, {1, 30, 1, 1, 1},
               {0, 30, 0, 1, 1},     {-3, 30, -3, 1, 1}, {3, 0, 0, 1, 1}};
  for (const auto& c : cases) {
    int choice = c.choice, current = -9, first = -9;
    pick_start(choice, c.count, current, first);
    EXPECT_EQ(choice, c.want_choice) << c.choice << " of " << c.count;
    EXPECT_EQ(current, c.want_current) << c.choice;
    EXPECT_EQ(first, c.want_first) << c.choice;
  }
}

TEST(PickMoves, DispatchAndDirection) {
  struct Case {
    int scan, current;
    bool up_before;
    bool handled;
    int want_current;
    bool want_up;
  } cases[] = {
      {72, 3, false, true, 2, true},    // Up
      {72, 1, true, true, 1, false},    // Up stopped at item 1
      {80, 3, true, true, 4, false},    // Down
      {80, 10, true, true, 10, false},  // Down at the last item still says down
      {71, 3, true, true, 1, true},     // Home keeps the direction
      {79, 3, true, true, 10, true},    // End keeps it too
      {81, 3, true, true, 10, true},
      {73, 3, false, true, 1, false},
      {59, 3, true, false, 3, true},    // F1 is not a movement key
      {83, 3, false, false, 3, false},
  };
  for (const auto& c : cases) {
    int current = c.current, first = 1;
    bool up = c.up_before;
    EXPECT_EQ(pick_move(c.scan, current, first, 10, 11, up), c.handled) << c.scan;
    EXPECT_EQ(current, c.want_current) << c.scan;
    EXPECT_EQ(up, c.want_up) << c.scan;
  }
}

TEST(PickSearch, InitialLetters) {
  const TextList items = {"", "apple", "Banana", "cherry", "avocado", "berry", "", "\xE4gg", "1st"};
  const int count = 7;
  struct Case {
    int current;
    char letter;
    int want;
  } cases[] = {
      {1, 'a', 4},     // the next one after the current
      {4, 'A', 1},     // wraps to the start, case ignored
      {2, 'b', 5},
      {5, 'B', 2},
      {3, 'c', 0},     // only the current item starts with it
      {1, 'z', 0},     // no item starts with it
      {1, '1', 0},     // item 8 lies beyond count
      {1, '\xC4', 0},  // only ASCII letters fold
      {1, '\xE4', 7},
      {1, ' ', 0},     // the empty item has no first character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_find(items, count, c.current, c.letter), c.want)
        << "current " << c.current << " letter " << c.letter;
  }
}

TEST(PickSearch, FoundItemBecomesCurrentAndFirst) {
  TextList items = make_list(30);
  for (int i = 1; i <= 30; ++i) items[static_cast<std::size_t>(i)] = "item";
  items[29] = "zebra";
  int current = 3, first = 1;
  EXPECT_TRUE(pick_letter(items, 'Z', current, first, 30));
  EXPECT_EQ(current, 29);
  EXPECT_EQ(first, 29);  // on the first row even near the end
  EXPECT_FALSE(pick_letter(items, 'q', current, first, 30));
  EXPECT_EQ(current, 29);
  EXPECT_EQ(first, 29);
  // A count beyond the array never reads past it.
  EXPECT_EQ(pick_find(items, 500, 1, 'z'), 29);
}

TEST(PickToggle, TagsThenMovesInTheLastDirection) {
  struct Case {
    const char* name;
    int current, first;
    bool up;
    int want_current, want_first;
    bool want_up;
  } cases[] = {
      {"down", 2, 1, false, 3, 1, false},
      {"last item stays", 5, 1, false, 5, 1, false},
      {"after Up", 3, 3, true, 2, 2, true},
      {"up stopped at item 1", 1, 1, true, 1, 1, false},
  };
  for (const auto& c : cases) {
    std::vector<int> tags(6, 0);
    int current = c.current, first = c.first;
    bool up = c.up;
    pick_toggle(tags, current, first, 5, 3, up);
    EXPECT_EQ(tags[static_cast<std::size_t>(c.current)], 1) << c.name;
    EXPECT_EQ(current, c.want_current) << c.name;
    EXPECT_EQ(first, c.want_first) << c.name;
    EXPECT_EQ(up, c.want_up) << c.name;
  }
}

TEST(PickToggle, UntagsAndStaysInsideTheArray) {
  std::vector<int> tags = {0, 1, 0, 7};
  int current = 1, first = 1;
  bool up = false;
  pick_toggle(tags, current, first, 5, 3, up);
  EXPECT_EQ(tags[1], 0);
  current = 3;
  pick_toggle(tags, current, first, 5, 3, up);
  EXPECT_EQ(tags[3], -6);  // 1 minus the tag: still untagged
  EXPECT_FALSE(pick_tagged(tags, 3));
  current = 4;  // beyond the tags array: nothing to change
  pick_toggle(tags, current, first, 5, 3, up);
  EXPECT_EQ(tags.size(), 4u);
  EXPECT_EQ(current, 5);
  EXPECT_FALSE(pick_tagged(tags, 4));
  std::vector<int> none(1, 0);
  current = 1;
  pick_toggle(none, current, first, 0, 3, up);  // empty list
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(current, 1);
}

}  // namespace
}  // namespace tx
