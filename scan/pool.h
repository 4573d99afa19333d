#pragma once
// A catalog's record pool: the block the records are packed in, the bytes in
// use, and the values kept beside it for the few files that need them
// (scan/file_links.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/memory.h"
#include "scan/tables.h"

namespace scan::detail {

// Values by record offset. Records are added at rising offsets, so appending
// keeps the keys sorted and a lookup is a binary search; the two arrays take
// twelve bytes an entry for the 64-bit values.
template <typename T>
class ValuesApart {
 public:
  // Drops the entries at or past `file` (left by a record that was not kept).
  void DropFrom(Offset file) {
    if (keys_.empty() || keys_.back() < file) return;
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), file);
    values_.resize(static_cast<size_t>(at - keys_.begin()));
    keys_.erase(at, keys_.end());
  }
  // Appends past every key; throws std::bad_alloc with nothing added.
  void Append(Offset file, T value) {
    Reserve(keys_);
    Reserve(values_);
    keys_.push_back(file);
    values_.push_back(value);
  }
  // The value kept for `file` (0 when there is none).
  T Find(Offset file) const {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), file);
    if (at != keys_.end() && *at == file) return values_[static_cast<size_t>(at - keys_.begin())];
    const auto later = later_.find(file);
    return later == later_.end() ? T{} : later->second;
  }
  // Sets a value anywhere; throws std::bad_alloc with nothing changed. A key
  // not appended with its record goes in a map beside the arrays, so that
  // setting many costs no move of the arrays each.
  void Set(Offset file, T value) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), file);
    if (at != keys_.end() && *at == file) {
      values_[static_cast<size_t>(at - keys_.begin())] = value;
      return;
    }
    later_[file] = value;
  }
  void Clear() {
    std::vector<Offset>().swap(keys_);
    std::vector<T>().swap(values_);
    later_.clear();
  }

 private:
  // Room for one more, grown by half (not doubled): a tree where every file
  // needs the table must not cost twice its entries.
  template <typename V>
  static void Reserve(std::vector<V>& values) {
    if (values.size() < values.capacity()) return;
    values.reserve(values.size() + values.size() / 2 + 64);
  }

  std::vector<Offset> keys_;
  std::vector<T> values_;
  std::unordered_map<Offset, T> later_;
};

struct PoolSides {
  std::unordered_map<Offset, uint32_t> linkCounts;
  ValuesApart<uint64_t> wideSizes;
  ValuesApart<uint64_t> wideInodes;
  ValuesApart<int64_t> ctimesApart;
};

struct Pool {
  host::ReservedBlock block{true};
  size_t capacity = 0;
  size_t used = 0;
  PoolSides sides;
};

// The pool the record accessors read: that of the catalog made, grown or let go
// last. The accessors run in the inner loops of every sort and pass, so they
// reach it through this one variable rather than through a catalog per call.
struct PoolInUse {
  uint8_t* base = nullptr;
  size_t end = 0;
  PoolSides* sides = nullptr;
};
extern PoolInUse poolInUse;

}  // namespace scan::detail
