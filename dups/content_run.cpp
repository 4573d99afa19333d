#include "dups/content_run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <utility>

#include "dups/leader_replay.h"
#include "host/files.h"
#include "host/limits.h"

namespace dups {

namespace {

constexpr int32_t kUnset = -1;
// Runs of small files are read and compared by one job.
constexpr uint64_t kSmallFile = 64 * 1024;
constexpr size_t kSmallRunGroups = 256;

// Groups in the order of their first names, each group's names in order. The
// names are sorted by inode once (two words a name) rather than put in a tree,
// and the groups are taken at their exact count: a run may hold most files.
void GroupByInode(RunWork& run) {
  const std::vector<FileRef>& files = run.input.files;
  const auto n = static_cast<uint32_t>(files.size());
  auto inodeOf = [&](uint32_t name) {
    const host::FileIdentity& id = files[name].expected;
    return std::pair(id.device, id.inode);
  };
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const auto ia = inodeOf(a), ib = inodeOf(b);
    return ia != ib ? ia < ib : a < b;
  });
  // The first name of each name's inode.
  std::vector<uint32_t> first(n);
  uint32_t groups = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const bool same = k > 0 && inodeOf(order[k - 1]) == inodeOf(order[k]);
    first[order[k]] = same ? first[order[k - 1]] : order[k];
    groups += same ? 0 : 1;
  }
  // Each group's names side by side in one block, in name order.
  std::vector<uint32_t>& groupOf = order;  // by first name, from here on
  std::vector<uint32_t> ends(groups, 0);
  for (uint32_t name = 0, g = 0; name < n; ++name) {
    if (first[name] == name) groupOf[name] = g++;
    ++ends[groupOf[first[name]]];
  }
  for (uint32_t g = 1; g < groups; ++g) ends[g] += ends[g - 1];
  run.names.resize(n);
  for (uint32_t name = n; name-- > 0;) run.names[--ends[groupOf[first[name]]]] = name;
  run.groups.resize(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t end = g + 1 < groups ? ends[g + 1] : n;
    run.groups[g].names = std::span<const uint32_t>(run.names.data() + ends[g], end - ends[g]);
  }
  run.openable.assign(run.input.files.size(), 0);
  run.confirmed.assign(run.groups.size(), Confirm::Differ);
  run.needRead = run.input.size > 0 && run.groups.size() > 1;
  run.whole = run.needRead && run.input.size <= kSmallFile && run.groups.size() <= kSmallRunGroups;
}

// Splits `members` into runs of equal key, keeping group order inside each; a
// member alone with its key is left out (nothing is compared with it), so that a
// run of many different files makes no part for each.
template <class KeyOf>
std::vector<std::vector<uint32_t>> SplitBy(std::vector<uint32_t> members, KeyOf keyOf) {
  std::stable_sort(members.begin(), members.end(),
                   [&](uint32_t x, uint32_t y) { return keyOf(x) < keyOf(y); });
  std::vector<std::vector<uint32_t>> parts;
  for (size_t k = 0; k < members.size();) {
    size_t end = k + 1;
    while (end < members.size() && keyOf(members[end - 1]) == keyOf(members[end])) ++end;
    if (end - k >= 2)
      parts.emplace_back(members.begin() + static_cast<std::ptrdiff_t>(k),
                         members.begin() + static_cast<std::ptrdiff_t>(end));
    k = end;
  }
  return parts;
}

std::vector<uint32_t> Readable(const RunWork& run, const std::vector<uint32_t>& groups) {
  std::vector<uint32_t> readable;
  for (uint32_t g : groups) {
    if (!run.groups[g].failed && run.groups[g].reader >= 0) readable.push_back(g);
  }
  return readable;
}

std::vector<uint32_t> AllGroups(const RunWork& run) {
  std::vector<uint32_t> all(run.groups.size());
  for (uint32_t g = 0; g < all.size(); ++g) all[g] = g;
  return all;
}

// With --cache: the hashes the cache holds for the group's reader, looked up
// once. Only ever used to tell groups apart; equal ones are compared as ever.
void LookUpCached(HashCache* cache, InodeGroup& group, const host::File& file) {
  CacheKey key;
  if (cache == nullptr || group.cached || !KeyOf(file, key)) return;
  group.cached = std::make_unique<GroupCache>();
  group.cached->key = key;
  cache->Lookup(key, group.cached->known);
}

// What the cache holds for the group (nothing without one).
const CachedHashes& Known(const InodeGroup& group) {
  static const CachedHashes kNothing;
  return group.cached ? group.cached->known : kNothing;
}

// The hash the first stage compares: the full one when a small run is read
// whole past its edges, else that of the first and last blocks.
bool FirstStageHash(const RunWork& run, const CachedHashes& known, Hash128& out) {
  if (run.whole && run.input.size > kEdgeCovers) {
    out = known.full;
    return known.haveFull;
  }
  out = known.edge;
  return known.haveEdge;
}

// With --cache, before anything is opened: each group is looked up under the
// identity the scan saw. When every group of the run has a stored hash, a
// single name whose hash no other group shares differs from all of them and is
// settled without opening it, as a class of its own, as reading it would have
// left it. Groups that agree with another, or hold several names, go through
// the stages as ever; their probe looks them up again under the open file's own
// identity, which is also the key anything learnt is stored under.
void RuleOutByCache(RunWork& run) {
  HashCache* cache = run.cache;
  if (cache == nullptr || !run.needRead) return;
  std::vector<Hash128> hashes(run.groups.size());
  for (size_t g = 0; g < run.groups.size(); ++g) {
    const host::FileIdentity& seen = run.input.files[run.groups[g].names[0]].expected;
    CachedHashes known;
    if (!cache->Lookup({seen.device, seen.inode, seen.size, seen.mtimeNs, seen.ctimeNs}, known) ||
        !FirstStageHash(run, known, hashes[g]))
      return;
  }
  std::vector<uint32_t> order = AllGroups(run);
  std::sort(order.begin(), order.end(),
            [&](uint32_t x, uint32_t y) { return hashes[x] < hashes[y]; });
  for (size_t k = 0; k < order.size(); ++k) {
    const bool alone = (k == 0 || hashes[order[k - 1]] != hashes[order[k]]) &&
                       (k + 1 == order.size() || hashes[order[k + 1]] != hashes[order[k]]);
    InodeGroup& group = run.groups[order[k]];
    if (!alone || group.names.size() != 1) continue;
    group.ruledOut = true;
    (run.whole ? group.full : group.edge) = hashes[order[k]];
  }
}

// Keeps a hash just computed for the cache.
void Learn(InodeGroup& group, bool edge, const Hash128& hash) {
  if (!group.cached) return;
  CachedHashes& known = group.cached->known;
  (edge ? known.haveEdge : known.haveFull) = true;
  (edge ? known.edge : known.full) = hash;
  group.cached->learnt = true;
}

// Each group's bytes of a whole small run, and the byte after them (a read
// that gets it finds the file grown), in a place of their own that starts on a
// cache line.
size_t KeptStride(const RunWork& run) { return (size_t(run.input.size) + 1 + 63) / 64 * 64; }

// The bytes a whole small file's probe read (all of it), kept for its byte
// comparison. Only the groups that are compared are kept, each in the next
// place free.
uint8_t* KeptBytes(const RunWork& run, WorkerTools& tools, size_t group) {
  return tools.kept.data() + (run.kept[group] - 1) * KeptStride(run);
}

// Places for `count` more groups' bytes, the first at the returned place.
uint32_t MakePlaces(RunWork& run, WorkerTools& tools, size_t count) {
  const uint32_t first = run.keptCount;
  run.keptCount += uint32_t(count);
  if (tools.kept.size() < run.keptCount * KeptStride(run))
    tools.kept.resize(run.keptCount * KeptStride(run));
  return first;
}

void Keep(RunWork& run, const InodeGroup& group, WorkerTools& tools) {
  const size_t g = size_t(&group - run.groups.data());
  run.kept[g] = MakePlaces(run, tools, 1) + 1;
  std::memcpy(KeptBytes(run, tools, g), tools.buffers.a.data(), size_t(run.input.size));
}

// Opens every name of a group; the first that opens as scanned is the one read:
// its first and last blocks, or (whole) all of it.
// A probe may be run again from its start (the worker ran short and retries).
void Probe(RunWork& run, InodeGroup& group, WorkerTools& tools, bool whole) {
  group.reader = -1;
  group.failed = false;
  if (group.ruledOut) {
    group.reader = static_cast<int32_t>(group.names[0]);
    run.openable[group.names[0]] = 1;
    return;
  }
  for (uint32_t name : group.names) run.openable[name] = 0;
  for (uint32_t name : group.names) {
    host::File file;
    if (!OpenAsScanned(run.input.files[name], tools.dirs, file)) continue;
    run.openable[name] = 1;
    if (group.reader >= 0) continue;
    group.reader = static_cast<int32_t>(name);
    if (!run.needRead) continue;
    LookUpCached(run.cache, group, file);
    if (run.input.size <= kEdgeCovers || !whole) {
      Hash128& out = whole ? group.full : group.edge;
      if (Known(group).haveEdge) {
        out = Known(group).edge;
        continue;
      }
      group.failed = !EdgeHash(file, run.input.size, tools.buffers, out);
      if (!group.failed) Learn(group, true, out);
      if (!group.failed && whole) Keep(run, group, tools);
    } else {
      if (Known(group).haveFull) {
        group.full = Known(group).full;
        continue;
      }
      group.failed = !HashWhole(file, run.input.size, tools.buffers, tools.stop, group.full);
      if (!group.failed) Learn(group, false, group.full);
    }
  }
}

// The hashes learnt in this run go to the cache, of groups still readable.
void StoreLearnt(RunWork& run) {
  HashCache* cache = run.cache;
  if (cache == nullptr) return;
  for (const InodeGroup& group : run.groups)
    if (group.cached && group.cached->learnt && !group.failed)
      cache->Store(group.cached->key, group.cached->known);
}

Confirm ConfirmPair(RunWork& run, uint32_t leader, uint32_t member, WorkerTools& tools) {
  return ConfirmSame(run.input.files[run.groups[leader].reader],
                     run.input.files[run.groups[member].reader], tools.dirs, run.input.size,
                     tools.buffers, tools.stop);
}

// A pair of a whole small run: compared as their probes read them when both
// were kept, else read again.
Confirm ConfirmKept(RunWork& run, uint32_t leader, uint32_t member, WorkerTools& tools) {
  if (leader < run.kept.size() && member < run.kept.size() && !run.groups[leader].failed &&
      !run.groups[member].failed && run.kept[leader] != 0 && run.kept[member] != 0) {
    const bool same = std::memcmp(KeptBytes(run, tools, leader), KeptBytes(run, tools, member),
                                  size_t(run.input.size)) == 0;
    return same ? Confirm::Equal : Confirm::Differ;
  }
  return ConfirmPair(run, leader, member, tools);
}

// The leader's equal files make a class; the files that differed from it are
// compared again among themselves, with the first of them as the leader.
std::vector<std::vector<uint32_t>> Resolve(RunWork& run) {
  std::vector<std::vector<uint32_t>> again;
  for (const auto& bucket : run.confirmBuckets) {
    const uint32_t leader = bucket[0];
    bool leaderFailed = false;
    for (size_t k = 1; k < bucket.size(); ++k) {
      const Confirm result = run.confirmed[bucket[k]];
      leaderFailed |= result == Confirm::LeaderFailed || result == Confirm::Stopped;
    }
    if (leaderFailed) run.groups[leader].failed = true;
    std::vector<uint32_t> rest;
    for (size_t k = 1; k < bucket.size(); ++k) {
      const uint32_t g = bucket[k];
      const Confirm result = run.confirmed[g];
      if (result == Confirm::MemberFailed) {
        run.groups[g].failed = true;
      } else if (!leaderFailed && result == Confirm::Equal) {
        if (run.groups[leader].cls == kUnset) {
          run.groups[leader].cls = static_cast<int32_t>(run.nextClass++);
        }
        run.groups[g].cls = run.groups[leader].cls;
      } else {
        rest.push_back(g);
      }
    }
    if (rest.size() >= 2) again.push_back(std::move(rest));
  }
  return again;
}

// Classes by name: a group that could not be read has none, nor has a name that
// did not open; a group found equal to no other is a class of its own names.
void Finish(RunWork& run) {
  StoreLearnt(run);
  run.classes.assign(run.input.files.size(), LeaderReplay::kNoClass);
  int32_t shared = kUnset;  // empty files, or a single inode: one class, nothing read
  for (InodeGroup& group : run.groups) {
    if (group.failed || group.reader < 0) continue;
    if (!run.needRead) {
      if (shared == kUnset) shared = static_cast<int32_t>(run.nextClass++);
      group.cls = shared;
    } else if (group.cls == kUnset) {
      group.cls = static_cast<int32_t>(run.nextClass++);
    }
    for (uint32_t name : group.names) {
      if (run.openable[name]) run.classes[name] = static_cast<uint32_t>(group.cls);
    }
  }
}

std::vector<Job> ConfirmJobs(RunWork& run) {
  std::vector<Job> jobs;
  for (const auto& bucket : run.confirmBuckets) {
    for (size_t k = 1; k < bucket.size(); ++k) {
      jobs.push_back({&run, JobKind::Confirm, bucket[0], bucket[k]});
    }
  }
  if (jobs.empty()) Finish(run);
  return jobs;
}

// The most bytes a whole small run keeps: those of its largest groups read in
// two blocks. A batch may keep larger files within it.
constexpr size_t kKeptBytes = kSmallRunGroups * ((kEdgeCovers + 1 + 63) / 64 * 64);
// A busy worker keeps a block this large for its next run rather than have it
// mapped, faulted in and unmapped again for each (unmapping stops the other
// workers' page faults meanwhile); an idle worker holds none.
constexpr size_t kKeptBetweenRuns = kKeptBytes;

size_t BytesToKeep(const RunWork& run) { return run.groups.size() * KeptStride(run); }

// No group of the run kept yet.
void MakeRoomToKeep(RunWork& run) {
  run.kept.assign(run.groups.size(), 0);
  run.keptCount = 0;
}

// The names a worker's batch opens, and by name its place among them.
thread_local std::vector<uint32_t> batchNames, batchSlots;
// A batch's files are read this many at a time (a round of the ring) to be
// hashed; only those whose hash another shares are read again, to be kept.
constexpr size_t kHashedAtOnce = 64;
thread_local ReadBytes batchBytes;
// By place in the batch: what the open file was when looked at after the read
// (looked at once, for its check and for the cache alike).
thread_local std::vector<host::FileIdentity> batchNow;
thread_local std::vector<uint8_t> batchLooked;  // 0 not yet, 1 regular, 2 not to be had

bool NowOf(const WorkerTools& tools, uint32_t slot, host::FileIdentity& now) {
  if (batchLooked[slot] == 0)
    batchLooked[slot] = host::FileBatch::Identity(tools.files[slot], batchNow[slot]) ? 1 : 2;
  now = batchNow[slot];
  return batchLooked[slot] == 1;
}

// With --cache: a hash read in a batch is kept for later runs when the file,
// looked at after the read, is still exactly the one the scan saw (its key is
// then the scan's identity). Up to twice the edge block the whole contents are
// also the first stage's hash.
void LearnTogether(RunWork& run, InodeGroup& group, const WorkerTools& tools) {
  host::FileIdentity now;
  const host::FileIdentity& seen = run.input.files[group.names[0]].expected;
  if (!NowOf(tools, batchSlots[group.names[0]], now) || now.device != seen.device ||
      now.inode != seen.inode || now.size != seen.size || now.mtimeNs != seen.mtimeNs ||
      now.ctimeNs != seen.ctimeNs)
    return;
  const CacheKey key{seen.device, seen.inode, seen.size, seen.mtimeNs, seen.ctimeNs};
  CachedHashes known;
  const bool edgeToo = run.input.size <= kEdgeCovers;
  if (run.cache->Lookup(key, known) && known.haveFull && known.full == group.full &&
      (known.haveEdge || !edgeToo))
    return;  // known already: nothing to write
  group.cached = std::make_unique<GroupCache>();
  group.cached->key = key;
  Learn(group, false, group.full);
  if (edgeToo) Learn(group, true, group.full);
}

// With the run's names open: the first name of each inode read, the bytes
// hashed and kept, and the identities that matter looked at; false when
// anything was not as expected. Groups the cache settled are not read.
bool ReadTogether(RunWork& run, WorkerTools& tools, const std::vector<uint32_t>& groups,
                  bool checkAll) {
  const size_t size = size_t(run.input.size), stride = KeptStride(run);
  batchNow.resize(batchNames.size());
  batchLooked.assign(batchNames.size(), 0);
  tools.readers.clear();
  for (uint32_t g : groups)
    tools.readers.push_back(tools.files[batchSlots[run.groups[g].names[0]]]);
  batchBytes.resize(std::min(groups.size(), kHashedAtOnce) * stride);
  const bool learn = run.cache != nullptr;
  for (size_t from = 0; from < groups.size(); from += kHashedAtOnce) {
    const std::span<host::BatchFile> round(tools.readers.data() + from,
                                           std::min(kHashedAtOnce, groups.size() - from));
    tools.batch.Read(round, batchBytes.data(), stride, size + 1);
    for (size_t k = 0; k < round.size(); ++k) {
      if (round[k].error != 0 || round[k].bytes != long(size)) return false;
      InodeGroup& group = run.groups[groups[from + k]];
      group.reader = int32_t(group.names[0]);
      group.full = ToHash128(batchBytes.data() + k * stride, size);
      if (learn) LearnTogether(run, group, tools);
    }
  }
  // The groups whose hash another shares, read again into places side by
  // side: the same bytes, or the file changed meanwhile.
  const std::vector<std::vector<uint32_t>> buckets =
      SplitBy(groups, [&](uint32_t g) { return run.groups[g].full; });
  std::vector<host::BatchFile>& again = tools.readers;
  std::vector<uint32_t> compared;
  again.clear();
  for (const auto& bucket : buckets) {
    for (uint32_t g : bucket) {
      compared.push_back(g);
      again.push_back(tools.files[batchSlots[run.groups[g].names[0]]]);
    }
  }
  if (!compared.empty()) {
    const uint32_t first = MakePlaces(run, tools, compared.size());
    tools.batch.Read(again, tools.kept.data() + first * stride, stride, size + 1);
    for (size_t k = 0; k < compared.size(); ++k) {
      const uint32_t g = compared[k];
      run.kept[g] = first + uint32_t(k) + 1;
      if (again[k].error != 0 || again[k].bytes != long(size) ||
          ToHash128(KeptBytes(run, tools, g), size) != run.groups[g].full)
        return false;
    }
  }
  bool ok = true;
  const auto check = [&](uint32_t g) {
    for (uint32_t name : run.groups[g].names) {
      host::FileIdentity now;
      const host::FileIdentity& expected = run.input.files[name].expected;
      ok = ok && NowOf(tools, batchSlots[name], now) && now.device == expected.device &&
           now.inode == expected.inode && now.size == expected.size;
    }
  };
  if (checkAll) {
    for (uint32_t g : groups) check(g);
    return ok;
  }
  for (uint32_t g : compared) check(g);
  for (uint32_t g : groups)
    if (run.groups[g].names.size() >= 2) check(g);
  return ok;
}

// Room for a batch of `n` files in the worker's tools. Whatever happens, the
// files are closed and their directories let go when it ends: a job that waits
// for its turn or is run again holds no handle.
class HeldBatch {
 public:
  HeldBatch(WorkerTools& tools, size_t n) : tools_(tools) {
    tools.holding.assign(n, nullptr);
    tools.files.assign(n, {});
    files_ = std::span<host::BatchFile>(tools.files.data(), n);
  }
  ~HeldBatch() {
    tools_.batch.Close(files_);
    for (DirCache::Handle& handle : tools_.holding) handle.reset();
  }
  HeldBatch(const HeldBatch&) = delete;
  HeldBatch& operator=(const HeldBatch&) = delete;
  std::span<host::BatchFile> files() const { return files_; }

 private:
  WorkerTools& tools_;
  std::span<host::BatchFile> files_;
};

// The names of a whole small run opened together, the first name of each inode
// read, and all closed together: a few calls for the run instead of several
// for each file. The identity of a name (still the file scanned) is looked at
// only where it matters: for the names of a group that shares its bytes with
// another group, or that has more than one name (a file whose bytes match no
// other file's is in no group, changed or not). A name that could not be
// opened or read as expected, or that changed, leaves the run to the probes
// one file at a time, which decide as ever; so does a run the worker cannot
// hold open at once. Only `groups` are opened (with --cache, not those it
// told apart); with `checkAll` every name's identity is looked at. True when
// all of them were read as expected.
bool ProbeTogether(RunWork& run, WorkerTools& tools, const std::vector<uint32_t>& groups,
                   bool checkAll) {
  batchSlots.assign(run.input.files.size(), 0);
  batchNames.clear();
  for (uint32_t g : groups) {
    for (uint32_t name : run.groups[g].names) {
      batchSlots[name] = uint32_t(batchNames.size());
      batchNames.push_back(name);
    }
  }
  const size_t n = batchNames.size();
  if (BytesToKeep(run) > kKeptBytes || n > tools.batchFiles) return false;
  bool ok = true;
  {
    const HeldBatch held(tools, n);
    for (size_t k = 0; k < n && ok; ++k) {
      const FileRef& ref = run.input.files[batchNames[k]];
      tools.holding[k] = tools.dirs.Get(ref.directory);
      tools.files[k] = {tools.holding[k].get(), ref.name};
      ok = tools.holding[k] != nullptr;
    }
    if (ok) tools.batch.Open(held.files());
    for (size_t k = 0; k < n && ok; ++k) ok = tools.files[k].error == 0;
    ok = ok && ReadTogether(run, tools, groups, checkAll);
  }
  if (ok)
    for (uint32_t name : batchNames) run.openable[name] = 1;
  return ok;
}

// Undoes what batches read, for the probes one file at a time.
void ForgetTogether(RunWork& run) {
  for (InodeGroup& group : run.groups) {
    group.reader = -1;
    if (!group.ruledOut) group.cached.reset();
  }
  std::fill(run.kept.begin(), run.kept.end(), 0);
  run.keptCount = 0;
  std::fill(run.openable.begin(), run.openable.end(), 0);
}

// With --cache: the groups of a whole run read in batches, the cache's hashes
// standing in for reading where they tell a group apart. Groups without a
// stored hash are read first; then every single-name group whose stored hash
// no other group shares (stored or just read) is settled unread, as its own
// class, and the rest are read. False when a batch failed.
bool ReadWithCache(RunWork& run, WorkerTools& tools, HashCache& cache) {
  std::vector<Hash128> hashes(run.groups.size());
  std::vector<uint8_t> known(run.groups.size(), 0);
  std::vector<uint32_t> unknown;
  for (uint32_t g = 0; g < run.groups.size(); ++g) {
    const host::FileIdentity& seen = run.input.files[run.groups[g].names[0]].expected;
    CachedHashes stored;
    known[g] =
        cache.Lookup({seen.device, seen.inode, seen.size, seen.mtimeNs, seen.ctimeNs}, stored) &&
        FirstStageHash(run, stored, hashes[g]);
    if (!known[g]) unknown.push_back(g);
  }
  if (!unknown.empty() && !ProbeTogether(run, tools, unknown, true)) return false;
  for (uint32_t g : unknown) hashes[g] = run.groups[g].full;
  std::vector<uint32_t> order = AllGroups(run), rest;
  std::sort(order.begin(), order.end(),
            [&](uint32_t x, uint32_t y) { return hashes[x] < hashes[y]; });
  for (size_t k = 0; k < order.size(); ++k) {
    const uint32_t g = order[k];
    const bool alone = (k == 0 || hashes[order[k - 1]] != hashes[g]) &&
                       (k + 1 == order.size() || hashes[order[k + 1]] != hashes[g]);
    InodeGroup& group = run.groups[g];
    if (!known[g]) continue;
    if (!alone || group.names.size() != 1) {
      rest.push_back(g);
      continue;
    }
    group.ruledOut = true;
    group.full = hashes[g];
    group.reader = int32_t(group.names[0]);
    run.openable[group.names[0]] = 1;
  }
  std::sort(rest.begin(), rest.end());
  return rest.empty() || ProbeTogether(run, tools, rest, !unknown.empty());
}

// A run of small files from start to end: whole hashes, then the byte
// comparisons, in this one job.
void RunWhole(RunWork& run, WorkerTools& tools) {
  run.confirmBuckets.clear();
  run.confirmed.assign(run.groups.size(), Confirm::Differ);
  run.nextClass = 0;
  for (InodeGroup& group : run.groups) {
    group.cls = -1;
    group.ruledOut = false;
  }
  MakeRoomToKeep(run);
  HashCache* cache = run.cache;
  const bool batch = BytesToKeep(run) <= kKeptBytes && run.input.files.size() <= tools.batchFiles;
  const bool together =
      batch && (cache != nullptr ? ReadWithCache(run, tools, *cache)
                                 : ProbeTogether(run, tools, AllGroups(run), false));
  if (!together) {
    ForgetTogether(run);
    if (!batch) RuleOutByCache(run);
    for (InodeGroup& group : run.groups) Probe(run, group, tools, true);
  }
  for (auto& bucket :
       SplitBy(Readable(run, AllGroups(run)), [&](uint32_t g) { return run.groups[g].full; })) {
    if (bucket.size() >= 2) run.confirmBuckets.push_back(std::move(bucket));
  }
  while (!run.confirmBuckets.empty()) {
    for (const auto& bucket : run.confirmBuckets) {
      for (size_t k = 1; k < bucket.size(); ++k) {
        run.confirmed[bucket[k]] = ConfirmKept(run, bucket[0], bucket[k], tools);
      }
    }
    run.confirmBuckets = Resolve(run);
  }
  run.kept = {};
  if (tools.kept.capacity() > kKeptBetweenRuns) ReadBytes().swap(tools.kept);
}

// Segments of at least this many bytes each are read by workers of their own.
constexpr uint64_t kSegmentBytes = 4 << 20;
// The bytes a side-by-side comparison holds of its files at once.
constexpr size_t kSideBySideBytes = 1 << 20;

// Without --cache, and when every bucket may be held open at once, the
// groups whose edges agree are compared side by side: each file is read once
// instead of hashed and then read again beside its leader. A large file's
// length is cut into segments that workers compare at once.
std::vector<Job> CompareJobs(RunWork& run, std::vector<std::vector<uint32_t>>& buckets) {
  run.segments = uint32_t(std::clamp<uint64_t>(run.input.size / kSegmentBytes, 1, run.spread));
  run.compareBuckets = std::move(buckets);
  run.compareLabels.assign(run.compareBuckets.size(), {});
  std::vector<Job> jobs;
  for (uint32_t b = 0; b < run.compareBuckets.size(); ++b) {
    run.compareLabels[b].assign(run.compareBuckets[b].size() * run.segments, kUnreadable);
    for (uint32_t segment = 0; segment < run.segments; ++segment)
      jobs.push_back({&run, JobKind::Compare, b, segment});
  }
  if (jobs.empty()) Finish(run);
  return jobs;
}

void CompareSegment(RunWork& run, uint32_t bucketIndex, uint32_t segment, WorkerTools& tools) {
  const std::vector<uint32_t>& bucket = run.compareBuckets[bucketIndex];
  const size_t n = bucket.size();
  const uint64_t size = run.input.size;
  const uint64_t begin = size * segment / run.segments, end = size * (segment + 1) / run.segments;
  std::vector<host::File> files(n);
  std::vector<int32_t> labels(n);
  for (size_t m = 0; m < n; ++m) {
    const bool opened =
        OpenAsScanned(run.input.files[size_t(run.groups[bucket[m]].reader)], tools.dirs, files[m]);
    labels[m] = opened ? int32_t(m) : kUnreadable;
  }
  const size_t chunk = size_t(std::min<uint64_t>(
      end - begin,
      std::min(tools.buffers.a.size(), std::max<size_t>(kEdgeBlock, kSideBySideBytes / n))));
  if (!CompareSideBySide(files, begin, end, size, tools.kept, chunk, tools.stop, labels))
    std::fill(labels.begin(), labels.end(), kUnreadable);
  for (size_t m = 0; m < n; ++m)
    run.compareLabels[bucketIndex][m * run.segments + segment] = labels[m];
  if (tools.kept.capacity() > kKeptBetweenRuns) ReadBytes().swap(tools.kept);
}

// After every segment: files equal in each segment are equal; one that could
// not be read in any is in no class.
void ApplyCompared(RunWork& run) {
  const uint32_t segments = run.segments;
  for (size_t b = 0; b < run.compareBuckets.size(); ++b) {
    const std::vector<uint32_t>& bucket = run.compareBuckets[b];
    const std::vector<int32_t>& labels = run.compareLabels[b];
    const auto labelsOf = [&](size_t m) {
      return std::span<const int32_t>(labels.data() + m * segments, segments);
    };
    std::vector<int32_t> first(bucket.size(), kUnreadable);
    for (size_t m = 0; m < bucket.size(); ++m) {
      const auto mine = labelsOf(m);
      if (std::find(mine.begin(), mine.end(), kUnreadable) != mine.end()) {
        run.groups[bucket[m]].failed = true;
        continue;
      }
      first[m] = int32_t(m);
      for (size_t j = 0; j < m; ++j) {
        const auto theirs = labelsOf(j);
        if (first[j] == int32_t(j) && std::equal(mine.begin(), mine.end(), theirs.begin())) {
          first[m] = int32_t(j);
          break;
        }
      }
    }
    for (size_t m = 0; m < bucket.size(); ++m) {
      if (first[m] < 0 || first[m] == int32_t(m)) continue;
      InodeGroup& leader = run.groups[bucket[size_t(first[m])]];
      if (leader.cls == kUnset) leader.cls = int32_t(run.nextClass++);
      run.groups[bucket[m]].cls = leader.cls;
    }
  }
  run.compareBuckets = {};
  run.compareLabels = {};
}

std::vector<Job> AfterProbe(RunWork& run) {
  if (!run.needRead) return ConfirmJobs(run);
  std::vector<std::vector<uint32_t>> buckets =
      SplitBy(Readable(run, AllGroups(run)), [&](uint32_t g) { return run.groups[g].edge; });
  const bool sideBySide =
      run.cache == nullptr && std::all_of(buckets.begin(), buckets.end(),
                                          [&](auto& b) { return b.size() <= run.openFiles; });
  if (sideBySide) return CompareJobs(run, buckets);
  for (auto& bucket : buckets) {
    if (bucket.size() < 2) continue;
    // Two candidates, or files read whole already: the byte comparison decides.
    const bool direct = bucket.size() == 2 || run.input.size <= kEdgeCovers;
    (direct ? run.confirmBuckets : run.hashBuckets).push_back(std::move(bucket));
  }
  std::vector<Job> jobs;
  for (const auto& bucket : run.hashBuckets) {
    for (uint32_t g : bucket) jobs.push_back({&run, JobKind::Hash, g, 0});
  }
  return jobs.empty() ? ConfirmJobs(run) : jobs;
}

std::vector<Job> AfterHash(RunWork& run) {
  for (const auto& bucket : run.hashBuckets) {
    for (auto& part :
         SplitBy(Readable(run, bucket), [&](uint32_t g) { return run.groups[g].full; })) {
      if (part.size() >= 2) run.confirmBuckets.push_back(std::move(part));
    }
  }
  run.hashBuckets.clear();
  return ConfirmJobs(run);
}

// A run with nothing to read (empty files, or the names of one inode): every
// name is opened and looked at, as the probes would, in batches of as many
// as the worker may hold open rather than a job for each inode.
void OpenAll(RunWork& run, WorkerTools& tools) {
  if (tools.batchFiles == 0) {
    for (InodeGroup& group : run.groups) Probe(run, group, tools, false);
    return;
  }
  const std::vector<FileRef>& refs = run.input.files;
  for (size_t from = 0; from < refs.size(); from += tools.batchFiles) {
    const size_t n = std::min(tools.batchFiles, refs.size() - from);
    const HeldBatch held(tools, n);
    const std::span<host::BatchFile> files = held.files();
    for (size_t k = 0; k < n; ++k) {
      tools.holding[k] = tools.dirs.Get(refs[from + k].directory);
      tools.files[k] = {tools.holding[k].get(), refs[from + k].name};
    }
    tools.batch.Open(files);
    for (size_t k = 0; k < n; ++k) {
      if (host::IsHandleShortage(files[k].error)) throw HandlesShort{};
      host::FileIdentity now;
      const host::FileIdentity& expected = refs[from + k].expected;
      run.openable[from + k] = files[k].error == 0 && host::FileBatch::Identity(files[k], now) &&
                               now.device == expected.device && now.inode == expected.inode &&
                               now.size == expected.size;
    }
  }
  for (InodeGroup& group : run.groups) {
    group.reader = -1;
    group.failed = false;
    for (uint32_t name : group.names) {
      if (run.openable[name] == 0) continue;
      group.reader = int32_t(name);
      break;
    }
  }
}

std::vector<Job> ProbeJobs(RunWork& run) {
  std::vector<Job> jobs;
  jobs.reserve(run.groups.size());
  for (uint32_t g = 0; g < run.groups.size(); ++g) jobs.push_back({&run, JobKind::Probe, g, 0});
  return jobs;
}

}  // namespace

Job StartRun(RunWork& run) { return {&run, JobKind::Start, 0, 0}; }

void RunJob(const Job& job, WorkerTools& tools) {
  RunWork& run = *job.run;
  if (job.kind == JobKind::Start) return GroupByInode(run);
  if (job.kind == JobKind::OpenAll) return OpenAll(run, tools);
  InodeGroup& group = run.groups[job.a];
  switch (job.kind) {
    case JobKind::Start:
    case JobKind::OpenAll:
      return;
    case JobKind::Sift:
      return RuleOutByCache(run);
    case JobKind::Probe:
      return Probe(run, group, tools, false);
    case JobKind::Whole:
      return RunWhole(run, tools);
    case JobKind::Hash:
      if (Known(group).haveFull) {
        group.full = Known(group).full;
        return;
      }
      group.failed = !FullHash(run.input.files[group.reader], tools.dirs, run.input.size,
                               tools.buffers, tools.stop, group.full);
      if (!group.failed) Learn(group, false, group.full);
      return;
    case JobKind::Confirm:
      run.confirmed[job.b] = ConfirmPair(run, job.a, job.b, tools);
      return;
    case JobKind::Compare:
      return CompareSegment(run, job.a, job.b, tools);
  }
}

void AbandonRun(RunWork& run) {
  run.classes.assign(run.input.files.size(), LeaderReplay::kNoClass);
}

void ReleaseWork(RunWork& run) {
  const auto drop = [](auto& held) { std::remove_reference_t<decltype(held)>().swap(held); };
  drop(run.groups);
  drop(run.names);
  drop(run.openable);
  drop(run.hashBuckets);
  drop(run.confirmBuckets);
  drop(run.confirmed);
  drop(run.compareBuckets);
  drop(run.compareLabels);
  drop(run.kept);
}

std::vector<Job> NextStage(RunWork& run, JobKind finished) {
  if (run.broken.load()) {
    AbandonRun(run);
    return {};
  }
  switch (finished) {
    case JobKind::Start:
      if (run.whole) return {{&run, JobKind::Whole, 0, 0}};
      if (!run.needRead) return {{&run, JobKind::OpenAll, 0, 0}};
      if (run.cache != nullptr) return {{&run, JobKind::Sift, 0, 0}};
      return ProbeJobs(run);
    case JobKind::Sift:
      return ProbeJobs(run);
    case JobKind::OpenAll:
    case JobKind::Probe:
      return AfterProbe(run);
    case JobKind::Whole:
      return ConfirmJobs(run);
    case JobKind::Hash:
      return AfterHash(run);
    case JobKind::Confirm:
      run.confirmBuckets = Resolve(run);
      return ConfirmJobs(run);
    case JobKind::Compare:
      ApplyCompared(run);
      Finish(run);
      return {};
  }
  return {};
}

}  // namespace dups
