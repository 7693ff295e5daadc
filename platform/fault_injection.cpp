#include "platform/fault_injection.h"

#include <iterator>
#include <stdexcept>

namespace tarvex::platform {
namespace {

// OperatorNew is the last point of the enum.
constexpr int kPointCount = static_cast<int>(FaultPoint::OperatorNew) + 1;

// active holds the live injector of each point, since the replacement
// entries have no context of their own.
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

// Each fault point has one row, in the order of FaultPoint, that puts the
// table's entry for the point in place with its failing replacement, or gives
// the entry back.
struct PointRow {
  FaultPoint point;
  void (*install)(SysCalls& table);
  void (*restore)(SysCalls& table, const SysCalls& saved);
};

template <auto Entry, auto Replacement>
constexpr PointRow Row(FaultPoint point) {
  return {point, [](SysCalls& table) { table.*Entry = Replacement; },
          [](SysCalls& table, const SysCalls& saved) { table.*Entry = saved.*Entry; }};
}

constexpr PointRow kPoints[] = {
    Row<&SysCalls::fileOpen, InjectFileOpen>(FaultPoint::FileOpen),
    Row<&SysCalls::fileRead, InjectFileRead>(FaultPoint::FileRead),
    Row<&SysCalls::fileClose, InjectFileClose>(FaultPoint::FileClose),
    Row<&SysCalls::registryOpen, InjectRegistryOpen>(FaultPoint::RegistryOpen),
    Row<&SysCalls::registryQuery, InjectRegistryQuery>(FaultPoint::RegistryQuery),
    Row<&SysCalls::registryClose, InjectRegistryClose>(FaultPoint::RegistryClose),
    Row<&SysCalls::heapAllocate, InjectHeapAllocate>(FaultPoint::HeapAllocate),
    Row<&SysCalls::heapResize, InjectHeapResize>(FaultPoint::HeapResize),
    Row<&SysCalls::lockCreate, InjectLockCreate>(FaultPoint::LockCreate),
    Row<&SysCalls::operatorNew, InjectOperatorNew>(FaultPoint::OperatorNew),
};

constexpr bool RowsFollowTheEnum() {
  for (int i = 0; i < kPointCount; ++i) {
    if (static_cast<int>(kPoints[i].point) != i) return false;
  }
  return true;
}
static_assert(std::size(kPoints) == kPointCount && RowsFollowTheEnum(), "one row for each FaultPoint, in its order");

const PointRow& RowOf(FaultPoint point) { return kPoints[static_cast<int>(point)]; }

}  // namespace

FaultInjector::FaultInjector(FaultPoint point, int nth, std::uint32_t error, bool persistent)
    : point_(point), nth_(nth), error_(error), persistent_(persistent), previous_(Sys()) {
  FaultInjector*& slot = active[static_cast<int>(point)];
  if (slot != nullptr) throw std::logic_error("a fault injector for this point is already live");
  slot = this;
  RowOf(point).install(Sys());
}

FaultInjector::~FaultInjector() {
  RowOf(point_).restore(Sys(), previous_);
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
