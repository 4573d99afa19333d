/*
 * Compares the marked file's contents with those of the current line.
 */
#pragma once
#include "scan/catalog.h"
#include "ui/list_window.h"

namespace fileops {

void CompareWithMarked(scan::Catalog& catalog, ui::ListViewState& list);

}  // namespace fileops
