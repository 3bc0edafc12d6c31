// The few threading tools the extractor's workers need, over the platform's own: the standard
// library natively, Win32 in setup.exe (whose compiler's thread model gives no std::thread).
#pragma once

#include <functional>
#include <memory>

namespace zeq::zip {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  friend class Condition;
  struct Native;
  std::unique_ptr<Native> native_;
};

class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~Lock() { mutex_.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // The mutex is held by the caller, released while waiting and held again on return; a wait
  // may also end without a notification, so callers wait in a loop over their own state.
  void wait(Mutex& mutex);
  void wait_for(Mutex& mutex, unsigned milliseconds);
  void notify_one();
  void notify_all();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

// A thread of its own running `work` once started; join() waits for it (the destructor joins too).
class Thread {
 public:
  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // False when the system gives no thread (the caller then does the work itself).
  bool start(std::function<void()> work);
  void join();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

// The processors this process may run on (its affinity), at least 1.
unsigned available_processors();

}  // namespace zeq::zip
