#include "scan/file_links.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

namespace scan {

namespace {

std::unordered_map<Offset, uint32_t> linkCounts;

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

ValuesApart<uint64_t> wideSizes;
ValuesApart<uint64_t> wideInodes;
ValuesApart<int64_t> ctimesApart;

}  // namespace

namespace detail {

bool NoteFileLinks(Offset file, uint32_t links) {
  try {
    linkCounts[file] = links;
    return true;
  } catch (const std::bad_alloc&) {
    ReportMemoryFailure();
    return false;
  }
}

void ForgetFileLinks() {
  linkCounts.clear();
  wideSizes.Clear();
  wideInodes.Clear();
  ctimesApart.Clear();
}

void SetFileLinks(Offset file, uint32_t links) {
  if (links > 1) {
    try {
      linkCounts[file] = links;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  linkCounts.erase(file);
}

bool NoteWideValues(Offset file, const FindBlock& block, bool wideSize, bool wideInode,
                    bool ctimeApart) {
  wideSizes.DropFrom(file);
  wideInodes.DropFrom(file);
  ctimesApart.DropFrom(file);
  try {
    if (wideSize) wideSizes.Append(file, block.size);
    if (wideInode) wideInodes.Append(file, block.inode);
    if (ctimeApart) ctimesApart.Append(file, block.ctimeNs);
    return true;
  } catch (const std::bad_alloc&) {
    wideSizes.DropFrom(file);
    wideInodes.DropFrom(file);
    ReportMemoryFailure();
    return false;
  }
}

uint64_t WideSize(Offset file) { return wideSizes.Find(file); }
uint64_t WideInode(Offset file) { return wideInodes.Find(file); }
int64_t CtimeApart(Offset file) { return ctimesApart.Find(file); }

bool SetCtimeApart(Offset file, int64_t ctimeNs) {
  try {
    ctimesApart.Set(file, ctimeNs);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace detail

uint32_t FileLinks(Offset file) {
  const auto found = linkCounts.find(file);
  return found == linkCounts.end() ? 1 : found->second;
}

}  // namespace scan
