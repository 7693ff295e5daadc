// The host writes wall-clock time in UTC, in the Date field of its answers
// and in its log. Each thread formats a given second once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::host {

// "Sun, 06 Nov 1994 08:49:37 GMT" for the given seconds since 1970.
std::string HttpDate(std::int64_t seconds);
// "06/Nov/1994:08:49:37 +0000", the Combined Log Format's time.
std::string LogTime(std::int64_t seconds);

// The same for the current second; the text lasts until the thread asks
// again in a later second.
std::string_view HttpDateNow();
std::string_view LogTimeNow();

}  // namespace tarvex::host
