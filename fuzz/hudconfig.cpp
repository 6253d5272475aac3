// libFuzzer target: "hud.config" (text when the input opens with '{' past
// any comments, else binary with its digest appended) read into an in-game
// HUD built without graphics (a bare GUI: sprites without pictures), which
// then loads its sprites and plays a few frames of messages, flags and
// timer texts drawn from the input's own bytes. Its points are then asked
// for by name, as the drawn HUD asks for them.
//
// Coverage: game/src/game/HUDConfig.cpp
#include <cstdint>
#include <cstdio>
#include <memory>

#include "FuzzDoc.h"
#include "game/BrevinarHUD.h"
#include "game/HUDConfig.h"
#include "gfx/gui/CGui.h"
#include "gfx/root/CAPI.h"
#include "gui/game/Settings.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

class CNoSound : public IHUDSound {
public:
    void PlayInGameSound(unsigned int sound, float volume) override
    {
        qorfuzz::Check(sound == CBrevinarHUD::kTimeOutSound && volume == 1.0f);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static gfx::CAPI* sRoot = nullptr;
    static gfxGui sGui;
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        if (!vyn::Init(nullptr)) return false;
        sRoot = vyn::mem::New<gfx::CAPI>();
        sRoot->AddRef();
        auto* gui = vyn::mem::New<gfx::CGui>();
        if (!gui->Init(sRoot)) return false;
        sGui = gfxGui(gui);
        return true;
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);

    gui::CSettings settings(HStrNS("Option"));
    CNoSound sound;
    CInputManager input(res::CResLock(), gfxGuiSpriteDesc{});
    THUDServices services;
    services.mGui = sGui;
    services.mSettings = &settings;
    services.mSound = &sound;
    services.mDisplayWidth = (size & 1u) ? 960.0f : 640.0f;
    {
        CBrevinarHUD hud(&input, services, root);
        hud.LoadSprites();
        for (std::size_t i = 0; i + 4 <= size && i < 128; i += 4) {
            char text[16];
            std::snprintf(text, sizeof text, "%c%u", "x1-a"[data[i] % 4u], data[i + 1] * 997u);
            const auto label = static_cast<CBrevinarHUD::EHUDLabel>(data[i] % 9u);
            const GVec2<float> at{static_cast<float>(data[i + 2]), static_cast<float>(data[i + 3])};
            if (data[i + 1] & 1u)
                hud.ShowMessage(label, HStrNS(text), at, at, data[i + 2] % 14u, float(data[i + 3] % 4u), at, at);
            else
                hud.HideMessage(label);
            settings.SetInt(HStrNS("multiplier_time_out"), int(data[i + 2]) * 40 - 2000);
            hud.mMultFadeStep = data[i + 3] % 8u;
            hud.mTopBarShown = (data[i] & 2u) != 0;
            hud.mTimerShown = (data[i] & 4u) != 0;
            hud.mShootingPhase = (data[i] & 8u) != 0;
            hud.mShowboatMoving = (data[i] & 16u) != 0;
            hud.mShowboatIndex = data[i] & 32u ? 1 : 0;
            hud.SetGlowState(static_cast<CBrevinarHUD::EGlowStates>(data[i + 1] % 4u));
            hud.mTimerText = HStrNS(text);
            hud.Render(float(data[i + 2]) / 512.0f);
        }
        // Names of points, known and not (names match case and all).
        const char* const keys[] = {"hudTopPos", "hudTimerOffset", "hudNumberSize", "hudtoppos", "", nullptr};
        for (int k = 0; k < 6; ++k) {
            const GVec2<float>* point = HUDConfigPair(hud, keys[k]);
            const auto* at = reinterpret_cast<const char*>(point);
            const auto* from = reinterpret_cast<const char*>(static_cast<const THUDConfig*>(&hud));
            const bool known = k < 3;
            qorfuzz::Check(known ? at >= from && at + sizeof *point <= from + sizeof(THUDConfig) : point == nullptr);
        }
        hud.HideInGameMessages();
        hud.UnloadSprites();
    }
    return 0;
}
