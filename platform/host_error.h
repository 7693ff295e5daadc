// A host leaves the error of a failed callback here: in the thread's last
// error on Windows, in errno elsewhere.
#pragma once
#include <cstdint>

namespace tarvex::platform {

std::uint32_t LastHostError() noexcept;
void SetLastHostError(std::uint32_t error) noexcept;

}  // namespace tarvex::platform
