// The native threads: the standard library's.
#ifndef _WIN32

#include "platform/zip/worker_threads.h"

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zeq::zip {

struct Mutex::Native {
  std::mutex mutex;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { native_->mutex.lock(); }
void Mutex::unlock() { native_->mutex.unlock(); }

struct Condition::Native {
  std::condition_variable condition;
};

Condition::Condition() : native_(std::make_unique<Native>()) {}
Condition::~Condition() = default;

void Condition::wait(Mutex& mutex) {
  // The caller already holds the mutex, so the lock object adopts it; locking a std::mutex again
  // in the same thread would be undefined behaviour.
  std::unique_lock<std::mutex> held(mutex.native_->mutex, std::adopt_lock);
  native_->condition.wait(held);
  // Gives up ownership without unlocking. Otherwise the destructor of `held` would unlock the
  // mutex, and the caller would go on unprotected and unlock it a second time.
  held.release();
}

void Condition::wait_for(Mutex& mutex, unsigned milliseconds) {
  std::unique_lock<std::mutex> held(mutex.native_->mutex, std::adopt_lock);
  // The result is dropped: a caller can't tell a timeout from a notification and has to look at
  // its own state.
  native_->condition.wait_for(held, std::chrono::milliseconds(milliseconds));
  held.release();
}

void Condition::notify_one() { native_->condition.notify_one(); }
void Condition::notify_all() { native_->condition.notify_all(); }

struct Thread::Native {
  std::thread thread;
};

Thread::Thread() : native_(std::make_unique<Native>()) {}

bool Thread::start(std::function<void()> work) {
  try {
    native_->thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

Thread::~Thread() { join(); }

void Thread::join() {
  // Not joinable before a start, after a failed one or after an earlier join, so join() may be
  // repeated. The destructor relies on it, since destroying a std::thread that is still joinable
  // ends the program.
  if (native_->thread.joinable()) native_->thread.join();
}

unsigned available_processors() {
  // The affinity, so that a run pinned to some processors (taskset, the benchmark) sizes itself
  // to them.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // Reached when the affinity can't be read; hardware_concurrency may itself return 0 for unknown,
  // hence the floor of 1 below.
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace zeq::zip

#endif  // _WIN32
