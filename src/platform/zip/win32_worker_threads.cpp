// The threads of setup.exe, over what every Windows from XP on has: critical sections, events and
// threads. A condition is a queue of waiters, each waiting on an event of its own, so that a
// notification wakes exactly the threads that were waiting when it came.
#ifdef _WIN32

#include <windows.h>
#include <process.h>

#include <cstdint>
#include <vector>

#include "platform/zip/worker_threads.h"

namespace zeq::zip {

namespace {

// A short spin before sleeping: the workers hold the mutex for a few instructions at a time.
constexpr DWORD spin_count = 4000;


}  // namespace

struct Mutex::Native {
  CRITICAL_SECTION section;
  Native() { InitializeCriticalSectionAndSpinCount(&section, spin_count); }
  ~Native() { DeleteCriticalSection(&section); }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { EnterCriticalSection(&native_->section); }
void Mutex::unlock() { LeaveCriticalSection(&native_->section); }

struct Condition::Native {
  // A waiting thread, on its own stack, linked into the queue until it is woken or gives up.
  struct Waiter {
    HANDLE event = nullptr;
    Waiter* next = nullptr;
    Waiter* previous = nullptr;
    bool queued = false;
  };

  CRITICAL_SECTION section;  // the queue and the spare events; notifiers need not hold the mutex
  Waiter* first = nullptr;
  Waiter* last = nullptr;
  std::vector<HANDLE> spare_events;  // auto-reset, not set

  Native() { InitializeCriticalSectionAndSpinCount(&section, spin_count); }
  ~Native() {
    for (HANDLE event : spare_events) CloseHandle(event);
    DeleteCriticalSection(&section);
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Called with `section` held.
  void append(Waiter& waiter) {
    waiter.previous = last;
    waiter.next = nullptr;
    (last ? last->next : first) = &waiter;
    last = &waiter;
    waiter.queued = true;
  }
  void remove(Waiter& waiter) {
    (waiter.previous ? waiter.previous->next : first) = waiter.next;
    (waiter.next ? waiter.next->previous : last) = waiter.previous;
    waiter.queued = false;
  }
  void wake_first() {
    Waiter* waiter = first;
    remove(*waiter);
    SetEvent(waiter->event);
  }

  void wait(Mutex::Native& mutex, DWORD milliseconds) {
    Waiter waiter;
    EnterCriticalSection(&section);
    if (!spare_events.empty()) {
      waiter.event = spare_events.back();
      spare_events.pop_back();
    } else {
      waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    if (waiter.event) append(waiter);
    LeaveCriticalSection(&section);

    LeaveCriticalSection(&mutex.section);
    bool timed_out = false;
    if (waiter.event) {
      timed_out = WaitForSingleObject(waiter.event, milliseconds) != WAIT_OBJECT_0;
    } else {
      // No event to wait on: a short sleep, which the caller takes as a wake-up without cause.
      Sleep(milliseconds == 0 ? 0 : 1);
    }
    EnterCriticalSection(&mutex.section);

    if (!waiter.event) return;
    EnterCriticalSection(&section);
    if (waiter.queued) {
      remove(waiter);  // the time ran out before any notification
    } else if (timed_out) {
      // Notified after the time ran out: the notifier set the event (within `section`, held
      // now), which is taken back unset for the next waiter.
      WaitForSingleObject(waiter.event, 0);
    }
    spare_events.push_back(waiter.event);
    LeaveCriticalSection(&section);
  }
};

Condition::Condition() : native_(std::make_unique<Native>()) {}
Condition::~Condition() = default;

void Condition::wait(Mutex& mutex) { native_->wait(*mutex.native_, INFINITE); }

void Condition::wait_for(Mutex& mutex, unsigned milliseconds) {
  native_->wait(*mutex.native_, milliseconds == INFINITE ? INFINITE - 1 : milliseconds);
}

void Condition::notify_one() {
  EnterCriticalSection(&native_->section);
  if (native_->first) native_->wake_first();
  LeaveCriticalSection(&native_->section);
}

void Condition::notify_all() {
  EnterCriticalSection(&native_->section);
  while (native_->first) native_->wake_first();
  LeaveCriticalSection(&native_->section);
}

struct Thread::Native {
  std::function<void()> work;
  HANDLE handle = nullptr;
};

namespace {

unsigned __stdcall thread_start(void* argument) {
  static_cast<std::function<void()>*>(argument)->operator()();
  return 0;
}

}  // namespace

Thread::Thread() : native_(std::make_unique<Native>()) {}

bool Thread::start(std::function<void()> work) {
  native_->work = std::move(work);
  // The C runtime's own start, so that the thread's runtime state is set up and freed with it.
  std::uintptr_t handle = _beginthreadex(nullptr, 0, thread_start, &native_->work, 0, nullptr);
  if (handle == 0) return false;
  native_->handle = reinterpret_cast<HANDLE>(handle);
  return true;
}

Thread::~Thread() { join(); }

void Thread::join() {
  if (!native_->handle) return;
  WaitForSingleObject(native_->handle, INFINITE);
  CloseHandle(native_->handle);
  native_->handle = nullptr;
}

unsigned available_processors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process; process &= process - 1) ++count;
  }
  if (count == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  return count > 0 ? count : 1;
}

}  // namespace zeq::zip

#endif  // _WIN32
