#include "host/http/utc_time.h"

#include <chrono>
#include <cstdio>
#include <type_traits>

namespace tarvex::host {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // from 1 Jan 1970

struct Civil {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;
  unsigned hour, minute, second;
  unsigned weekday;  // index into kWeekdays
};

// The proleptic Gregorian date of a day count, by the days-to-civil method
// (eras of 400 years): the C library's gmtime is not safe for threads everywhere.
Civil ToCivil(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  Civil civil{};
  civil.hour = static_cast<unsigned>(rest / 3600);
  civil.minute = static_cast<unsigned>(rest / 60 % 60);
  civil.second = static_cast<unsigned>(rest % 60);
  civil.weekday = static_cast<unsigned>(((days % 7) + 7) % 7);
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  civil.day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  civil.month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
  return civil;
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One formatted text per thread, made again when the second changes. It
// holds its text in place: a thread-local object with a destructor of its
// own (a std::string, say) has been seen to crash 64-bit mingw-w64 programs
// under Wine when its thread ends, and stand-in threads end all the time.
struct Cached {
  std::int64_t second = -1;
  std::size_t size = 0;
  char text[40] = {};
};
static_assert(std::is_trivially_destructible_v<Cached>);

std::string_view Current(Cached& cached, std::string (*format)(std::int64_t)) {
  const std::int64_t now = NowSeconds();
  if (now != cached.second) {
    const std::string text = format(now);
    cached.size = text.copy(cached.text, sizeof cached.text);
    cached.second = now;
  }
  return {cached.text, cached.size};
}

}  // namespace

std::string HttpDate(std::int64_t seconds) {
  const Civil c = ToCivil(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02u:%02u:%02u GMT", kWeekdays[c.weekday], c.day,
                kMonths[c.month - 1], static_cast<long long>(c.year), c.hour, c.minute, c.second);
  return text;
}

std::string LogTime(std::int64_t seconds) {
  const Civil c = ToCivil(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%02u/%s/%04lld:%02u:%02u:%02u +0000", c.day, kMonths[c.month - 1],
                static_cast<long long>(c.year), c.hour, c.minute, c.second);
  return text;
}

std::string_view HttpDateNow() {
  thread_local Cached cached;
  return Current(cached, &HttpDate);
}

std::string_view LogTimeNow() {
  thread_local Cached cached;
  return Current(cached, &LogTime);
}

}  // namespace tarvex::host
