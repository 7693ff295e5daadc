// The system raises two exceptions: one for exhausted memory and one for a
// failed read or close of an opened file.
#pragma once
#include <cstdint>
#include <new>

namespace tarvex {

// Derives from std::bad_alloc so that allocation failures of the standard
// library and our own are caught alike.
class CMemoryException : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "out of memory"; }
};

class CFileException : public std::exception {
 public:
  explicit CFileException(std::uint32_t systemError) : systemError_(systemError) {}
  std::uint32_t SystemError() const noexcept { return systemError_; }
  const char* what() const noexcept override { return "file read or close failed"; }

 private:
  std::uint32_t systemError_;
};

}  // namespace tarvex
