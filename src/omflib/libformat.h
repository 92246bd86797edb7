// The layout of a library in the Microsoft/Intel library format, as named
// constants only. The record types themselves are the object reader's
// (objscan.h); what is here is the library's own frame around them.
//
//   header record (0xF0), one page long
//   members, each an object module's records from THEADR to MODEND (its
//     LIBMOD comment, the module's name, right after THEADR), each
//     starting on a page boundary and zero-padded to the next
//   end record (0xF1), padded so that the dictionary starts on a block
//   dictionary: a prime number of 512-byte blocks holding every PUBLIC name
//     and every module's own name (NAME!), each with its member's page
#pragma once

#include <cstddef>
#include <cstdint>

namespace tx::libfmt {

// --- Header record -----------------------------------------------------------
// type, length (page size - 3), dictionary offset (4 bytes), dictionary size
// in blocks (2 bytes), flags, zero padding to the end of the page.
inline constexpr std::size_t kHeaderLengthOffset = 1;      // 2 bytes
inline constexpr std::size_t kHeaderDictionaryOffset = 3;  // 4 bytes
inline constexpr std::size_t kHeaderDictionaryBlocks = 7;  // 2 bytes
inline constexpr std::size_t kHeaderFlags = 9;             // 1 byte
inline constexpr std::size_t kHeaderFieldsEnd = 10;
// The record's length field counts everything after the type and length.
inline constexpr std::size_t kRecordFrame = 3;
// Flags: 0 = names are looked up without regard to case.
inline constexpr std::uint8_t kFlagsCaseInsensitive = 0x00;

// --- Pages -------------------------------------------------------------------
inline constexpr int kMinPageSize = 16;
inline constexpr int kMaxPageSize = 32768;
// A member's page number (its offset divided by the page size) is 16 bits.
inline constexpr std::uint32_t kMaxPageNumber = 0xFFFF;
// What 65,535 pages of the largest size hold: no module or library may be
// larger.
inline constexpr std::uint64_t kMaxFileBytes = static_cast<std::uint64_t>(kMaxPageNumber) * kMaxPageSize;

// --- Dictionary ----------------------------------------------------------------
inline constexpr std::size_t kBlockSize = 512;
inline constexpr int kBuckets = 37;
// Byte 37 of a block: the word offset of its next free byte, or kBlockFull.
inline constexpr std::size_t kFreeSpaceByte = 37;
inline constexpr std::uint8_t kBlockFull = 0xFF;
// The entries start after the buckets and the free-space byte, at an even
// offset: bucket values and the free-space byte count in words.
inline constexpr std::size_t kFirstEntry = 38;
inline constexpr std::size_t kWordSize = 2;
// Entry: length byte, the name, the member's page number (2 bytes).
inline constexpr std::size_t kEntryPageSize = 2;
// The most blocks this librarian writes (the largest prime below 255), and
// the most a library it reads may have.
inline constexpr int kMaxDictionaryBlocks = 251;
inline constexpr int kMaxReadBlocks = 255;
// The most names the blocks of a library can hold, one a bucket: more
// PUBLIC names or modules than that no dictionary can lead a linker to.
inline constexpr std::size_t kMaxEntries = static_cast<std::size_t>(kMaxReadBlocks) * 37;
// The largest library that can be read: its members, and the largest
// dictionary after them.
inline constexpr std::uint64_t kMaxLibraryBytes = kMaxFileBytes + static_cast<std::uint64_t>(kMaxReadBlocks) * kBlockSize;
// Every module has an entry of its own name followed by this mark (ORDERS!),
// which leads to its page.
inline constexpr char kModuleEntryMark = '!';
// The hash: every byte of the counted name is ORed with this, so that case
// does not matter; the four values are 16-bit, rotated by 2.
inline constexpr std::uint8_t kHashCaseBit = 0x20;
inline constexpr int kHashRotate = 2;

// --- Object records read inside a member ------------------------------------------
// LHEADR may open a module as THEADR does.
inline constexpr std::uint8_t kLHEADR = 0x82;
// No object record has a type below this one (RHEADR); a lower type byte is
// no record at all.
inline constexpr std::uint8_t kLowestRecordType = 0x6E;
// Every record holds at least its checksum byte.
inline constexpr std::size_t kMinRecordLength = 1;
// The module's name as the librarian gave it: a comment (COMENT) of this
// class right after the header record, its text one counted string. The
// comment's first byte (its flags) is 0.
inline constexpr std::uint8_t kLIBMOD = 0xA3;
inline constexpr std::size_t kCommentClassOffset = 1;  // within the content
inline constexpr std::size_t kCommentTextOffset = 2;
// SEGDEF: the attributes byte (alignment in bits 5 to 7; the big bit, a
// segment of 64 KB or 4 GB, is bit 1), an absolute segment's frame and
// offset, then the length (2 bytes, 4 in a SEGDEF32).
inline constexpr std::uint8_t kSEGDEF32 = 0x99;
inline constexpr int kSegdefAlignShift = 5;
inline constexpr std::uint8_t kSegdefBig = 0x02;
inline constexpr std::size_t kSegdefAbsoluteFrame = 3;  // frame (2) and offset (1)

// --- What a linker reads of a module besides its names ------------------------------
// Comment classes: the translator that made the module, and the default
// libraries it asks the linker to search (0x81 is the older form of 0x9F,
// written by QuickBASIC); each text is the rest of the comment, uncounted.
inline constexpr std::uint8_t kTranslatorComment = 0x00;
inline constexpr std::uint8_t kDefaultLibraryComment = 0x9F;
inline constexpr std::uint8_t kOldDefaultLibraryComment = 0x81;
// The comment that orders the segments as DOS programs have them (DOSSEG):
// the linker then defines _edata and _end itself.
inline constexpr std::uint8_t kDosSegComment = 0x9E;
// COMDEF entry: name, type index, data type, then the communal length: one
// number, two (elements and element size) for a far variable. A number is
// one byte up to kComdefOneByteMost, else a prefix byte saying how many
// bytes follow.
inline constexpr std::uint8_t kComdefFar = 0x61;
inline constexpr std::uint8_t kComdefOneByteMost = 0x80;
inline constexpr std::uint8_t kComdefTwoBytes = 0x81;
inline constexpr std::uint8_t kComdefThreeBytes = 0x84;
inline constexpr std::uint8_t kComdefFourBytes = 0x88;

}  // namespace tx::libfmt
