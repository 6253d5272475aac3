#pragma once
// The key byte of the payload scrambler, a setting of the application.
//
// Every peer that talks to another must hold the same key, so the default is
// the protocol's constant; a configuration may name another one for a
// private deployment. The scrambler is not security (CEncriptaDesEncripta.h):
// the key is no secret and may be logged.

#include <cstdint>

namespace qor {

namespace res {
class CResLock;
} // namespace res

namespace vyn {

// The protocol's own key byte, shared by every build that talks to another.
inline constexpr std::uint8_t kNetScrambleKeyDefault = 0xA7;
// The key's name in the configuration's "Net" section.
inline constexpr const char* kNetScrambleKeySetting = "ScrambleKey";

// The key that scramblers made from now on take.
std::uint8_t GetNetScrambleKey();
void SetNetScrambleKey(std::uint8_t key);

// Reads the key from a configuration's "Net" section (its "ScrambleKey"
// integer). A missing section or key sets the default and answers true; a
// value that is not an integer from 0 to 255 sets the default and answers
// false, so that a mistyped configuration cannot silently split peers.
bool ReadNetScrambleKey(const res::CResLock& netSection);

} // namespace vyn
} // namespace qor
