// Fault injection is a test seam over the system-call table: it makes the nth
// call of an operation fail, or replaces entries for one scope. It is for test
// programs only; production code never writes the table.
//
// Use from one test thread at a time: set up and tear down while no other
// thread goes through the table. The operation under test may run on several
// threads while an injector is live; its call count is atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/syscalls.h"

namespace tarvex::platform {

enum class FaultPoint {
  FileOpen,
  FileRead,
  FileClose,
  RegistryOpen,
  RegistryQuery,
  RegistryClose,
  HeapAllocate,
  HeapResize,
  LockCreate,
  OperatorNew,  // applies only where operator new goes through the table (platform/operator_new.cpp)
};

// Counts the calls of one operation from construction on; the nth of them
// (1-based) fails with `error`, and with `persistent` every later one too.
// nth 0 only counts. A failing heap call, lock creation or operator new
// returns null (operator new then throws std::bad_alloc) and leaves a block it
// was to resize as it was. A failing close still releases the handle, so a
// test leaks nothing. Calls that do not fail go to the entry the table held
// before, so injectors for different points may be stacked; two for the same
// point at once are refused (std::logic_error). Destruction restores the entry.
class FaultInjector {
 public:
  FaultInjector(FaultPoint point, int nth, std::uint32_t error, bool persistent = false);
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  // Counts the calls of the operation so far, failed ones included.
  int Calls() const noexcept { return calls_.load(); }
  // Tells whether the injected failure has happened.
  bool Fired() const noexcept { return Calls() >= nth_ && nth_ > 0; }

  // The table's replacement entries use these.
  bool Strike() noexcept;
  std::uint32_t Error() const noexcept { return error_; }
  const SysCalls& Previous() const noexcept { return previous_; }

 private:
  FaultPoint point_;
  int nth_;
  std::uint32_t error_;
  bool persistent_;
  std::atomic<int> calls_{0};
  SysCalls previous_;
};

// While one lives, the live injectors neither count nor fail the calls of
// its thread: for code that stands outside the system under test, such as a
// test's host answering a callback. Pauses nest.
class FaultPause {
 public:
  FaultPause() noexcept;
  ~FaultPause();
  FaultPause(const FaultPause&) = delete;
  FaultPause& operator=(const FaultPause&) = delete;
};

// Saves the whole table and restores it at the end of the scope; in between a
// test may set entries of Sys() to functions of its own, e.g. a capture-free
// lambda that reports a particular error.
class ScopedSysCalls {
 public:
  ScopedSysCalls() : saved_(Sys()) {}
  ~ScopedSysCalls() { Sys() = saved_; }
  ScopedSysCalls(const ScopedSysCalls&) = delete;
  ScopedSysCalls& operator=(const ScopedSysCalls&) = delete;

  const SysCalls& Saved() const noexcept { return saved_; }

 private:
  SysCalls saved_;
};

}  // namespace tarvex::platform
