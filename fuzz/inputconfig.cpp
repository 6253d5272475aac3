// libFuzzer target: "input.config" (text when the input opens with '{' past
// any comments, else binary with its digest appended) read into an input
// manager, which then takes a touch, a key and a tilt stream drawn from the
// input's own bytes. Inputs of odd size are read over an atlas texture (a
// render API on the stand-in display and GL, NullGraphics.h), so the HUD
// entries and the pause button, which only an atlas gives pictures, are
// read too. The same document is then written as the game's "input.config"
// and read through the constructor the game calls, which loads it through
// the resource manager, and must give the same buttons.
//
// Coverage: game/src/game/InputManagerConfig.cpp game/src/game/InputManager.cpp
// CInputManager::RenderControls draws the buttons' outlines for the debug
// overlay: it reads nothing of the document and needs a debug-drawing
// object, so no input of this target reaches it.
#include <cstdint>

#include "FuzzDoc.h"
#include "FuzzDocFolder.h"
#include "NullGraphics.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "game/InputManager.h"
#include "game/PlayContext.h"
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

// A texture to cut the HUD's pictures from.
galTexture MakeAtlas()
{
    static qorfuzz::CNullDisplay sDisplay;
    qorfuzz::InstallNullGL();
    static gal::CRenderAPI* sRender = vyn::mem::New<gal::CRenderAPI>(&sDisplay);
    if (!sRender || !sRender->IsValid()) return galTexture();
    return galTexture(sRender->GetRenderManager()->CreateTexture(
        vyn::HashString<vyn::CHStrMgrNS>("atlas"),
        dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &gal::CRenderManager::LoadColoredTexture>(),
        dtl::any(std::uint32_t(0xFF00FF00u)), true));
}

bool SameButton(const TScreenVButton& a, const TScreenVButton& b)
{
    return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mKey == b.mKey;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static qorfuzz::CDocFolder sFolder;
    static gfxGuiSpriteDesc sAtlas;
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        if (!vyn::Init(nullptr) || !sFolder.Start()) return false;
        sAtlas = gfxGuiSpriteDesc(MakeAtlas(), 256.0f, 256.0f);
        return !sAtlas.mTexture.IsEmpty();
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);
    if (sFolder.Put("input.config", doc)) {
        // Without services the game's constructor has no atlas.
        const CPlayContext context;
        const CInputManager loaded(sFolder.Get(), context);
        const CInputManager read(root, gfxGuiSpriteDesc{});
        for (int c = 0; c < static_cast<int>(CInputManager::kScreenButtons); ++c) {
            const auto control = static_cast<CInputManager::EHUDControls>(c);
            qorfuzz::Check(SameButton(loaded.GetScreenButton(control), read.GetScreenButton(control)));
        }
    }
    CInputManager input(root, (size & 1u) ? sAtlas : gfxGuiSpriteDesc{});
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
