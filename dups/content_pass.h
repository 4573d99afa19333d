#pragma once
// The grouping by contents over the size-sorted FileIndex: the leader loop, with
// the content of each size run worked out ahead on worker threads.

namespace dups {

// Steps 3 to 5 of the grouping: clears the groups, sets the progress total and
// runs the leader loop until its end or an Esc.
void RunContentPass();

}  // namespace dups
