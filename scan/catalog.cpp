/*
 * Points the one global pool record at a catalog's pool.
 */
#include "scan/catalog.h"

namespace scan {

namespace detail {

PoolInUse poolInUse;

}  // namespace detail

Catalog::Catalog() { UsePool(); }

Catalog::~Catalog() {
  // Another catalog may have taken over since; its record must stay.
  if (detail::poolInUse.sides == &pool.sides) detail::poolInUse = {};
}

void Catalog::UsePool() { detail::poolInUse = {pool.block.data(), pool.used, &pool.sides}; }

}  // namespace scan
