#include "dups/sort_phase.h"

#include <algorithm>
#include <new>

#include "app/state.h"
#include "dups/progress.h"
#include "platform/winkit.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace dups {

namespace {

// The passes run on the index itself, the rank of each entry beside it. All
// their scratch is taken before the first pass, so memory refused on the way
// leaves the index as it was. The duplicate list, not yet filled when the sort
// runs, lends its block as the passes' second buffer.
void SortRanked(std::vector<scan::Offset>& index, uint32_t n, const SortWork& work,
                IndexRanker ranker) try {
  Ranking ranking = ranker(index);
  std::vector<uint32_t> spare;
  std::vector<uint32_t>& list = scan::DuplicateList;
  const bool borrowList = scan::DuplicateCount == 0 && list.size() == n;
  if (borrowList) spare.swap(list);
  struct GiveBack {
    std::vector<uint32_t>& spare;
    std::vector<uint32_t>& list;
    bool borrowed;
    ~GiveBack() {
      if (!borrowed) return;
      std::fill(spare.begin(), spare.end(), 0);
      list.swap(spare);
    }
  } giveBack{spare, list, borrowList};
  GapSortBeside(index, ranking.rank, ranking.count, spare, [&](uint32_t gap) {
    ProgressDone = static_cast<int32_t>(FinishedGapsWork(n, gap) / work.scale);
    ProgressUpdate();
    return app::AbortRequested == 0;
  });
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
