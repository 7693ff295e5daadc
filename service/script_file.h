// Reading a script file whole, and taking the text between two markers out
// of it. Expected failures come back in band, as fixed message texts.
#pragma once
#include <string>
#include <string_view>

namespace tarvex {

inline constexpr std::string_view kOpenFileError = "Open File Error!!!";
inline constexpr std::string_view kNotFoundMarker = "Not Found!!!";

// The file's content (each chunk cut at a NUL byte it holds), or the
// open-failure text naming the path. Throws CFileException when a read or the
// close fails after the file was opened.
std::string ReadScriptFile(const char* path);

// The text between the first pattern1 and the next pattern2 after it, or a
// not-found text ending in the pattern that was missed.
std::string ExtractBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2);

// The same search without a copy: the text between the markers as a view
// into content, or the not-found text in notFound (and an empty view).
std::string_view FindBetween(std::string_view content, std::string_view pattern1, std::string_view pattern2,
                             std::string& notFound);

}  // namespace tarvex
