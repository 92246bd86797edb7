// The records of the Relocatable Object Module Format (OMF) of Intel and
// Microsoft that the scanner and the librarian read, as named constants only:
// the record types, the record frame and the fields of the records whose
// names are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx {

// Record layout. Every record: type (1 byte), length (2 bytes, little-endian,
// counting the content and the checksum byte), content, checksum.
namespace omf {

// Record types.
inline constexpr std::uint8_t kTHEADR = 0x80;
inline constexpr std::uint8_t kLHEADR = 0x82;  // the other record an object module may begin with
inline constexpr std::uint8_t kCOMENT = 0x88;
inline constexpr std::uint8_t kMODEND = 0x8A;
inline constexpr std::uint8_t kMODEND32 = 0x8B;
inline constexpr std::uint8_t kEXTDEF = 0x8C;
inline constexpr std::uint8_t kTYPDEF = 0x8E;
inline constexpr std::uint8_t kPUBDEF = 0x90;
inline constexpr std::uint8_t kPUBDEF32 = 0x91;
inline constexpr std::uint8_t kLINNUM = 0x94;
inline constexpr std::uint8_t kLNAMES = 0x96;
inline constexpr std::uint8_t kSEGDEF = 0x98;
inline constexpr std::uint8_t kGRPDEF = 0x9A;
inline constexpr std::uint8_t kFIXUPP = 0x9C;
inline constexpr std::uint8_t kLEDATA = 0xA0;
inline constexpr std::uint8_t kLIDATA = 0xA2;
inline constexpr std::uint8_t kCOMDEF = 0xB0;
inline constexpr std::uint8_t kLEXTDEF = 0xB4;
inline constexpr std::uint8_t kLPUBDEF = 0xB6;
inline constexpr std::uint8_t kLPUBDEF32 = 0xB7;
inline constexpr std::uint8_t kLIBHDR = 0xF0;
inline constexpr std::uint8_t kLIBEND = 0xF1;

// Offsets within a record, from its type byte.
inline constexpr std::size_t kTypeOffset = 0;
inline constexpr std::size_t kLengthOffset = 1;  // 2 bytes
inline constexpr std::size_t kContentOffset = 3;
inline constexpr std::size_t kHeaderSize = 3;     // type and length
inline constexpr std::size_t kChecksumSize = 1;
// The walk goes on while at least this many bytes remain at a record start.
inline constexpr std::size_t kMinRecordSpan = 4;

// An index field (group, segment, type) is one byte below this flag, two
// bytes when the first has it set.
inline constexpr std::uint8_t kIndexTwoByteFlag = 0x80;

// PUBDEF content: group index, segment index, then this base frame only
// when both indexes are 0; each entry: name length, name, offset, type index.
inline constexpr std::size_t kBaseFrameSize = 2;
inline constexpr std::size_t kPublicOffsetSize = 2;
inline constexpr std::size_t kPublicOffset32Size = 4;  // 0x91, 0xB7

// EXTDEF entry: name length, name, type index.
inline constexpr std::size_t kNameLengthSize = 1;

// A name containing this character is a translator's own name (B$PRNT).
inline constexpr char kPrivateMark = '$';

}  // namespace omf

}  // namespace tx
