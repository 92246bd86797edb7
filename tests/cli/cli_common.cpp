#include "cli/cli_common.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell/shell.h"
#include "platform/scriptcon.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {

Result run_talmorex(ScriptedHost& host, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& dir) {
  std::map<std::string, std::string> vars = {
      {"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", host.drive().path().string()},
      {"TALMOREX_DRIVES", "C=" + host.drive().path().string()},
  };
  for (const auto& [name, value] : env) vars[name] = value;
  std::vector<std::string> environment;
  for (const auto& [name, value] : vars) environment.push_back(name + "=" + value);
  const std::string where = dir.empty() ? host.drive().path().string() : (host.drive().path() / dir).string();
  return run_process(TALMOREX_BINARY, args, environment, where);
}

omf::Bytes module(const std::string& name, const std::vector<std::string>& publics,
                  const std::vector<std::string>& externals, const Comments& comments) {
  omf::ModuleParts parts;
  parts.name = name;
  parts.publics = publics;
  parts.externals = externals;
  parts.comments = comments;
  for (const auto& c : comments) {
    if (c.first == 0x00) parts.translator.clear();
  }
  return omf::make_module(parts);
}

bool have_python() { return !find_program("python3").empty(); }

std::optional<std::string> canonical_json(const std::string& text) {
  const std::string python = find_program("python3");
  if (python.empty()) {
    ADD_FAILURE() << "python3 is not there";
    return std::nullopt;
  }
  const Result run = run_process(
      python,
      {"-c",
       "import json,sys\n"
       "data = json.load(sys.stdin)\n"
       "sys.stdout.write(json.dumps(data, sort_keys=True, separators=(',', ':'), ensure_ascii=True))\n"},
      {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"}, "/", text);
  if (run.status != 0) {
    ADD_FAILURE() << "not JSON: " << run.err << "\n" << text;
    return std::nullopt;
  }
  return run.out;
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl + 1;
  }
  return lines;
}

std::string unix_lines(const std::string& crlf_text) {
  std::string out;
  for (const std::string& line : text_lines(crlf_text)) out += line + "\n";
  return out;
}

std::vector<std::string> screen_build(ScriptedHost& host, const std::vector<std::string>& keys) {
  reset_tag_direction();
  host.con().add_keys(keys);
  IndexTable table{};
  try {
    TMLBMAKE(table);
  } catch (const RestartSignal&) {
    ADD_FAILURE() << "the scripted build restarted";
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "the scripted build wanted more keys";
  }
  close_all_files();
  return database_files(host);
}

std::vector<std::string> database_files(ScriptedHost& host) {
  std::vector<std::string> files;
  for (const char* name : {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"}) {
    files.push_back(host.drive().exists(name) ? host.drive().read(name) : "(missing)");
  }
  return files;
}

::testing::AssertionResult same_files(const std::vector<std::string>& got,
                                      const std::vector<std::string>& expected) {
  static const char* const kNames[] = {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"};
  for (std::size_t f = 0; f < got.size() && f < expected.size() && f < 4; ++f) {
    const std::string& a = got[f];
    const std::string& b = expected[f];
    if (a == b) continue;
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return ::testing::AssertionFailure() << kNames[f] << " differs from byte " << at << " (" << a.size()
                                         << " bytes, expected " << b.size() << ")";
  }
  if (got.size() != expected.size()) return ::testing::AssertionFailure() << "not the same files";
  return ::testing::AssertionSuccess();
}

void remove_database(ScriptedHost& host) {
  for (const char* name : {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"}) {
    std::filesystem::remove(host.drive().path() / name);
  }
}

}  // namespace tx::test
