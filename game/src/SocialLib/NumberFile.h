#pragma once
// A stored number: a file holding one decimal 32-bit number as text,
// replaced atomically. A missing, unreadable or damaged file reads as 0.
#include <cstdint>
#include <string>

namespace qor::social {

[[nodiscard]] std::int32_t ReadNumberFile(const std::string& path);
// False, the old file kept, when the write failed.
bool WriteNumberFile(const std::string& path, std::int32_t value);
// The number `text` holds: optional sign and at most ten digits, nothing
// else but a trailing line break; false otherwise or out of range.
[[nodiscard]] bool ParseNumberText(const std::string& text, std::int32_t& value);

} // namespace qor::social
