// talmorex demo DIR: a copy of the demo drive that comes with the program
// (installed under share/talmorex/demo beside the program's bin directory),
// for a first try. DIR is a host directory that does not exist yet or is
// empty; the copy is made beside it and renamed into place, so DIR is never
// left half-filled.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"

namespace tx::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kCommand[] = "demo";

// The demo drive of this program: under the installed layout
// (PREFIX/bin/talmorex, PREFIX/share/talmorex/demo) or the build tree's
// (BUILD/talmorex, BUILD/share/talmorex/demo).
fs::path installed_demo() {
  const fs::path program = program_path();
  if (program.empty()) return {};
  const fs::path bin = program.parent_path();
  for (const fs::path& candidate : {bin.parent_path() / "share/talmorex/demo", bin / "share/talmorex/demo"}) {
    std::error_code ec;
    if (fs::is_directory(candidate / "APP", ec)) return candidate;
  }
  return {};
}

}  // namespace

int demo_command(const Arguments& a) {
  if (a.operands.size() != 1) {
    return wrong_usage(kCommand, a.operands.empty() ? "no directory given"
                                                    : "one directory only, not " + joined_words(a.operands));
  }
  const fs::path demo = installed_demo();
  if (demo.empty()) {
    message(kCommand, "the demo drive is not installed beside " + program_path());
    return kError;
  }
  std::error_code ec;
  const fs::path target = fs::absolute(a.operands[0], ec).lexically_normal();
  const fs::path dir = target.has_filename() ? target : target.parent_path();
  if (fs::exists(fs::symlink_status(dir, ec)) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    message(kCommand, a.operands[0] + " is there already and is not an empty directory");
    return kError;
  }
  if (!fs::is_directory(dir.parent_path(), ec)) {
    message(kCommand, "there is no directory " + dir.parent_path().string());
    return kError;
  }
  // Beside DIR under a hidden name, then renamed into place.
  std::string temp = (dir.parent_path() / ("." + dir.filename().string() + "-XXXXXX")).string();
  if (::mkdtemp(temp.data()) == nullptr) {
    message(kCommand, "cannot write in " + dir.parent_path().string() + ": " + std::error_code(errno, std::generic_category()).message());
    return kError;
  }
  fs::copy(demo, temp, fs::copy_options::recursive, ec);
  // mkdtemp makes it for the owner only; DIR gets what a new directory gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (!ec) fs::permissions(temp, static_cast<fs::perms>(0777 & ~mask), ec);
  if (!ec) fs::rename(temp, dir, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    message(kCommand, "cannot copy the demo drive to " + a.operands[0] + ": " + ec.message());
    return kError;
  }
  result_line("The demo drive is in " + dir.string() + ". To try it:");
  result_line("  cd '" + dir.string() + "' && " + program_path());
  return kSuccess;
}

}  // namespace tx::cli
