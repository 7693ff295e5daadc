// The status table lists the status codes the frame knows, with their reason
// texts.
#pragma once
#include <cstdint>

namespace tarvex {

struct StatusEntry {
  std::uint32_t code;
  const char* text;
};

inline constexpr StatusEntry kStatusTable[] = {
    {200, "OK"},          {201, "Created"},      {202, "Accepted"},     {204, "No Content"},
    {302, "Moved Temporarily"}, {301, "Moved Permanently"}, {304, "Not Modified"}, {400, "Bad Request"},
    {401, "Unauthorized"}, {403, "Forbidden"},   {404, "Not Found"},    {500, "Internal Server Error"},
    {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
};

inline constexpr std::uint32_t kStatusLineSize = 64;

// Writes "<code> <reason>" into a buffer of kStatusLineSize bytes; a code the
// table lacks is written as 200 OK.
void FormatStatusLine(char* buffer, std::uint32_t code) noexcept;

}  // namespace tarvex
