#pragma once
// A cached page as the overlay shows it: the text of an HTML page in lines,
// without its markup, scripts and styles, with the common character
// references decoded. Bounded: at most kMaxPageLines lines of at most
// kMaxLineBytes bytes.
#include <cstddef>
#include <string>
#include <vector>

namespace qor::social {

inline constexpr std::size_t kMaxPageLines = 256;
inline constexpr std::size_t kMaxLineBytes = 512;

[[nodiscard]] std::vector<std::string> ExtractPageText(const char* html, std::size_t size);

} // namespace qor::social
