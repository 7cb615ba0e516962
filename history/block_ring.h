#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace jtx {

// The newest `capacity` items of a sequence, by their index in it (0, 1, 2, ... as appended).
// Items live in blocks that are allocated when the sequence first reaches them and reused once
// every item of theirs has been dropped, so memory grows with what is kept up to a fixed bound
// and appending allocates nothing in between.
template <class T>
class BlockRing {
 public:
  BlockRing(std::uint64_t capacity, std::uint32_t per_block)
      : capacity_(capacity),
        per_block_(per_block),
        blocks_((capacity + per_block - 1) / per_block + 1) {}

  // The index the next item gets; items [First(), End()) are kept.
  std::uint64_t End() const { return end_; }
  std::uint64_t First() const { return end_ > capacity_ ? end_ - capacity_ : 0; }
  bool Holds(std::uint64_t index) const { return index >= First() && index < end_; }

  // Appends an item and returns it, default-initialised, for the caller to fill.
  T& Append() {
    std::unique_ptr<T[]>& block = blocks_[(end_ / per_block_) % blocks_.size()];
    if (block == nullptr) block = std::make_unique<T[]>(per_block_);
    T& item = block[end_ % per_block_];
    item = T{};
    ++end_;
    return item;
  }

  T& operator[](std::uint64_t index) {
    return blocks_[(index / per_block_) % blocks_.size()][index % per_block_];
  }
  const T& operator[](std::uint64_t index) const {
    return blocks_[(index / per_block_) % blocks_.size()][index % per_block_];
  }
  T& Newest() { return (*this)[end_ - 1]; }

  // The bytes the blocks take now, and at most.
  std::size_t Bytes() const {
    std::size_t n = 0;
    for (const auto& block : blocks_) n += block != nullptr ? per_block_ * sizeof(T) : 0;
    return n;
  }
  std::size_t MaxBytes() const { return blocks_.size() * per_block_ * sizeof(T); }

 private:
  std::uint64_t capacity_;
  std::uint32_t per_block_;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::uint64_t end_ = 0;
};

}  // namespace jtx
