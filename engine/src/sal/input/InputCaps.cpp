// Input capabilities of this platform.
#include "sal/input/InputCaps.h"

namespace qor::sal::input {

namespace {
// The keys a game may bind on this platform, in the platform's order.
const EKeyCode kValidKeys[] = {
    static_cast<EKeyCode>(12), static_cast<EKeyCode>(13), vyn::input::eKeyLeft, vyn::input::eKeyRight,
    vyn::input::eKeyLsk,       vyn::input::eKeyRsk,       vyn::input::eKeyOk,
};
} // namespace

bool IsTouchScreenEnabled() { return true; }

bool IsMultitouchScreenEnabled() { return true; }

std::uint32_t EnumValidKeys(const EKeyCode*& out)
{
    out = kValidKeys;
    return static_cast<std::uint32_t>(sizeof(kValidKeys) / sizeof(kValidKeys[0]));
}

EKeyCode TranslateKeyCode(std::uint32_t platformKey) { return static_cast<EKeyCode>(platformKey); }

} // namespace qor::sal::input
