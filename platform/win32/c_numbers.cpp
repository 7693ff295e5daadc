#include "platform/c_numbers.h"

#include <cstdlib>

namespace tarvex::platform {

static_assert(sizeof(long) == sizeof(std::int32_t), "Windows keeps long at 32 bits on every processor");

std::int32_t Atoi(const char* text) noexcept { return std::atoi(text); }

std::int32_t Atol(const char* text) noexcept { return std::atol(text); }

double Atof(const char* text) { return std::atof(text); }

}  // namespace tarvex::platform
