#include "platform/fault_injection.h"

#include <stdexcept>

namespace tarvex::platform {
namespace {

constexpr int kPointCount = static_cast<int>(FaultPoint::OperatorNew) + 1;

// The live injector of each point; the replacement entries have no context
// of their own.
FaultInjector* active[kPointCount] = {};

thread_local int pauseDepth = 0;

FaultInjector& Active(FaultPoint point) { return *active[static_cast<int>(point)]; }

std::uint32_t InjectFileOpen(const char* path, FileHandle* file, std::uint64_t* size) {
  FaultInjector& f = Active(FaultPoint::FileOpen);
  return f.Strike() ? f.Error() : f.Previous().fileOpen(path, file, size);
}

std::uint32_t InjectFileRead(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  FaultInjector& f = Active(FaultPoint::FileRead);
  if (!f.Strike()) return f.Previous().fileRead(file, buffer, size, bytesRead);
  if (bytesRead != nullptr) *bytesRead = 0;
  return f.Error();
}

std::uint32_t InjectFileClose(FileHandle file) {
  FaultInjector& f = Active(FaultPoint::FileClose);
  bool strike = f.Strike();
  std::uint32_t result = f.Previous().fileClose(file);
  return strike ? f.Error() : result;
}

std::uint32_t InjectRegistryOpen(const char* subKey, RegistryKey* key) {
  FaultInjector& f = Active(FaultPoint::RegistryOpen);
  return f.Strike() ? f.Error() : f.Previous().registryOpen(subKey, key);
}

std::uint32_t InjectRegistryQuery(RegistryKey key, const char* valueName, char* data, std::uint32_t* size) {
  FaultInjector& f = Active(FaultPoint::RegistryQuery);
  return f.Strike() ? f.Error() : f.Previous().registryQuery(key, valueName, data, size);
}

std::uint32_t InjectRegistryClose(RegistryKey key) {
  FaultInjector& f = Active(FaultPoint::RegistryClose);
  bool strike = f.Strike();
  std::uint32_t result = f.Previous().registryClose(key);
  return strike ? f.Error() : result;
}

void* InjectHeapAllocate(std::size_t size) {
  FaultInjector& f = Active(FaultPoint::HeapAllocate);
  return f.Strike() ? nullptr : f.Previous().heapAllocate(size);
}

void* InjectHeapResize(void* block, std::size_t size) {
  FaultInjector& f = Active(FaultPoint::HeapResize);
  return f.Strike() ? nullptr : f.Previous().heapResize(block, size);
}

LockState* InjectLockCreate() {
  FaultInjector& f = Active(FaultPoint::LockCreate);
  return f.Strike() ? nullptr : f.Previous().lockCreate();
}

void* InjectOperatorNew(std::size_t size) {
  FaultInjector& f = Active(FaultPoint::OperatorNew);
  return f.Strike() ? nullptr : f.Previous().operatorNew(size);
}

void Install(FaultPoint point, SysCalls& table) {
  switch (point) {
    case FaultPoint::FileOpen: table.fileOpen = InjectFileOpen; break;
    case FaultPoint::FileRead: table.fileRead = InjectFileRead; break;
    case FaultPoint::FileClose: table.fileClose = InjectFileClose; break;
    case FaultPoint::RegistryOpen: table.registryOpen = InjectRegistryOpen; break;
    case FaultPoint::RegistryQuery: table.registryQuery = InjectRegistryQuery; break;
    case FaultPoint::RegistryClose: table.registryClose = InjectRegistryClose; break;
    case FaultPoint::HeapAllocate: table.heapAllocate = InjectHeapAllocate; break;
    case FaultPoint::HeapResize: table.heapResize = InjectHeapResize; break;
    case FaultPoint::LockCreate: table.lockCreate = InjectLockCreate; break;
    case FaultPoint::OperatorNew: table.operatorNew = InjectOperatorNew; break;
  }
}

void Restore(FaultPoint point, SysCalls& table, const SysCalls& saved) {
  switch (point) {
    case FaultPoint::FileOpen: table.fileOpen = saved.fileOpen; break;
    case FaultPoint::FileRead: table.fileRead = saved.fileRead; break;
    case FaultPoint::FileClose: table.fileClose = saved.fileClose; break;
    case FaultPoint::RegistryOpen: table.registryOpen = saved.registryOpen; break;
    case FaultPoint::RegistryQuery: table.registryQuery = saved.registryQuery; break;
    case FaultPoint::RegistryClose: table.registryClose = saved.registryClose; break;
    case FaultPoint::HeapAllocate: table.heapAllocate = saved.heapAllocate; break;
    case FaultPoint::HeapResize: table.heapResize = saved.heapResize; break;
    case FaultPoint::LockCreate: table.lockCreate = saved.lockCreate; break;
    case FaultPoint::OperatorNew: table.operatorNew = saved.operatorNew; break;
  }
}

}  // namespace

FaultInjector::FaultInjector(FaultPoint point, int nth, std::uint32_t error, bool persistent)
    : point_(point), nth_(nth), error_(error), persistent_(persistent), previous_(Sys()) {
  FaultInjector*& slot = active[static_cast<int>(point)];
  if (slot != nullptr) throw std::logic_error("a fault injector for this point is already live");
  slot = this;
  Install(point, Sys());
}

FaultInjector::~FaultInjector() {
  Restore(point_, Sys(), previous_);
  active[static_cast<int>(point_)] = nullptr;
}

bool FaultInjector::Strike() noexcept {
  if (pauseDepth > 0) return false;
  int call = calls_.fetch_add(1) + 1;
  return nth_ > 0 && (call == nth_ || (persistent_ && call > nth_));
}

FaultPause::FaultPause() noexcept { ++pauseDepth; }
FaultPause::~FaultPause() { --pauseDepth; }

}  // namespace tarvex::platform
