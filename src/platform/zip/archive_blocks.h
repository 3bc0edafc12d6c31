// The archive read forward once, in blocks. The calling thread reads them; each piece of an
// entry's data a block holds goes, without a copy, to whoever decodes that entry. The blocks come
// from a pool with a budget, so memory stays bounded whatever the size of the archive or of its
// entries: when all blocks are in use, the reader waits for one to be given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/zip/file_system.h"
#include "platform/zip/worker_threads.h"

namespace zeq::zip {

struct Block {
  std::uint64_t offset = 0;  // in the archive
  std::size_t size = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  unsigned users = 0;  // kept by the pool
};

// Bytes within one block; whoever holds a piece holds a use of its block.
struct Piece {
  Block* block = nullptr;
  std::span<const std::uint8_t> bytes;
};

// Thread-safe: the reader takes blocks, the workers give them back.
class BlockPool {
 public:
  BlockPool(std::size_t block_size, std::size_t budget);
  ~BlockPool();

  std::size_t block_size() const { return block_size_; }
  // A block with one user, or nothing when none was free within `wait_ms`.
  Block* take(unsigned wait_ms);
  void share(Block* block);
  void give_back(Block* block);

 private:
  const std::size_t block_size_;
  const std::size_t budget_;
  Mutex mutex_;
  Condition freed_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<Block*> free_;
};

// The calling thread's view of the archive, forward through the pool's blocks.
class BlockReader {
 public:
  // `keep_waiting` is called while no block is free; false gives up.
  BlockReader(ReadableFile& file, BlockPool& pool, std::function<bool()> keep_waiting);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Exactly out.size() bytes at `offset`; false at the end of the file, on a read error or when
  // the reader gave up waiting.
  bool read(std::uint64_t offset, std::span<std::uint8_t> out);
  // The bytes at `offset`, at most `max` (not 0), up to the end of the block that holds them,
  // with a use of the block for the caller to give back; nothing as for read().
  std::optional<Piece> piece(std::uint64_t offset, std::size_t max);

  // Set when a read failed (not at the mere end of the file).
  const FsResult& error() const { return error_; }

 private:
  bool hold(std::uint64_t offset);

  ReadableFile& file_;
  BlockPool& pool_;
  std::function<bool()> keep_waiting_;
  Block* current_ = nullptr;
  FsResult error_;
};

}  // namespace zeq::zip
