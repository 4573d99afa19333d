#pragma once
#include <cstdint>
#include <vector>

namespace dups {

// The ranks the name sort leaves beside the index, for the grouping after it:
// equal ranks are equal names, so the grouping reads no names. They hold for the
// index and the pool they were made from, which the fingerprint stands for; a
// grouping that finds other tables (rebuilt, or never sorted) compares names.
struct NameRanks {
  std::vector<uint32_t> rank;
  uint64_t fingerprint = 0;
};

NameRanks SortByName();
void IdentifyByName(const NameRanks& ranks = {});

}  // namespace dups
