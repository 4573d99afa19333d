#pragma once
// Memory for the record pool: one reservation that grows in place.
#include <cstddef>
#include <cstdint>

namespace host {

// A growable block: reserved once, committed as it grows, at a stable address.
// A block made with `mayMove` grows past its reservation too (an address-space
// limit keeps reservations small): it is remapped larger, at another address
// when it must be, so its users reach it through data() after every Grow.
class ReservedBlock {
 public:
  ReservedBlock() = default;
  explicit ReservedBlock(bool mayMove) : mayMove_(mayMove) {}
  ReservedBlock(const ReservedBlock&) = delete;
  ReservedBlock& operator=(const ReservedBlock&) = delete;
  ~ReservedBlock();
  // Makes at least `bytes` usable (zero-filled when new); false when refused.
  bool Grow(size_t bytes);
  uint8_t* data() const { return base_; }
  size_t size() const { return size_; }
  void Release();

 private:
  uint8_t* base_ = nullptr;
  size_t reserved_ = 0;
  size_t size_ = 0;
  bool mayMove_ = false;
  bool MoveLarger(size_t wanted);
};

// Gives the heap's free pages back to the host (every thread's arena), so that
// memory a finished phase let go of is not held through the next one.
void ReturnFreeMemory();
// The whole pages inside a block the caller has just filled with zeros go back
// to the host; they read as zeros again when next touched. For a table of
// which only a part is written later (the duplicate list), so that the rest
// costs no memory.
void ReleaseZeroPages(void* data, size_t bytes);
// Called last by a thread whose allocations other threads free (a reader of
// the walk): a trim gives back the free pages inside its arena but not the free
// end, which only a large block freed there shrinks. One is taken now, at the
// end, and freed by the next ReturnFreeMemory.
void LeaveArenaForTrim();

}  // namespace host
