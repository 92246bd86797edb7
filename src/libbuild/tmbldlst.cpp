// TMBLDLST: the PUBLIC names of the database, in key order, into the name
// list for the routine selection.
#include "libbuild/libbuild.h"
#include "ui/ui.h"

namespace tx {

void TMBLDLST(TextList& names, IndexTable& table) {
  TMTITLE("WORKING", kNoFooter);
  VIDTEXT("Retrieving list of publics", 12, 28, attr::kWorking);
  retrieve_public_names(names, table);
}

int retrieve_public_names(TextList& names, IndexTable& table) {
  // An index the caller holds open already is used as it is.
  DatabaseReader db(table);
  db.open_index();
  const int handle = db.index();
  // The list is sized by the pointer file; an index that holds more keys
  // than that must not write past it.
  const int cap = capacity(names);
  int stored = 0;
  std::string key;
  int data = 0;
  int position = 0;
  KEYFFIRS(handle, table, key, data, position);
  if (stored < cap) {
    std::string text = key;
    names[static_cast<std::size_t>(++stored)] = TRIMFIXD(text);
  }
  while (stored < cap) {
    std::string next_key = key;
    int next_data = data;
    int next_position = position;
    KEYFNEXT(handle, table, next_key, next_data, next_position);
    if (next_key == key && next_data == data && next_position == position) break;
    key = next_key;
    data = next_data;
    position = next_position;
    std::string text = key;
    names[static_cast<std::size_t>(++stored)] = TRIMFIXD(text);
  }
  return stored;
}

}  // namespace tx
