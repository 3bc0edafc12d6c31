#include "platform/zip/decoding_workers.h"

namespace zeq::zip {

// A job's pieces as the decoder pulls them: each call gives back the piece before.
class DecodingWorkers::Input : public EntryDecoder::Input {
 public:
  Input(DecodingWorkers& workers, Job& job) : workers_(workers), job_(job) {}
  ~Input() override { workers_.drop_input(job_, held_); }

  std::span<const std::uint8_t> next() override { return workers_.next_piece(job_, held_); }

 private:
  DecodingWorkers& workers_;
  Job& job_;
  Piece held_;
};

DecodingWorkers::DecodingWorkers(unsigned count, BlockPool& pool, Runner& runner, FirstFailure& failure)
    : pool_(pool), runner_(runner), failure_(failure) {
  for (unsigned i = 0; i < count; ++i) {
    auto thread = std::make_unique<Thread>();
    if (!thread->start([this] { work(); })) break;
    threads_.push_back(std::move(thread));
  }
}

DecodingWorkers::~DecodingWorkers() {
  {
    Lock lock(mutex_);
    closing_ = true;
    jobs_.notify_all();
  }
  for (auto& thread : threads_) thread->join();
}

void DecodingWorkers::submit(Job& job) {
  Lock lock(mutex_);
  queue_.push_back(&job);
  ++submitted_;
  jobs_.notify_one();
}

void DecodingWorkers::add_piece(Job& job, Piece piece) {
  {
    Lock lock(mutex_);
    if (!job.dropped) {
      // What was pulled goes from the front now and then, so the list stays as short as what waits.
      if (job.taken > 64 && job.taken * 2 > job.pieces.size()) {
        job.pieces.erase(job.pieces.begin(), job.pieces.begin() + static_cast<std::ptrdiff_t>(job.taken));
        job.taken = 0;
      }
      job.pieces.push_back(piece);
      pieces_.notify_all();
      return;
    }
  }
  pool_.give_back(piece.block);
}

void DecodingWorkers::end_input(Job& job) {
  Lock lock(mutex_);
  job.input_ended = true;
  pieces_.notify_all();
}

bool DecodingWorkers::all_done() {
  Lock lock(mutex_);
  return finished_ == submitted_;
}

void DecodingWorkers::wait(unsigned wait_ms) {
  Lock lock(mutex_);
  if (finished_ != submitted_) done_.wait_for(mutex_, wait_ms);
}

void DecodingWorkers::wake() {
  Lock lock(mutex_);
  pieces_.notify_all();
}

std::span<const std::uint8_t> DecodingWorkers::next_piece(Job& job, Piece& held) {
  Piece previous = held;
  held = {};
  {
    Lock lock(mutex_);
    while (job.taken == job.pieces.size() && !job.input_ended && !failure_.after(job.index)) pieces_.wait(mutex_);
    if (job.taken < job.pieces.size() && !failure_.after(job.index)) held = job.pieces[job.taken++];
  }
  if (previous.block) pool_.give_back(previous.block);
  return held.bytes;
}

// The decoder is finished with the job: what it did not take goes back, as does what comes later.
void DecodingWorkers::drop_input(Job& job, Piece& held) {
  std::vector<Piece> left;
  std::size_t from = 0;
  {
    Lock lock(mutex_);
    job.dropped = true;
    left.swap(job.pieces);
    from = job.taken;
    job.taken = 0;
  }
  if (held.block) pool_.give_back(held.block);
  held = {};
  for (std::size_t i = from; i < left.size(); ++i) pool_.give_back(left[i].block);
}

void DecodingWorkers::run_everywhere(const std::function<void()>& task) {
  {
    Lock lock(mutex_);
    task_ = &task;
    ++task_round_;
    task_finished_ = 0;
    jobs_.notify_all();
  }
  task();
  Lock lock(mutex_);
  while (task_finished_ < threads_.size()) done_.wait(mutex_);
  task_ = nullptr;
}

void DecodingWorkers::work() {
  EntryDecoder decoder;
  unsigned round = 0;
  while (true) {
    Job* job = nullptr;
    const std::function<void()>* task = nullptr;
    {
      Lock lock(mutex_);
      while (queue_.empty() && !closing_ && task_round_ == round) jobs_.wait(mutex_);
      if (task_round_ != round) {
        round = task_round_;
        task = task_;
      } else if (queue_.empty()) {
        return;
      } else {
        job = queue_.front();
        queue_.pop_front();
      }
    }
    if (task) {
      (*task)();
      Lock lock(mutex_);
      ++task_finished_;
      done_.notify_all();
      continue;
    }
    {
      Input input(*this, *job);
      runner_.run(*job, decoder, input);
    }
    Lock lock(mutex_);
    ++finished_;
    done_.notify_all();
  }
}

}  // namespace zeq::zip
