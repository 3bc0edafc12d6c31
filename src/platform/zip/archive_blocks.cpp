#include "platform/zip/archive_blocks.h"

#include <algorithm>
#include <cstring>

#include "platform/zip/archive_reader.h"

namespace zeq::zip {

namespace {

// How long the reader waits for a block before it asks whether to go on waiting: short enough
// for a window to stay responsive.
constexpr unsigned wait_step_ms = 25;

}  // namespace

BlockPool::BlockPool(std::size_t block_size, std::size_t budget)
    : block_size_(block_size), budget_(std::max<std::size_t>(budget, 2)) {}

BlockPool::~BlockPool() = default;

Block* BlockPool::take(unsigned wait_ms) {
  Lock lock(mutex_);
  if (free_.empty() && blocks_.size() == budget_) freed_.wait_for(mutex_, wait_ms);
  Block* block = nullptr;
  if (!free_.empty()) {
    block = free_.back();
    free_.pop_back();
  } else if (blocks_.size() < budget_) {
    // Made when first needed, so that a small archive costs no more than its data.
    blocks_.push_back(std::make_unique<Block>());
    block = blocks_.back().get();
    block->bytes.reset(new std::uint8_t[block_size_]);
  }
  if (block) block->users = 1;
  return block;
}

void BlockPool::share(Block* block) {
  Lock lock(mutex_);
  ++block->users;
}

void BlockPool::give_back(Block* block) {
  Lock lock(mutex_);
  if (--block->users == 0) {
    free_.push_back(block);
    freed_.notify_one();
  }
}

BlockReader::BlockReader(ReadableFile& file, BlockPool& pool, std::function<bool()> keep_waiting)
    : file_(file), pool_(pool), keep_waiting_(std::move(keep_waiting)) {}

BlockReader::~BlockReader() {
  if (current_) pool_.give_back(current_);
}

// Makes the current block hold the byte at `offset`, reading a new block from there.
bool BlockReader::hold(std::uint64_t offset) {
  if (current_ && offset >= current_->offset && offset - current_->offset < current_->size) return true;
  if (current_) {
    pool_.give_back(current_);
    current_ = nullptr;
  }
  if (!error_.ok() || offset >= file_.size()) return false;
  Block* block = nullptr;
  while (!(block = pool_.take(wait_step_ms))) {
    if (!keep_waiting_()) return false;
  }
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(pool_.block_size(), file_.size() - offset));
  std::size_t have = read_up_to(file_, offset, {block->bytes.get(), want}, error_);
  if (have == 0) {
    pool_.give_back(block);
    return false;
  }
  block->offset = offset;
  block->size = have;
  current_ = block;
  return true;
}

std::optional<Piece> BlockReader::piece(std::uint64_t offset, std::size_t max) {
  if (max == 0 || !hold(offset)) return std::nullopt;
  std::size_t at = static_cast<std::size_t>(offset - current_->offset);
  pool_.share(current_);
  return Piece{current_, {current_->bytes.get() + at, std::min(max, current_->size - at)}};
}

bool BlockReader::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (!hold(offset)) return false;
    std::size_t at = static_cast<std::size_t>(offset - current_->offset);
    std::size_t count = std::min(out.size(), current_->size - at);
    std::memcpy(out.data(), current_->bytes.get() + at, count);
    offset += count;
    out = out.subspan(count);
  }
  return true;
}

}  // namespace zeq::zip
