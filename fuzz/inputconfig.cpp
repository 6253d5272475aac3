// libFuzzer target: "input.config" (text when the input opens with '{' past
// any comments, else binary with its digest appended) read into an input
// manager, which then takes a touch, a key and a tilt stream drawn from the
// input's own bytes.
#include <cstdint>

#include "FuzzDoc.h"
#include "game/InputManager.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

class CListener : public IInputListener {
public:
    bool OnVirtualKeyEvent(HStrNS, HStrNS, float value) override
    {
        qorfuzz::Check(value >= -1.0f && value <= 1.0f);
        return (++mCount & 1u) != 0;
    }
    unsigned mCount = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);
    CInputManager input(root, gfxGuiSpriteDesc{});
    CListener listener;
    qorfuzz::Check(input.RegisterListener(&listener));
    // Events from the input's bytes, so mutations reach the mapping too.
    for (std::size_t i = 0; i + 4 <= size && i < 256; i += 4) {
        vyn::input::TMouseEvent touch;
        touch.mAction = data[i] % 4u;
        touch.mX = static_cast<std::int32_t>(data[i + 1]) * 8 - 64;
        touch.mY = static_cast<std::int32_t>(data[i + 2]) * 4 - 32;
        touch.mTouchId = data[i + 3] % 3u;
        (void)input.OnMouseEvent(touch);
        vyn::input::TKeyboardEvent key;
        key.mEvent = static_cast<vyn::input::EKeyboardEventType>(data[i] % 3u);
        key.mKey = static_cast<vyn::input::EKeyCode>(data[i + 1] % 40u);
        (void)input.OnKeyboardEvent(key);
        vyn::input::TAccelerometerEvent tilt;
        tilt.mX = (static_cast<float>(data[i + 2]) - 128.0f) / 32.0f;
        tilt.mY = (static_cast<float>(data[i + 3]) - 128.0f) / 32.0f;
        (void)input.OnAccelerometerEvent(tilt);
        input.SetDisplayOrientation(data[i] & 1);
        input.SetButtonEnabled(input.GetScreenButton(static_cast<CInputManager::EHUDControls>(data[i + 1] % 9u)).mKey,
                               (data[i + 2] & 1) != 0);
    }
    return 0;
}
