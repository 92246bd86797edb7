// Peak memory of the program at the largest workload its formats allow: 500
// object files of 60 PUBLIC names each (30000 names), most with 60 EXTERNAL
// names of the next module of their chain (ten chains 50 modules deep).
// Each step is a process of its own, and its peak resident size is
// reported: `talmorex build`, `talmorex xref` of every name (as text and as
// JSON), `talmorex make` of a saved list of all 30000 names, and the
// full-screen choice 1 marking every routine (through the scripted console,
// in this program started again). Then the same steps with files of gigabytes: one object file with
// a 4 GB hole after its records, the pointer, module and defaults files
// grown to 3 GB and the node file to 6 GB (all sparse). Last the largest
// database the formats hold, written record by record (no builder makes
// it: a module holds at most 60 names): 500 modules that each need all the
// others and 32766 names, read by `talmorex xref`, `xref --json` and
// `check --json`, with the time each took (their results, hundreds of
// megabytes, go to /dev/null).
//   bench_memory [PROGRAM]   (PROGRAM: another build of talmorex to measure)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "defaults/defaults.h"
#include "libbuild/libbuild.h"
#include "platform/scriptcon.h"
#include "shell/shell.h"
#include "support/omf.h"
#include "support/support.h"
#include "xrefdb/xrefdb.h"

namespace {

namespace fs = std::filesystem;
namespace omf = tx::test::omf;

constexpr int kModules = 500;
constexpr int kChain = 50;
constexpr int kNames = 60;
constexpr int kPerDirectory = 250;
constexpr std::uintmax_t kGiB = 1ULL << 30;

// The program measured: this build's, or one named on the command line.
std::string g_program = TALMOREX_BINARY;

std::string public_name(int module, int j) { return "M" + std::to_string(module) + "P" + std::to_string(j); }

std::string relative_path(int module) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "LIB%d/MOD%03d.OBJ", module / kPerDirectory, module);
  return buf;
}

void write_drive(const fs::path& root) {
  for (int m = 0; m < kModules; ++m) {
    omf::ModuleParts parts;
    parts.name = "MOD" + std::to_string(m) + ".BAS";
    for (int j = 0; j < kNames; ++j) parts.publics.push_back(public_name(m, j));
    if (m % kChain != kChain - 1) {
      for (int j = 0; j < kNames; ++j) parts.externals.push_back(public_name(m + 1, j));
    }
    const omf::Bytes bytes = omf::make_module(parts);
    fs::create_directories((root / relative_path(m)).parent_path());
    FILE* f = std::fopen((root / relative_path(m)).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  fs::create_directories(root / "BIN");
  fs::create_directories(root / "WORK");
  fs::create_directories(root / "OUT");
  for (const char* tool : {"BIN/LIB.EXE", "BIN/LINK.EXE"}) std::fclose(std::fopen((root / tool).c_str(), "wb"));
}

struct Step {
  long kib = 0;        // peak resident size
  int status = -1;     // exit status
  std::string message;  // the first line on stderr
  double ms = 0;       // wall-clock time
};

// Runs the program (or this benchmark again) in the drive's directory, its
// output thrown away.
Step run_process(const fs::path& drive, const std::vector<std::string>& args) {
  std::string mapping = "TALMOREX_DRIVES=C=" + drive.string();
  char* const environment[] = {mapping.data(), nullptr};
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errors = (drive / "ERRORS.TXT").string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    const int err_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_fd, 2);
    if (chdir(drive.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), environment);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Step step;
  step.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  step.kib = usage.ru_maxrss;
  step.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  step.message = tx::test::read_host_file(errors);
  step.message = step.message.substr(0, step.message.find('\n'));
  fs::remove(errors);
  return step;
}

// The full-screen program on the drive of the current directory: choice 1,
// both libraries, F10 marks every routine, no saved list, the build step,
// then the end.
int choice_one() {
  tx::HostConfig config;
  config.drives = "C=" + fs::current_path().string();
  config.start_dir = fs::current_path().string();
  config.getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  auto console = std::make_unique<tx::ScriptConsole>(tx::parse_key_script(
      {"1", "Enter", "C:\\OUT\\ALL", "Enter", "Enter", "Enter", "Enter", "F10", "Esc", "N", "Enter", "6"}));
  tx::HostScope scope(config, std::move(console));
  try {
    return tx::TALMOREX();
  } catch (const tx::ScriptExhausted&) {
    return 1;
  }
}

void write_defaults_and_list(const fs::path& drive) {
  tx::HostConfig config;
  config.drives = "C=" + drive.string();
  config.start_dir = drive.string();
  tx::HostScope scope(config, std::make_unique<tx::ScriptConsole>());
  tx::DefaultsRecord defaults;
  defaults.set(tx::deffield::kLibrarian, "C:\\BIN\\LIB.EXE");
  defaults.set(tx::deffield::kLinker, "C:\\BIN\\LINK.EXE");
  defaults.set(tx::deffield::kWorkDrive, "C:");
  defaults.set(tx::deffield::kWorkDirectory, "\\WORK\\");
  defaults.set(tx::deffield::kCreateMap, "N");
  if (tx::write_defaults_file(defaults) != tx::doserr::kOk) std::fprintf(stderr, "TALMOREX.DEF could not be written\n");
  tx::TextList names = tx::make_list(kModules * kNames);
  int count = 0;
  for (int m = 0; m < kModules; ++m) {
    for (int j = 0; j < kNames; ++j) {
      std::string name = public_name(m, j);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      names[static_cast<std::size_t>(++count)] = name;  // as the index holds it
    }
  }
  if (tx::write_saved_list("ALL.TLX", "C:\\OUT\\ALL.LIB", "C:\\OUT\\ALL.QLB", defaults, names, count) != tx::doserr::kOk) {
    std::fprintf(stderr, "ALL.TLX could not be written\n");
  }
}

void report(const char* what, const Step& step, bool timed = false) {
  std::printf("%-44s %6ld KiB", what, step.kib);
  if (timed) std::printf(" %9.1f ms", step.ms);
  if (step.status != 0) std::printf("  (status %d: %s)", step.status, step.message.c_str());
  std::printf("\n");
}

// The largest database the formats hold, and the commands that read all of it.
void largest_database() {
  tx::test::TempDir drive;
  tx::test::on_drive(drive, [] {
    if (!tx::test::write_full_database(tx::kMaxModules, tx::kMaxIndexKeys)) {
      std::fprintf(stderr, "the largest database could not be written\n");
    }
  });
  std::printf("500 modules each needing the 499 others, 32766 PUBLIC names (written record by record)\n");
  report("  talmorex xref (every name)", run_process(drive.path(), {g_program, "xref"}), true);
  report("  talmorex xref --json", run_process(drive.path(), {g_program, "xref", "--json"}), true);
  // Its object files are not there: each is a line on stderr, status 1.
  report("  talmorex check --json", run_process(drive.path(), {g_program, "check", "--json"}), true);
}

// The steps after the build.
void steps(const fs::path& drive, const std::string& self, const char* label) {
  std::printf("%s\n", label);
  report("  talmorex xref (every name)", run_process(drive, {g_program, "xref"}));
  report("  talmorex xref --json (every name)", run_process(drive, {g_program, "xref", "--json"}));
  report("  talmorex make --list ALL.TLX (30000 names)",
         run_process(drive, {g_program, "make", "--list", "ALL.TLX"}));
  report("  choice 1, every routine marked", run_process(drive, {self, "--choice-one"}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--choice-one") return choice_one();
  if (argc > 1) g_program = argv[1];  // another build of the program, to compare
  const std::string self = fs::canonical("/proc/self/exe").string();
  tx::test::TempDir drive;
  write_drive(drive.path());
  // One object file with a hole of 4 GB after its records.
  fs::resize_file(drive.path() / relative_path(7), 4 * kGiB + 3);
  // Directories that have just changed are listed afresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::printf("500 object files, 30000 PUBLIC names; peak resident size of each step\n");
  report("talmorex build (one object file of 4 GB)", run_process(drive.path(), {g_program, "build"}));
  write_defaults_and_list(drive.path());
  steps(drive.path(), self, "database and defaults files as the build writes them:");
  for (const auto& [name, size] : {std::pair{"TALMOREX.PTR", 3 * kGiB}, std::pair{"TALMOREX.IDX", 6 * kGiB},
                                   std::pair{"TALMOREX.ODB", 3 * kGiB}, std::pair{"TALMOREX.DEF", 3 * kGiB}}) {
    fs::resize_file(drive.path() / name, size);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  steps(drive.path(), self, "the same files grown to 3 and 6 GB:");
  largest_database();
  return 0;
}
