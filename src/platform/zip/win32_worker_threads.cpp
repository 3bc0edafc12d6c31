// The threads of setup.exe: Win32's slim reader/writer locks, condition variables and threads.
#ifdef _WIN32

#include <windows.h>
#include <process.h>

#include <cstdint>

#include "platform/zip/worker_threads.h"

namespace zeq::zip {

struct Mutex::Native {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { AcquireSRWLockExclusive(&native_->lock); }
void Mutex::unlock() { ReleaseSRWLockExclusive(&native_->lock); }

struct Condition::Native {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Condition::Condition() : native_(std::make_unique<Native>()) {}
Condition::~Condition() = default;

void Condition::wait(Mutex& mutex) {
  SleepConditionVariableSRW(&native_->condition, &mutex.native_->lock, INFINITE, 0);
}

void Condition::wait_for(Mutex& mutex, unsigned milliseconds) {
  SleepConditionVariableSRW(&native_->condition, &mutex.native_->lock, milliseconds, 0);
}

void Condition::notify_one() { WakeConditionVariable(&native_->condition); }
void Condition::notify_all() { WakeAllConditionVariable(&native_->condition); }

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
