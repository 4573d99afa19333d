#pragma once
// The grouping by contents over the size-sorted FileIndex: the leader loop, with
// the content of each size run worked out ahead on worker threads.

namespace dups {

class HashCacheSource;

// Groups the size-sorted files by contents: clears the groups and tags, tells the
// observer the stage's total work (clusters), and runs the leader loop until its
// end or until the observer says stop. With a source, the pass takes its hash
// cache (--cache) from it and writes what it learnt when it ends.
void RunContentPass(HashCacheSource* caches);

}  // namespace dups
