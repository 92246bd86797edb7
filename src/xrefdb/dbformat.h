// The layout of the cross-reference database on disk, as named constants
// only: the keyed index's header and node records, the object-module file,
// the pointer file, the files' names and the limits the formats set. All
// integers are 16-bit little-endian two's complement.
//
//   TALMOREX.hdr  one 512-byte header record of the index
//   TALMOREX.idx  node records of K + 10 bytes; record n at (n - 1) * (K + 10)
//   TALMOREX.ODB  N module records of N + 65 bytes
//   TALMOREX.PTR  one 4-byte record: N, P
//
// Beside them while a build writes (hidden files, which no DOS name reaches):
// the new files .+NAME-XXXXXX, the commit record .+TALMOREX.CMT that names
// them while they take their places, and the writer's lock .+TALMOREX.LCK.
#pragma once

#include <cstdint>

namespace tx {

// --- The keyed index ----------------------------------------------------------

// Header record.
namespace keyhdr {
inline constexpr int kRecordLength = 512;  // the header file is record 1 only
inline constexpr int kIdentOffset = 0;
inline constexpr int kIdentLength = 32;    // text, byte 26, blanks
inline constexpr int kNodeNameOffset = 32;
inline constexpr int kNodeNameLength = 32;  // base + ".idx", blank-padded
inline constexpr int kKeyLengthOffset = 64;
inline constexpr int kKeyCountOffset = 66;
inline constexpr int kNextRecordOffset = 68;
inline constexpr int kFreeHeadOffset = 70;
inline constexpr int kReservedOffset = 72;  // 440 bytes, never read
inline constexpr char kIdentText[] = "TALMOREX Keyed Index File";
}  // namespace keyhdr

// Node record: the key (K bytes), then five integers at these offsets past
// the key.
namespace keynode {
inline constexpr int kLeft = 0;
inline constexpr int kRight = 2;
inline constexpr int kParent = 4;
inline constexpr int kData = 6;
inline constexpr int kFreeLink = 8;
inline constexpr int kFixedLength = 10;
}  // namespace keynode

inline constexpr int kMinKeyLength = 4;
inline constexpr int kMaxKeyLength = 255;
inline constexpr int kMaxIndexKeys = 32766;  // the zero record after the last node needs 32767
inline constexpr int kMaxIndexRecords = 32767;  // record numbers are 16-bit
inline constexpr char kHeaderExt[] = ".hdr";
inline constexpr char kNodeExt[] = ".idx";

// --- The database's files -------------------------------------------------------

inline constexpr char kIndexBase[] = "TALMOREX";
inline constexpr int kIndexKeyLength = 64;
inline constexpr char kIndexNodeFile[] = "TALMOREX.IDX";
// The index pair as the builder spells the files it writes.
inline constexpr char kIndexNodeName[] = "TALMOREX.idx";
inline constexpr char kIndexHeaderName[] = "TALMOREX.hdr";
inline constexpr char kModuleFile[] = "TALMOREX.ODB";
inline constexpr char kPointerFile[] = "TALMOREX.PTR";
// The four in the order a build puts them in place, the pointer file last.
inline constexpr const char* kDatabaseFiles[] = {kModuleFile, kIndexNodeName, kIndexHeaderName, kPointerFile};
// The DOS names whose hidden forms are the commit record and the lock.
inline constexpr char kCommitRecord[] = "TALMOREX.CMT";
inline constexpr char kWriterLock[] = "TALMOREX.LCK";
// The builder lists at most this many object files: TALMOREX.ODB holds no
// more records than that.
inline constexpr int kMaxModules = 500;

// TALMOREX.ODB: record length N + 65.
namespace odbrec {
inline constexpr int kPathOffset = 0;
inline constexpr int kPathLength = 64;
inline constexpr int kFlagOffset = 64;
inline constexpr int kVectorOffset = 65;
inline constexpr int kFixedLength = 65;
inline constexpr std::uint8_t kFlagResolved = 'R';
inline constexpr std::uint8_t kFlagUnresolved = 'U';
}  // namespace odbrec

// TALMOREX.PTR: one 4-byte record.
namespace ptrrec {
inline constexpr int kRecordLength = 4;
inline constexpr int kModuleCountOffset = 0;
inline constexpr int kPublicCountOffset = 2;
}  // namespace ptrrec

}  // namespace tx
