// The database's four files change together: a build puts its new files in
// place through a commit record, and every open of the database first puts
// right a switch that a build left unfinished, so that a reader meets the
// whole old database or the whole new one. One build writes at a time,
// under the writer's lock; readers never wait for it.
#include <iterator>
#include <string>
#include <vector>

#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

std::vector<std::string> switched_files() { return {std::begin(kDatabaseFiles), std::end(kDatabaseFiles)}; }

}  // namespace

void settle_database() {
  const std::vector<std::string> names = switched_files();
  SwitchState state = SwitchState::kNone;
  // Anyone may finish the renames of a whole new set (a rename that fails
  // is tried again below); what is left then is the record's removal.
  (void)finish_switch(kCommitRecord, names, false, state);
  if (state == SwitchState::kNone) return;
  // The record is the lock holder's to remove, and a set that is not whole
  // its to drop. While a build holds the lock, it does that itself.
  WriterLock lock;
  if (lock.take(kWriterLock) != doserr::kOk || !lock.held()) return;
  (void)finish_switch(kCommitRecord, names, true, state);  // what fails waits for the next open
}

int begin_database_write(WriterLock& lock) {
  if (const int err = lock.take(kWriterLock); err != doserr::kOk) return err;
  std::vector<std::string> names = switched_files();
  SwitchState state = SwitchState::kNone;
  if (const int err = finish_switch(kCommitRecord, names, true, state); err != doserr::kOk) return err;
  // No build is alive but this one: every new file of these names that is
  // still about is a dead build's.
  names.push_back(kCommitRecord);
  (void)remove_left_over_files(names);  // how many went is nobody's business
  return doserr::kOk;
}

int commit_database(Replacement& files) { return files.commit(kCommitRecord); }

}  // namespace tx
