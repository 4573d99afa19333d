#pragma once
// The leader loop of the grouping by contents, replayed over known content
// classes of one run of equal sizes: which FileIndex slots it exchanges, which
// positions it gathers into the leader's group, and where the next leader stands.
#include <cstdint>
#include <utility>
#include <vector>

namespace dups {

class LeaderReplay {
 public:
  // A file that could not be opened or read belongs to no class.
  static constexpr uint32_t kNoClass = UINT32_MAX;

  // classes[k]: the content class of the file at run position k when the run's
  // first leader is taken. Class numbers are dense from 0.
  explicit LeaderReplay(std::vector<uint32_t> classes);

  struct Outcome {
    bool opened = false;                                   // the leader could be opened
    std::vector<std::pair<uint32_t, uint32_t>> exchanges;  // (p, j) slot exchanges in order
    std::vector<uint32_t> gathered;                        // positions of the matches, ascending
    uint32_t next = 0;                                     // the next leader's position
  };
  // The leader at run position `leader`, which the loop reaches with every file
  // before it already led or gathered.
  Outcome Lead(uint32_t leader);

 private:
  std::vector<uint32_t> classOf_;   // by file (its position at the start)
  std::vector<uint32_t> at_;        // file standing at each position
  std::vector<uint32_t> position_;  // position of each file
  // Files of each class, class after class (those of class c from
  // classStart_[c] up to classStart_[c + 1]), in one block: a run of many
  // different files costs two words a file, not a vector each.
  std::vector<uint32_t> members_;
  std::vector<uint32_t> classStart_;
  std::vector<bool> led_;  // by class: its members were gathered
};

}  // namespace dups
