// Fuzz target of the linker's resolution: any bytes as an object module
// read as a linker reads it, as the program's object file, and as a library
// searched for a program's names (named, and as the default library the
// program asks for). Nothing may be read outside the input, every search
// must end, and what comes out must hang together: each module taken for a
// name that an earlier one needed, each undefined name defined by none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "linkres/linkres.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

class Owned final : public tx::ByteSource {
 public:
  explicit Owned(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.begin() + static_cast<long>(offset), n, out);
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

void record(std::vector<std::uint8_t>& out, std::uint8_t type, const std::vector<std::uint8_t>& content) {
  const std::size_t start = out.size();
  out.push_back(type);
  out.push_back(static_cast<std::uint8_t>((content.size() + 1) & 0xFF));
  out.push_back(static_cast<std::uint8_t>((content.size() + 1) >> 8));
  out.insert(out.end(), content.begin(), content.end());
  std::uint8_t sum = 0;
  for (std::size_t i = start; i < out.size(); ++i) sum = static_cast<std::uint8_t>(sum + out[i]);
  out.push_back(static_cast<std::uint8_t>(-sum));
}

void name(std::vector<std::uint8_t>& out, const std::string& n) {
  out.push_back(static_cast<std::uint8_t>(n.size()));
  out.insert(out.end(), n.begin(), n.end());
}

// A program's object file: it needs a few names and asks for the default
// library FUZZ.
std::vector<std::uint8_t> program() {
  std::vector<std::uint8_t> out, c;
  name(c, "MAIN.BAS");
  record(out, 0x80, c);
  record(out, 0x88, {0x00, 0x9F, 'F', 'U', 'Z', 'Z'});
  c.clear();
  for (const char* n : {"ALPHA", "BETA", "GAMMA", "b$seg", "_end"}) {
    name(c, n);
    c.push_back(0);
  }
  record(out, 0x8C, c);
  c = {0, 1};
  name(c, "MAIN");
  c.insert(c.end(), {0, 0, 0});
  record(out, 0x90, c);
  record(out, 0x8A, {0x00});
  return out;
}

tx::LinkFile file(const std::string& n, std::vector<std::uint8_t> bytes) {
  return tx::LinkFile{n, std::make_shared<Owned>(std::move(bytes))};
}

void check(const tx::LinkResult& r) {
  for (std::size_t m = 0; m < r.modules.size(); ++m) {
    const tx::LinkedModule& lm = r.modules[m];
    require(lm.by < static_cast<int>(m));
    require(lm.library < static_cast<int>(r.libraries.size()));
    require(!r.place(static_cast<int>(m)).empty());
  }
  for (const tx::LinkName& u : r.undefined) {
    require(r.definer(u.name) < 0);
    require(!u.modules.empty());
    for (const int m : u.modules) require(m >= 0 && m < static_cast<int>(r.modules.size()));
  }
  for (const tx::LinkName& d : r.duplicates) {
    require(d.modules.size() >= 2);
    for (const int m : d.modules) require(m >= 0 && m < static_cast<int>(r.modules.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  tx::MemorySource source(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  tx::LinkModule module;
  std::string why;
  if (tx::read_link_module(source, 0, bytes.size(), module, &why)) {
    require(module.size <= size);
    require(module.publics.size() <= tx::kMaxLinkNames && module.externals.size() <= tx::kMaxLinkNames);
  } else {
    require(!why.empty());
  }

  // The bytes as a library, named and asked for.
  for (const bool named : {true, false}) {
    tx::LinkRequest request;
    request.objects.push_back(tx::LinkObject{file("MAIN.OBJ", program()), "", -1});
    if (named) request.libraries.push_back(file("FUZZ.LIB", bytes));
    request.find_library = [&bytes](const std::string&) -> std::optional<tx::LinkFile> {
      return file("C:\\FUZZ.LIB", bytes);
    };
    tx::LinkResult result;
    tx::LinkError error;
    if (tx::resolve_link(request, result, error)) {
      check(result);
    } else {
      require(!error.why.empty() && !error.file.empty());
    }
  }

  // The bytes as the program's object file, with a library of itself.
  tx::LinkRequest request;
  request.objects.push_back(tx::LinkObject{file("ANY.OBJ", bytes), "", -1});
  tx::LinkResult result;
  tx::LinkError error;
  if (tx::resolve_link(request, result, error)) check(result);
  return 0;
}
