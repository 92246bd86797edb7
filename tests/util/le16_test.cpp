// The 16-bit little-endian fields: the low byte first, the sign bit of the
// high byte, and a write of any value as its low 16 bits.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "util/util.h"

namespace tx {
namespace {

TEST(Le16, ReadWriteTable) {
  struct Case {
    std::array<std::uint8_t, 2> bytes;
    std::uint16_t as_unsigned;
    int as_signed;
  } cases[] = {
      {{0x00, 0x00}, 0, 0},           {{0x34, 0x12}, 0x1234, 0x1234}, {{0xFF, 0x7F}, 32767, 32767},
      {{0x00, 0x80}, 32768, -32768}, {{0xFF, 0xFF}, 65535, -1},      {{0x01, 0x00}, 1, 1},
      {{0x00, 0x01}, 256, 256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_le16(c.bytes.data()), c.as_unsigned) << c.as_unsigned;
    EXPECT_EQ(get_le16_signed(c.bytes.data()), c.as_signed) << c.as_unsigned;
    for (const int value : {c.as_signed, static_cast<int>(c.as_unsigned)}) {
      std::array<std::uint8_t, 4> out = {0xAA, 0xAA, 0xAA, 0xAA};
      put_le16(out.data() + 1, value);
      EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0xAA, c.bytes[0], c.bytes[1], 0xAA})) << value;
    }
  }
  // Only the low 16 bits are written.
  std::array<std::uint8_t, 2> out{};
  put_le16(out.data(), 0x12345);
  EXPECT_EQ(get_le16(out.data()), 0x2345);
}

}  // namespace
}  // namespace tx
