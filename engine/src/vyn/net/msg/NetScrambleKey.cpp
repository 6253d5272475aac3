// The scrambler's key setting.
#include "vyn/net/msg/NetScrambleKey.h"

#include "res/CResLock.h"

namespace qor::vyn {

namespace {

std::uint8_t sNetScrambleKey = kNetScrambleKeyDefault;

} // namespace

std::uint8_t GetNetScrambleKey() { return sNetScrambleKey; }

void SetNetScrambleKey(std::uint8_t key) { sNetScrambleKey = key; }

bool ReadNetScrambleKey(const res::CResLock& netSection)
{
    sNetScrambleKey = kNetScrambleKeyDefault;
    const res::CResLock entry = netSection(res::CResLock::HStrNS(kNetScrambleKeySetting));
    if (entry.IsEmpty()) return true;
    // Two different sentinels tell "not an integer" from any real value.
    const int value = entry.AsInt(-1);
    if (value != entry.AsInt(-2) || value < 0 || value > 255) return false;
    sNetScrambleKey = static_cast<std::uint8_t>(value);
    return true;
}

} // namespace qor::vyn
