#include "dups/sort_phase.h"

#include <new>

#include "platform/state.h"
#include "ui/progress.h"
#include "platform/winkit.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace dups {

namespace {

// The index is rewritten only once the new order is complete, so memory refused
// on the way leaves it as it was.
void SortRanked(std::vector<scan::Offset>& index, uint32_t n, const SortWork& work,
                IndexRanker ranker) try {
  const Ranking ranking = ranker(index);
  std::vector<uint32_t> order(n);
  for (uint32_t k = 0; k < n; ++k) order[k] = k;
  GapSortByRank(order, ranking, [&](uint32_t gap) {
    ProgressDone = static_cast<int32_t>(FinishedGapsWork(n, gap) / work.scale);
    ProgressUpdate();
    return app::AbortRequested == 0;
  });
  std::vector<scan::Offset> sorted(n);
  for (uint32_t k = 0; k < n; ++k) sorted[k] = index[order[k]];
  index.swap(sorted);
} catch (const std::bad_alloc&) {
}

}  // namespace

void SortFileIndex(std::string_view message, IndexRanker ranker) {
  if (!scan::FileIndexExists) return;
  ui::ShowMessage(message);
  ProgressStart();
  std::vector<scan::Offset>& index = scan::FileIndex;
  const auto n = static_cast<uint32_t>(index.size());
  const SortWork work = EstimateSortWork(n);
  ProgressTotal = static_cast<int32_t>(work.estimate / work.scale);
  ProgressUpdate();
  if (!app::AbortRequested && n > 1) SortRanked(index, n, work, ranker);
  platform::WinShow(ui::ProgressWindow, 0);
}

}  // namespace dups
