// Helpers of the librarian's tests: modules and libraries in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "omflib/omflib.h"
#include "support/omf.h"

namespace tx::libtest {

using Bytes = std::vector<std::uint8_t>;

using test::omf::OwnedSource;

// A compiler's module of these PUBLIC names, its THEADR name the name with
// an extension.
inline Bytes object(const std::string& name, const std::vector<std::string>& publics, std::size_t data = 64) {
  test::omf::ModuleParts parts;
  parts.name = name + ".BAS";
  parts.publics = publics;
  parts.data_bytes = data;
  return test::omf::make_module(parts);
}

// The module as a library input; with libmod, a LIBMOD comment of that name
// is to be added.
inline LibraryInput input_of(const Bytes& bytes, const std::string& libmod = "") {
  LibraryInput in;
  in.source = std::make_shared<OwnedSource>(bytes);
  std::string why;
  EXPECT_TRUE(read_object_module(*in.source, 0, bytes.size(), in.module, &why)) << why;
  in.libmod = libmod;
  if (!libmod.empty()) in.module.name = libmod;
  return in;
}

inline LibraryInput input(const std::string& name, const std::vector<std::string>& publics, std::size_t data = 64) {
  return input_of(object(name, publics, data));
}

// The library file of the inputs; the status must be Ok.
inline Bytes write(const std::vector<LibraryInput>& members, int min_page = 0, LibraryLayout* layout = nullptr) {
  MemorySink sink;
  LibraryLayout l;
  EXPECT_EQ(write_library(members, min_page, sink, l), WriteStatus::Ok);
  if (layout != nullptr) *layout = l;
  return sink.bytes;
}

inline Library read(const Bytes& bytes) {
  Library lib;
  std::string why;
  EXPECT_TRUE(read_library(bytes, lib, why)) << why;
  return lib;
}

// A member's bytes in the library file.
inline Bytes member_bytes(const Bytes& library, const LibraryMember& m) {
  return Bytes(library.begin() + m.offset, library.begin() + static_cast<long>(m.offset + m.module.size));
}

}  // namespace tx::libtest
