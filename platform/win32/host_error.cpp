#include <windows.h>

#include "platform/host_error.h"

namespace tarvex::platform {

std::uint32_t LastHostError() noexcept { return ::GetLastError(); }
void SetLastHostError(std::uint32_t error) noexcept { ::SetLastError(error); }

}  // namespace tarvex::platform
