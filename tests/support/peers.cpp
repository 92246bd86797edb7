/*
 * Looks for the shared directory next to the source or the corpus, then serves a tool from the
 * build tree, running its build script first when the executable is not there. A file lock spans
 * the check and the build, and a failure comes back as an empty path with its reason.
 */
#include "support/peers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "support/support.h"

namespace tx::test {

namespace fs = std::filesystem;

fs::path shared_dir() {
  for (const fs::path& p : {fs::path(TALMOREX_SOURCE_DIR) / ".." / "shared", fs::path(TALMOREX_CORPUS_DIR) / ".." / ".."}) {
    if (fs::exists(p / "peers" / "build-jwlink.sh")) return fs::canonical(p);
  }
  return {};
}

std::string peer(const std::string& name, std::string& why) {
  const fs::path shared = shared_dir();
  if (shared.empty()) {
    why = "no ../shared/peers beside the checkout";
    return "";
  }
  const fs::path out = fs::absolute(fs::path(TALMOREX_BINARY).parent_path() / "peers");
  const fs::path exe = out / name;
  fs::create_directories(out);
  // One build at a time: the tests that need a tool may run in parallel.
  const int lock = ::open((out / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  // Checked under the lock: a process that waited for another's build finds the tool here and
  // skips its own.
  if (!fs::exists(exe)) {
    const fs::path log = out / (name + ".log");
    const std::string command = "'" + (shared / "peers" / ("build-" + name + ".sh")).string() + "' '" + out.string() +
                                "' >'" + log.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(exe)) why = name + " could not be built: " + read_host_file(log);
  }
  if (lock >= 0) ::close(lock);
  return fs::exists(exe) ? exe.string() : "";
}

}  // namespace tx::test
