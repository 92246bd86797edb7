// Files replaced only when whole. Each name added gets a new, empty file
// beside its old one, under a name no DOS name can be (a leading period);
// every open of the name reaches the new file from then on. The commit makes
// the new files durable and renames each over its old file, the program's
// ending signals held off meanwhile; a discard, and a signal that ends the
// program, removes them. A failed write to a new file is remembered, and
// then the commit replaces nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/openfile.h"
#include "platform/safewrite.h"

namespace tx {

void ReplacedFile::fail(int code) {
  if (error != 0) return;
  error = code;
  failed_at = ++*failures;
}

bool replacement_path(int drive, const std::vector<std::string>& comps, std::string& host_path) {
  for (auto& f : host().replaced) {
    if (f->drive == drive && f->comps == comps && !f->temp.empty()) {
      host_path = f->temp;
      return true;
    }
  }
  return false;
}

Replacement::~Replacement() { discard(); }

int Replacement::add(const std::string& name) {
  NameTarget target;
  int err = resolve_target(name, target);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  if (target.comps.empty() || target.kind == EntryKind::Directory || target.kind == EntryKind::Other) {
    return doserr::kAccessDenied;
  }
  std::string already;
  if (replacement_path(target.drive, target.comps, already)) return doserr::kAccessDenied;
  // A file that may not be written is not replaced either.
  struct stat old{};
  const bool exists = target.kind == EntryKind::File && ::stat(target.host.c_str(), &old) == 0;
  if (exists && ::faccessat(AT_FDCWD, target.host.c_str(), W_OK, AT_EACCESS) != 0) {
    return doserr::kAccessDenied;
  }
  // Beside the old file, under a name that no DOS name reaches: DOSBox's
  // alias of ".+NAME-XXXXXX" begins with the +, which DOS names cannot hold.
  const auto slash = target.host.rfind('/');
  std::string temp = target.host.substr(0, slash + 1) + ".+" + target.host.substr(slash + 1) + "-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return write_error_code(errno);
  // The new file gets the old one's mode and owner, or those a new file gets.
  if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the owner's own files can be given away; it stays ours.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
  }
  auto file = std::make_shared<ReplacedFile>();
  file->name = name;
  file->drive = target.drive;
  file->comps = target.comps;
  file->target = target.host;
  file->temp = temp;
  file->fd = fd;
  // The new files of one replacement count their failures together.
  file->failures = files_.empty() ? std::make_shared<long>(0) : files_.front()->failures;
  file->slot = hold_scratch_file(temp);
  if (file->slot < 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return doserr::kTooManyOpen;
  }
  files_.push_back(file);
  host().replaced.push_back(file);
  return doserr::kOk;
}

namespace {

const ReplacedFile* first_failed(const std::vector<std::shared_ptr<ReplacedFile>>& files) {
  const ReplacedFile* first = nullptr;
  for (auto& f : files) {
    if (f->error != doserr::kOk && (first == nullptr || f->failed_at < first->failed_at)) first = f.get();
  }
  return first;
}

}  // namespace

int Replacement::error() const {
  const ReplacedFile* f = first_failed(files_);
  return f != nullptr ? f->error : doserr::kOk;
}

std::string Replacement::failed_name() const {
  if (!failed_.empty()) return failed_;
  const ReplacedFile* f = first_failed(files_);
  return f != nullptr ? f->name : std::string{};
}

namespace {

// Closes the file numbers still open on the replacement's new files (their
// last lines are written now, and their failures kept); discard drops them.
void close_numbers_on(const std::vector<std::shared_ptr<ReplacedFile>>& replaced) {
  auto& files = host().files;
  for (auto it = files.begin(); it != files.end();) {
    auto& r = it->second->replaced;
    if (r && std::find(replaced.begin(), replaced.end(), r) != replaced.end()) {
      (void)it->second->finish();  // a failure is kept by the new file, for the commit
      it = files.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

// Every byte of the new files on the disk before any old file goes. The
// DOS error of the first failure (a write told before, or the sync), with
// failed_ set; the new files are left for the caller to discard.
int Replacement::make_durable() {
  failed_.clear();
  close_numbers_on(files_);
  const ReplacedFile* bad = first_failed(files_);
  for (auto& f : files_) {
    if (bad != nullptr) break;
    if (::fsync(f->fd) != 0) f->fail(write_error_code(errno));
    if (::close(f->fd) != 0) f->fail(write_error_code(errno));
    f->fd = -1;
    if (f->error != doserr::kOk) bad = f.get();
  }
  if (bad == nullptr) return doserr::kOk;
  failed_ = bad->name;
  return bad->error;
}

int Replacement::commit() {
  int err = make_durable();
  if (err == doserr::kOk) {
    EndingSignalsHeld held;
    for (auto& f : files_) {
      if (::rename(f->temp.c_str(), f->target.c_str()) != 0) {
        f->fail(write_error_code(errno));
        err = f->error;
        failed_ = f->name;
        break;
      }
      release_scratch_file(f->slot);
      f->slot = -1;
      f->temp.clear();
    }
  }
  discard();
  forget_listings();
  return err;
}

int Replacement::commit(const std::string& record) {
  int err = make_durable();
  if (err == doserr::kOk) err = commit_through_record(files_, record, failed_);
  discard();
  forget_listings();
  return err;
}

void Replacement::discard() {
  if (files_.empty()) return;
  close_numbers_on(files_);
  auto& list = host().replaced;
  for (auto& f : files_) {
    if (f->fd >= 0) ::close(f->fd);
    f->fd = -1;
    if (!f->temp.empty()) ::unlink(f->temp.c_str());
    f->temp.clear();
    release_scratch_file(f->slot);
    f->slot = -1;
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
  }
  files_.clear();
}

}  // namespace tx
