// The threads that decode files while the calling thread reads the archive. The calling thread
// hands each file over as a job, then its data piece by piece as it reads it; a worker takes the
// next job, pulls the pieces as it decodes and writes the file. Small files are spread over the
// workers; a large one keeps one worker while the others go on with the files after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <limits>
#include <memory>
#include <vector>

#include "platform/zip/archive_blocks.h"
#include "platform/zip/entry_decoder.h"
#include "platform/zip/worker_threads.h"

namespace zeq::zip {

struct Entry;

// The lowest entry (in archive order) found to fail so far. Entries after it are not worth
// finishing: the extraction fails with it, or with one before it still being decoded.
class FirstFailure {
 public:
  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

  void mark(std::size_t index) {
    std::size_t seen = first_.load();
    while (index < seen && !first_.compare_exchange_weak(seen, index)) {
    }
  }
  bool after(std::size_t index) const { return index > first_.load(); }
  std::size_t first() const { return first_.load(); }

 private:
  std::atomic<std::size_t> first_{none};
};

// One file to decode: the calling thread fills in the pieces; a worker decodes it and keeps what
// it made and what went wrong.
struct Job {
  std::size_t index = 0;  // of the entry, in archive order
  const Entry* entry = nullptr;
  std::uint64_t entry_size = 0;  // its compressed bytes
  // The calling thread's: reading the entry's data failed, and the system's words for it.
  bool read_failed = false;
  std::string read_detail;
  // A data descriptor after the data that does not match; weighs less than the decoder's outcome.
  RareOutcome descriptor_outcome;
  // The decoder's, for the calling thread once the job is done.
  std::string temporary;
  RareOutcome outcome;
  bool cancelled = false;  // left unfinished after an earlier entry failed
  // Putting the file in place: done, or the first attempt's failure for the calling thread.
  bool placed = false;
  bool place_failed = false;
  FsResult place_failure;

 private:
  friend class DecodingWorkers;
  std::vector<Piece> pieces;  // from `taken` on, not yet pulled
  std::size_t taken = 0;
  bool input_ended = false;
  bool dropped = false;  // the decoder takes no more pieces
};

class DecodingWorkers {
 public:
  // Runs on a worker: decodes the job from `input` with the worker's own decoder.
  class Runner {
   public:
    virtual ~Runner() = default;
    virtual void run(Job& job, EntryDecoder& decoder, EntryDecoder::Input& input) = 0;
  };

  // Starts up to `count` threads; fewer when the system gives no more.
  DecodingWorkers(unsigned count, BlockPool& pool, Runner& runner, FirstFailure& failure);
  // Waits for the jobs handed over and stops the threads.
  ~DecodingWorkers();
  DecodingWorkers(const DecodingWorkers&) = delete;
  DecodingWorkers& operator=(const DecodingWorkers&) = delete;

  unsigned started() const { return static_cast<unsigned>(threads_.size()); }

  // The calling thread's side.
  void submit(Job& job);
  // Takes over the piece's use of its block.
  void add_piece(Job& job, Piece piece);
  void end_input(Job& job);
  // Every job handed over is done.
  bool all_done();
  // Returns when a job is done, or after `wait_ms`.
  void wait(unsigned wait_ms);
  // After FirstFailure::mark: workers waiting for pieces of jobs now after the failure stop.
  void wake();
  // Once every job is done: runs `task` on every worker and on the calling thread, and returns
  // when all have finished it.
  void run_everywhere(const std::function<void()>& task);

 private:
  class Input;
  void work();
  std::span<const std::uint8_t> next_piece(Job& job, Piece& held);
  void drop_input(Job& job, Piece& held);

  BlockPool& pool_;
  Runner& runner_;
  FirstFailure& failure_;
  Mutex mutex_;
  Condition jobs_;     // workers: a job was handed over, or the end
  Condition pieces_;   // workers: a piece came, an input ended, or a failure was marked
  Condition done_;     // the calling thread: a job is done
  std::deque<Job*> queue_;
  std::size_t submitted_ = 0;
  std::size_t finished_ = 0;
  bool closing_ = false;
  const std::function<void()>* task_ = nullptr;
  unsigned task_round_ = 0;     // a new round for each task
  unsigned task_finished_ = 0;  // workers done with this round's task
  std::vector<std::unique_ptr<Thread>> threads_;
};

}  // namespace zeq::zip
