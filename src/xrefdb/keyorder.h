// The key order that an open index keeps beside its record-by-record state.
// Private to this folder: only the KEYF modules read or change it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "xrefdb/xrefdb.h"

namespace tx {

// Kept beside the record-by-record state so that finds and inserts on a
// tree known to be a proper search tree go by key order instead of walking
// a chain that may be as deep as the index. It never decides anything that
// the walk would decide differently, and it is dropped the moment the files
// could disagree with it.
struct IndexOrder {
  struct Links {
    bool in_tree = false;
    int left = 0;
    int right = 0;
    int data = 0;
  };
  // Where the descent of a find ends, for every key, in a tree that is no
  // proper search tree: worked out once at the open from the links as they
  // are, so that finds on a damaged tree still cost no walk each.
  struct FindMap {
    bool valid = false;
    int key_length = 0;
    std::string stops;          // the keys that a find stops at as found, ascending, K bytes each
    std::vector<int> found_at;  // by stop: its record
    std::vector<int> ends_at;   // keys below stop 0, between stops j - 1 and j, above the last: the
                                // record the descent ends at (not found)
  };
  bool valid = false;          // the left and right links make a proper search tree
  bool parents_agree = false;  // and every node's parent link names its parent
  std::multimap<std::string, int> keys;  // tree nodes in key order (equal keys in tree order)
  std::vector<Links> links;              // by record number
  FindMap finds;                         // when not valid: the finds
};

}  // namespace tx
