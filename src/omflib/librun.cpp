// LIBRUN: one run of the librarian on the current host: the operations on
// the members in order, the checks that nothing of value is written over,
// then every file of the run (the library, its old version as NAME.BAK, the
// modules copied out, the list file) written beside its old one and renamed
// over it together, and the messages: one line per warning or error, then
// the summary line. A run with an error writes nothing. Also the --list
// listing of a library.
#include <istream>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {
namespace {

constexpr const char* kUsage =
    "Usage: talmorex lib LIBRARY [/PAGESIZE:n] [operations] [, [listfile] [, [newlibrary]]] [;]\n"
    "       talmorex lib @RESPONSEFILE\n"
    "       talmorex lib --list LIBRARY [--json]\n"
    "Operations: +name add, -name delete, -+name replace, *name copy out, -*name move out\n";

constexpr const char* kNul = "NUL";

std::string without_extension(const std::string& name) {
  const auto sep = name.find_last_of("\\/:");
  const auto dot = name.find('.', sep == std::string::npos ? 0 : sep + 1);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The name with the extension put in place of its own, as DOS names the
// file a module is copied out to (*ORDERS.BAS gives ORDERS.OBJ).
std::string with_extension(const std::string& name, const char* ext) { return without_extension(name) + ext; }

// The directory the names are relative to: TALMOREX_CURDIR (C:\WORK) when
// the command interpreter set it, else where the program was started.
bool enter_current_directory(std::ostream& out) {
  const std::string dir = dos_getenv("TALMOREX_CURDIR");
  if (dir.empty()) return true;
  char letter = dir[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (dir.size() < 2 || dir[1] != ':' || letter < 'A' || letter > 'Z' || drive_root(letter - 'A').empty() ||
      change_dir(dir) != doserr::kOk) {
    out << "Error: TALMOREX_CURDIR " << dir << ": no such drive and directory\n";
    return false;
  }
  SETCDRIV(letter - 'A');
  return true;
}

// A device is always there, as in DOS.
bool library_exists(const std::string& name) { return !device_name(name).empty() || FILEEXST(name); }

std::string too_large(std::uint64_t size) {
  return "too large: " + std::to_string(size) + " bytes; a library holds at most 65,535 pages of 32,768 bytes";
}

// The library's reading, after the check of its size: the reason, in the
// words of a message, when it cannot be read.
bool read_whole_library(ByteSource& source, Library& library, std::string& why) {
  if (source.size() > libfmt::kMaxLibraryBytes) {
    why = too_large(source.size());
    return false;
  }
  if (read_library(source, library, why)) return true;
  why = "damaged library: " + why;
  return false;
}

// Writes under a file number opened for output.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(int number) : number_(number) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (error_ == doserr::kOk) {
      error_ = write_text(number_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return error_ == doserr::kOk;
  }
  int error() const { return error_; }

 private:
  int number_;
  int error_ = doserr::kOk;
};

// Swallows what NUL is given.
class NulSink final : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t>) override { return true; }
};

// A file the run is to write or reads, and what it is to the user.
struct Target {
  std::string name;
  std::string role;  // "the library", "the list file", ...
  std::string full = {};  // its full DOS name, once asked for
};

// The last part of a full DOS name: two names of one entry have the same.
std::string last_part(const std::string& full) {
  const auto sep = full.find_last_of("\\:");
  return sep == std::string::npos ? full : full.substr(sep + 1);
}

// A module to copy out to a file.
struct CopyOut {
  LibraryInput member;
  std::string file;
};

class Librarian {
 public:
  Librarian(const LibRequest& request, std::ostream& out) : request_(request), out_(out) {}

  int run() {
    for (const auto& m : request_.messages) out_ << m << "\n";
    for (const auto& e : request_.errors) error(e);
    const std::string library = shown_name(request_.library);
    target_ = request_.output.empty() ? request_.library : request_.output;
    const std::string target_name = shown_name(target_);
    // What must not be written is refused before anything is read.
    refuse_device_or_program_file(target_, "the library");
    if (!request_.list_file.empty()) refuse_device_or_program_file(request_.list_file, "the list file");
    if (errors_ > 0) return not_written(target_name);
    int min_page = request_.page_size;
    Library read;  // the library as it was
    if (request_.exists && !read_existing(library, read)) return not_written(target_name);
    // An existing library keeps its page size unless asked for another.
    if (request_.exists && min_page == 0) min_page = read.page_size;
    for (const auto& op : request_.operations) apply(op);
    const LibraryNames names = library_names(members_);
    for (const auto& d : names.duplicates) {
      const std::string& first = members_[d.first].module.name;
      out_ << "Warning: " << d.name << ": PUBLIC of " << first << " and of " << members_[d.second].module.name << ", "
           << first << " keeps it\n";
    }

    const bool write = !request_.exists || changed_ || request_.page_size != 0 || !request_.output.empty();
    LibraryLayout layout;
    std::vector<std::uint8_t> dictionary;
    if (write && errors_ == 0) plan(target_name, min_page, names, layout, dictionary);
    check_targets(write);
    if (errors_ > 0) return not_written(target_name);
    if (!write_files(write, layout, dictionary, read)) return not_written(target_name);
    out_ << library_summary(target_name, write ? members_.size() : read.members.size(),
                            write ? layout.publics : public_count(read))
         << "\n";
    return 0;
  }

 private:
  void error(const std::string& line) {
    out_ << line << "\n";
    ++errors_;
  }

  // A device is named as itself, a file by its full DOS name.
  static std::string shown_name(const std::string& name) {
    const std::string device = device_name(name);
    return device.empty() ? full_dos_name(name) : device;
  }

  // True when the target was refused.
  bool refuse_device_or_program_file(const std::string& name, const std::string& role) {
    const std::string device = device_name(name);
    if (!device.empty()) {
      if (device == kNul) return false;
      error("Error: " + device + ": a device; " + role + " cannot be written to it");
      return true;
    }
    if (is_program_file(name)) {
      error("Error: " + full_dos_name(name) + ": " + role + " cannot replace a file of the database or the defaults");
      return true;
    }
    return false;
  }

  int not_written(const std::string& name) {
    out_ << name << ": not written\n";
    return 1;
  }

  bool read_existing(const std::string& library, Library& read) {
    const std::string device = device_name(request_.library);
    if (device == kNul) return true;  // reads as an empty library
    if (!device.empty()) {
      error("Error: " + device + ": a device, not a library");
      return false;
    }
    library_source_ = std::make_shared<DosFileSource>(request_.library, false);
    const int err = library_source_->open();
    std::string why;
    if (err != doserr::kOk) {
      error("Error: " + library + ": " + read_error_text(request_.library, err));
      return false;
    }
    if (!read_whole_library(*library_source_, read, why)) {
      error("Error: " + library + ": " + why);
      return false;
    }
    inputs_.push_back({request_.library, "the library"});
    for (const auto& m : read.members) {
      LibraryInput in;
      in.module = m.module;
      in.source = library_source_;
      in.offset = m.offset;
      add_member(std::move(in));
    }
    return true;
  }

  std::size_t find(const std::string& module) const {
    if (named_.count(ascii_upper(module)) == 0) return members_.size();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (same_name(members_[i].module.name, module)) return i;
    }
    return members_.size();
  }

  void add_member(LibraryInput in) {
    ++named_[ascii_upper(in.module.name)];
    names_held_ += in.module.publics.size();
    members_.push_back(std::move(in));
  }

  void erase_member(std::size_t at) {
    const std::string key = ascii_upper(members_[at].module.name);
    if (--named_[key] == 0) named_.erase(key);
    names_held_ -= members_[at].module.publics.size();
    members_.erase(members_.begin() + static_cast<long>(at));
  }

  // The modules of an object file or a library for + and -+; false, with
  // its error, when it cannot be added.
  bool load(const std::string& name, std::vector<LibraryInput>& modules) {
    const std::string path = with_default_extension(name, ".OBJ");
    const std::string device = device_name(path);
    const auto full = [&] { return shown_name(path); };
    if (!device.empty() && device != kNul) {
      error("Error: " + device + ": a device, not an object file");
      return false;
    }
    // The first so many stay open until they are written into the library.
    if (keep_at_most_ == 0) keep_at_most_ = descriptors_to_keep();
    const bool keep_open = kept_open_ < keep_at_most_;
    auto source = std::make_shared<DosFileSource>(device.empty() ? path : std::string(kNul), !keep_open, places_);
    std::uint64_t size = 0;
    if (device.empty()) {
      const int err = source->open();
      if (err != doserr::kOk) {
        error("Error: " + full() + ": " + read_error_text(path, err));
        return false;
      }
      size = source->size();
      if (keep_open) ++kept_open_;
      inputs_.push_back({path, "an input of this run"});
    }
    RecordWindow window(*source, size);
    const auto head = window.bytes(0, 1);
    const std::uint8_t first = head.empty() ? 0 : head[0];
    std::string why;
    if (first == omf::kLIBHDR) {
      // + of a library adds every module it holds.
      Library other;
      if (!read_whole_library(*source, other, why)) {
        error("Error: " + full() + ": " + why);
        return false;
      }
      for (const auto& m : other.members) {
        LibraryInput in;
        in.module = m.module;
        in.source = source;
        in.offset = m.offset;
        if (!in.module.has_libmod) in.libmod = in.module.name;
        modules.push_back(std::move(in));
      }
    } else {
      if (size > libfmt::kMaxFileBytes) {
        error("Error: " + full() + ": " + too_large(size));
        return false;
      }
      LibraryInput in;
      if (size == 0 || !read_module(window, 0, in.module, &why,
                                    names_held_ < libfmt::kMaxEntries ? libfmt::kMaxEntries - names_held_ : 0)) {
        error("Error: " + full() + ": not an object module" + (size == 0 ? "" : " (" + why + ")"));
        return false;
      }
      // Named as the command names its file, as the DOS librarian does.
      const std::string written = module_name_of(name);
      if (!in.module.has_libmod && !written.empty()) in.module.name = written;
      if (!in.module.has_libmod) in.libmod = in.module.name;
      in.source = source;
      modules.push_back(std::move(in));
    }
    source->release();
    return true;
  }

  void apply(const LibOperation& op) {
    if (op.op == LibOp::Add || op.op == LibOp::Replace) {
      std::vector<LibraryInput> modules;
      if (!load(op.name, modules)) return;
      for (auto& module : modules) {
        const std::size_t at = find(module.module.name);
        if (at < members_.size()) {
          if (op.op == LibOp::Add) {
            out_ << "Warning: " << module.module.name << ": module already in the library, not added\n";
            continue;
          }
          erase_member(at);
        }
        if (members_.size() == libfmt::kMaxEntries) {
          error("Error: more than " + std::to_string(libfmt::kMaxEntries) + " modules, more than a dictionary can name");
          return;
        }
        add_member(std::move(module));
        changed_ = true;
      }
      return;
    }
    const std::string module = module_name_of(op.name);
    const std::size_t at = find(module);
    if (at == members_.size()) {
      out_ << "Warning: " << module << ": no such module in the library\n";
      return;
    }
    if (op.op == LibOp::CopyOut || op.op == LibOp::MoveOut) {
      copies_.push_back({members_[at], with_extension(op.name, ".OBJ")});
    }
    if (op.op == LibOp::Delete || op.op == LibOp::MoveOut) {
      erase_member(at);
      changed_ = true;
    }
  }

  void plan(const std::string& target_name, int min_page, const LibraryNames& names, LibraryLayout& layout,
            std::vector<std::uint8_t>& dictionary) {
    switch (plan_library(members_, min_page, layout, dictionary, &names)) {
      case WriteStatus::TooLarge:
        error("Error: " + target_name + ": too large: module page numbers do not fit 16 bits even in pages of 32768 bytes");
        break;
      case WriteStatus::DictionaryFull:
        error("Error: " + target_name + ": the dictionary cannot hold " + counted(names.names.size(), "PUBLIC name") +
              " and " + counted(members_.size(), "module name") + " (251 blocks at most)");
        break;
      default:
        break;
    }
  }

  // Every file the run writes, checked against what it may never replace.
  void check_targets(bool write) {
    std::vector<Target> targets;
    const bool in_place = request_.output.empty();
    if (write && device_name(target_).empty() && request_.exists && in_place && device_name(request_.library).empty()) {
      targets.push_back({with_extension(request_.library, ".BAK"), "the old library's copy"});
    }
    if (write) targets.push_back({target_, "the library"});
    if (!request_.list_file.empty()) targets.push_back({request_.list_file, "the list file"});
    for (const auto& c : copies_) targets.push_back({c.file, "the module copied out to it"});

    for (std::size_t i = 0; i < targets.size(); ++i) {
      const Target& t = targets[i];
      if (refuse_device_or_program_file(t.name, t.role) || !device_name(t.name).empty()) continue;
      const std::string full = full_dos_name(t.name);
      auto refuse = [&](const std::string& what) { error("Error: " + full + ": " + t.role + " cannot replace " + what); };
      bool refused = false;
      // Only a file that is there can be one of the inputs, all of which
      // were; and two names of one entry end alike.
      const std::string last = last_part(full);
      const bool there = FILEEXST(t.name);
      for (auto& in : inputs_) {
        if (refused || !there) break;
        // The library may replace itself; nothing else may replace it.
        if (in.role == "the library" && t.role == "the library") continue;
        if (in.full.empty()) in.full = full_dos_name(in.name);
        if (last_part(in.full) == last && same_dos_entry(t.name, in.name)) {
          refuse(in.role);
          refused = true;
        }
      }
      for (std::size_t j = 0; j < i && !refused; ++j) {
        if (device_name(targets[j].name).empty() && same_dos_entry(t.name, targets[j].name)) {
          refuse(targets[j].role);
          refused = true;
        }
      }
      if (refused || t.role == "the module copied out to it") continue;
      const FileKind kind = file_kind(t.name);
      if (kind == FileKind::Object) refuse("an object file");
      if (kind == FileKind::Library && t.role == "the list file") refuse("a library");
    }
  }

  // Opens a target under the replacement; a DOS error.
  int open_target(Replacement& replacement, const std::string& name, int& number) {
    number = FREEFILE();
    if (number == 0) return doserr::kTooManyOpen;
    int err = replacement.add(name);
    if (err == doserr::kOk) err = open_output(number, name);
    if (err != doserr::kOk) number = 0;
    return err;
  }

  // Writes a target through the function, unless it is NUL; false, with its
  // error, when it cannot be written.
  template <typename Fill>
  bool write_target(Replacement& replacement, const std::string& name, const Fill& fill) {
    if (device_name(name) == kNul) {
      NulSink nul;
      fill(nul);
      return true;
    }
    int number = 0;
    int err = open_target(replacement, name, number);
    WriteStatus status = WriteStatus::Ok;
    if (err == doserr::kOk) {
      FileSink sink(number);
      status = fill(sink);
      err = sink.error();
      const int closed = close_output(number);
      if (err == doserr::kOk) err = closed;
    }
    if (status == WriteStatus::ReadFailed) {
      error("Error: " + full_dos_name(name) + ": a module's file could not be read again, or changed meanwhile");
      return false;
    }
    if (err != doserr::kOk) {
      error("Error: " + full_dos_name(name) + " cannot be written: " + write_error_reason(name, err));
      return false;
    }
    return true;
  }

  bool write_files(bool write, LibraryLayout& planned, const std::vector<std::uint8_t>& dictionary, const Library& read) {
    Replacement replacement;
    std::vector<std::uint8_t> buffer(RecordWindow::kWindow);
    Library result;  // what the list file tells: the library as written, or as read
    if (write) {
      if (request_.exists && request_.output.empty() && library_source_) {
        // The old library, byte for byte, as NAME.BAK.
        const std::string bak = with_extension(request_.library, ".BAK");
        if (!write_target(replacement, bak, [&](ByteSink& sink) {
              return copy_bytes(*library_source_, 0, library_source_->size(), sink, buffer);
            })) {
          return false;
        }
      }
      if (!write_target(replacement, target_, [&](ByteSink& sink) {
            return write_planned_library(members_, planned, dictionary, sink);
          })) {
        return false;
      }
      result.page_size = planned.page_size;
      for (std::size_t i = 0; i < members_.size(); ++i) {
        result.members.push_back({members_[i].module, static_cast<std::uint32_t>(planned.offsets[i])});
      }
    }
    for (const auto& c : copies_) {
      if (!write_target(replacement, c.file, [&](ByteSink& sink) { return write_member(c.member, sink, buffer); })) {
        return false;
      }
    }
    if (!request_.list_file.empty()) {
      std::ostringstream text;
      list_library(write ? result : read, text);
      std::string dos;
      for (char c : text.str()) {
        if (c == '\n') dos += '\r';
        dos += c;
      }
      if (!write_target(replacement, request_.list_file, [&](ByteSink& sink) {
            // A failed write is the sink's error, told below.
            return sink.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(dos.data()), dos.size()))
                       ? WriteStatus::Ok
                       : WriteStatus::WriteFailed;
          })) {
        return false;
      }
    }
    // The old library is read to the end; now the new files take the places
    // of the old ones.
    library_source_.reset();
    const int err = replacement.commit();
    if (err != doserr::kOk) {
      const std::string failed = replacement.failed_name();
      error("Error: " + full_dos_name(failed) + " cannot be written: " + write_error_reason(failed, err));
      return false;
    }
    return true;
  }

  const LibRequest& request_;
  std::ostream& out_;
  std::string target_;
  std::shared_ptr<DosFileSource> library_source_;
  std::vector<LibraryInput> members_;
  std::vector<Target> inputs_;
  std::vector<CopyOut> copies_;
  std::unordered_map<std::string, int> named_;  // members by upper-case name
  std::size_t names_held_ = 0;                 // their PUBLIC names
  std::size_t kept_open_ = 0;                  // object files kept open
  std::size_t keep_at_most_ = 0;
  std::shared_ptr<RealPlaces> places_ = std::make_shared<RealPlaces>();
  bool changed_ = false;
  int errors_ = 0;
};

// The library of --list: a DOS name, else a host path.
std::unique_ptr<ByteSource> open_listed(const std::string& name, std::string& shown, std::string& why) {
  shown = full_dos_name(name);
  const std::string device = device_name(name);
  if (device == kNul) return std::make_unique<MemorySource>(std::span<const std::uint8_t>());
  if (!device.empty()) {
    shown = device;
    why = "a device, not a library";
    return nullptr;
  }
  auto dos = std::make_unique<DosFileSource>(name, false);
  const int err = dos->open();
  if (err == doserr::kOk) return dos;
  auto host = std::make_unique<HostFileSource>(name);
  if (host->open()) {
    shown = name;
    return host;
  }
  why = read_error_text(name, err);
  return nullptr;
}

int list_command(const std::string& name, bool json, std::ostream& out) {
  std::string shown, why;
  const std::unique_ptr<ByteSource> source = open_listed(name, shown, why);
  // Not read ("error") or not a sound library ("damaged"): said, status 1.
  const auto failed = [&](std::string_view kind, const char* said_as = "") {
    if (json) {
      library_failure_json(shown, kind, why, out);
    } else {
      out << "Error: " << shown << ": " << said_as << why << "\n";
    }
    return 1;
  };
  Library library;
  if (source == nullptr) return failed("error");
  if (source->size() > libfmt::kMaxLibraryBytes) {
    why = too_large(source->size());
    return failed("error");
  }
  if (!read_library(*source, library, why)) return failed("damaged", "damaged library: ");
  const auto warnings = library_warnings(library);
  if (json) {
    list_library_json(library, shown, warnings, out);
    return 0;
  }
  list_library(library, out);
  for (const auto& w : warnings) out << w << "\n";
  out << library_summary(shown, library.members.size(), public_count(library)) << ", page size " << library.page_size
      << ", dictionary of " << counted(static_cast<std::size_t>(library.dictionary_blocks), "block") << " at offset "
      << library.dictionary_offset << "\n";
  return 0;
}

// Wrong usage: what was wrong, then how it is used; the status for it.
int wrong_usage(const std::string& problem, std::ostream& out) {
  out << "Error: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int run_librarian(const std::vector<std::string>& args, std::istream& in, std::ostream& out, bool prompt) {
  bool list = false, json = false;
  std::vector<std::string> names;
  for (const auto& a : args) {
    if (a == "--list") list = true;
    else if (a == "--json") json = true;
    else if (a == "--help") {
      out << kUsage;
      return 0;
    } else if (a.rfind("--", 0) == 0) {
      return wrong_usage(a + ": unknown option", out);
    } else {
      names.push_back(a);
    }
  }
  if (json && !list) return wrong_usage("--json goes with --list", out);
  if (list && names.size() != 1) {
    return wrong_usage(names.empty() ? "--list: which library?" : "--list takes one library", out);
  }
  if (!enter_current_directory(out)) return 1;
  if (list) return list_command(names[0], json, out);

  LibAnswers answers(in, out, prompt);
  std::string command;
  if (args.size() == 1 && !args[0].empty() && args[0][0] == '@') {
    const std::string file = args[0].substr(1);
    const std::string device = device_name(file);
    if (device != kNul) {
      const int number = FREEFILE();
      const int err = !device.empty() ? doserr::kAccessDenied
                      : number == 0   ? doserr::kTooManyOpen
                                      : open_input(number, file);
      if (err != doserr::kOk) {
        out << "Error: " << (device.empty() ? full_dos_name(file) : device) << ": response file "
            << (device.empty() ? read_error_text(file, err) : "is a device") << "\n";
        return 1;
      }
      answers.add_file(number);
    }
  } else {
    for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  }
  LibRequest request;
  const ParseStatus status = parse_lib_request(command, answers, library_exists, request);
  if (status != ParseStatus::Ok) {
    for (const auto& m : request.messages) out << m << "\n";
    for (const auto& e : request.errors) out << e << "\n";
  }
  switch (status) {
    case ParseStatus::NoLibrary:
      out << "Error: no library name\n";
      return 1;
    case ParseStatus::NotCreated:
      out << full_dos_name(request.library) << ": not created\n";
      return 1;
    case ParseStatus::BadPageSize:
      out << "Error: /PAGESIZE: the page size must be a power of two from 16 to 32768\n";
      out << full_dos_name(request.library) << ": not written\n";
      return 1;
    case ParseStatus::Ok:
      break;
  }
  return Librarian(request, out).run();
}

}  // namespace tx
