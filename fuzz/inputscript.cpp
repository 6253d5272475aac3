// libFuzzer target: an input script (--input) read into its events, which
// then keep every promise of the format: frames from 1 that never decrease,
// known kinds, keys below the key count, fingers and positions in range,
// and a finger that moves or ends only while down. A refused script leaves
// the list as it was.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "vyn/input/InputEvents.h"

namespace {
void Check(bool condition)
{
    if (!condition) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qorhockey::TScriptEvent;
    std::vector<TScriptEvent> events(1);
    events[0].mFrame = 77;
    std::string error;
    if (!qorhockey::ReadInputScript(reinterpret_cast<const char*>(data), size, events, error)) {
        Check(events.size() == 1 && events[0].mFrame == 77);
        Check(error.rfind("line ", 0) == 0);
        return 0;
    }
    Check(events.size() <= qorhockey::kMaxInputScriptEvents);
    std::uint32_t last = 1;
    std::set<std::uint32_t> down;
    for (const TScriptEvent& e : events) {
        Check(e.mFrame >= last && e.mFrame <= 100000000u);
        last = e.mFrame;
        switch (e.mKind) {
        case TScriptEvent::eKeyDown:
        case TScriptEvent::eKeyUp: Check(e.mCode < qor::vyn::input::kKeyCount); break;
        case TScriptEvent::eTouchBegan:
        case TScriptEvent::eTouchMoved:
        case TScriptEvent::eTouchEnded:
            Check(e.mCode <= 65535u);
            Check(std::isfinite(e.mX) && std::isfinite(e.mY) && e.mX >= 0.0f && e.mY >= 0.0f && e.mX <= 8192.0f &&
                  e.mY <= 8192.0f);
            Check((e.mKind == TScriptEvent::eTouchBegan) != (down.count(e.mCode) != 0));
            if (e.mKind == TScriptEvent::eTouchBegan) down.insert(e.mCode);
            if (e.mKind == TScriptEvent::eTouchEnded) down.erase(e.mCode);
            break;
        default: Check(false);
        }
    }
    return 0;
}
