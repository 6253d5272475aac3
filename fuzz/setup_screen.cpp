// libFuzzer target: the customiser's set-up screen and the game preview
// over a fake GUI. The input holds two documents: its first two bytes give
// the length (little-endian) of "gamesetupgui.anm", the rest is
// "customizer.config" (each a text document when it opens with '{' past
// any comments, else a binary document with its digest appended). The
// positions are read by the set-up screen, the teams by the preview and the
// customiser; then both screens update through each of their states, with
// the stored team and skin and the game service's nick taken from the
// input's last bytes. No graphics, no sound device.
// Coverage: game/src/game/ZFCustomizerScreen.cpp game/src/game/menus/ZFGamePreview.cpp
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzDoc.h"
#include "FuzzMenuControls.h"
#include "game/CommunityUsers.h"
#include "game/GameModesPlay.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameModes.h"
#include "game/menus/ZFGamePreview.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = IMenuHost::HStrNS;

using qorfuzz::CTeams;

const qorfuzz::CMenuControls::TRow kControls[] = {
    {"staticrect", "gamesetupbackground", ""},
    {"multipicture", "teamlogobig", ".multi_pics [ @\"a.tex\" @\"b.tex\" ]"},
    {"label", "playernamelabel", ""},
    {"label", "playernumberlabel", ""},
    {"label", "playernamebutton", ""},
    {"label", "playernumberbutton", ""},
    {"label", "skinselectiontitle", ""},
    {"sliderchooser", "playerskinicons", ".options [ \"1\" \"2\" \"3\" ]"},
    {"label", "teamselectiontitle", ""},
    {"sliderchooser", "vrelteamicons", ".options [ \"1\" \"2\" \"3\" \"4\" ]"},
    {"label", "teamselectedname", ""},
    {"touchbutton", "playbutton", ""},
    {"multipicture", "previewteamlogo", ""},
    {"multipicture", "previewradial", ""},
    {"touchbutton", "taptobegin", ""},
};

// The controls of both screens; one host serves both.
class CHost final : public qorfuzz::CQuietMenuHost, public ISetupScreenHost {
public:
    // The set-up screen's host asks what the menu host answers.
    HStrNS GetCurrentStateName() const override { return CQuietMenuHost::GetCurrentStateName(); }
    void PlaySound(const HStrNS& name, float volume) override { CQuietMenuHost::PlaySound(name, volume); }
    using HStrNS = IMenuHost::HStrNS;
    gui::CControl* FindControl(const HStrNS& name) const override { return mControls.Find(name); }
    gui::CSettings* GetSettings() const override { return mControls.GetSettings(); }
    CZFGameModes* GetGameModes() const override { return mModes; }
    CHumanEntity* GetPlayer() const override { return nullptr; }
    void TakeGuiLayer() override {}
    void RaiseGuiLayer() override {}
    void LowerGuiLayer(unsigned int) override {}
    unsigned int GetGuiLayerCount() const override { return 3; }
    gfx::IRootController* GetCameraRootController() const override { return nullptr; }
    void SetCameraRootController(gfx::IRootController*) override {}
    void SetCameraFov(float) override {}
    void SetCameraView(const GVec3<float>&, const GVec3<float>&, const GVec3<float>&) override {}

    qorfuzz::CMenuControls mControls{kControls};
    CZFGameModes* mModes = nullptr;
};

// The game service with one player logged in, whose nick is any bytes.
class CGameCenter final : public ICommunityUsers {
public:
    std::uint32_t GetCommunityCount() const override { return 1; }
    HStrNS GetCommunityType(std::uint32_t) const override { return HStrNS("GCenter"); }
    bool GetMyUserNick(std::uint32_t, HStrNS& nick) const override
    {
        nick = HStrNS(mNick.c_str());
        return !mNick.empty();
    }
    std::string mNick;
};

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

float RealAt(const std::uint8_t* data, std::size_t size, std::size_t back)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits = bits << 8 | (back + i < size ? data[size - 1 - back - i] : 0u);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size < 2 || size > (1u << 18)) return 0;
    static CHost sHost;
    const std::size_t split = std::min<std::size_t>(size - 2, data[0] | static_cast<std::size_t>(data[1]) << 8);
    const std::uint8_t* positionsBytes = data + 2;
    const std::uint8_t* configBytes = data + 2 + split;
    const std::size_t configSize = size - 2 - split;
    qorfuzz::CRawDoc positionsDoc, configDoc;
    const res::CResLock positions =
        qorfuzz::LoadTextOrBinary(positionsBytes, split, positionsDoc) ? res::CResLock(&positionsDoc) : res::CResLock();
    const res::CResLock config =
        qorfuzz::LoadTextOrBinary(configBytes, configSize, configDoc) ? res::CResLock(&configDoc) : res::CResLock();

    CTeams teams;
    CZFGameModes modes(res::CResLock(), nullptr);
    modes.SetSettings(sHost.GetSettings());
    modes.SetHost(&teams);
    sHost.mModes = &modes;
    sHost.GetSettings()->SetTReal(HStrNS("selected_team"), RealAt(data, size, 0));
    sHost.GetSettings()->SetTReal(HStrNS("selected_skin"), RealAt(data, size, 4));
    sHost.GetSettings()->SetInt(HStrNS("has_changed"), 0);

    CZFCustomizer customizer(config, nullptr);
    const bool accepted = customizer.SetScreenPositions(positions);
    // A refused document places nothing.
    if (!accepted)
        for (const auto& p : customizer.GetScreenPositions()) qorfuzz::Check(!p.mHasOn && !p.mHasOff);
    CGameCenter center;
    center.mNick.assign(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 40));
    center.mNick = center.mNick.c_str(); // up to the first zero byte
    customizer.SetCommunity(&center);
    customizer.SetScreenHost(&sHost);
    sHost.mState = "GameSetupLoad";
    customizer.OnEnter();
    // The nick taken over ends at a character boundary of the game
    // service's nick.
    // Interned names keep their first spelling, so letter case is not
    // compared.
    const auto lower = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        return s;
    };
    const std::string name = lower(sHost.GetSettings()->GetString(HStrNS("player_name")));
    center.mNick = lower(center.mNick);
    if (!center.mNick.empty()) {
        qorfuzz::Check(center.mNick.compare(0, name.size(), name) == 0);
        qorfuzz::Check(name.size() == center.mNick.size() ||
                       (static_cast<unsigned char>(center.mNick[name.size()]) & 0xC0u) != 0x80u);
    }
    for (const char* state :
         {"GameSetupLoad", "GameSetup", "GameSetupPopUp", "GameSetup", "NextGameSetup", "BackGameSetup"}) {
        sHost.mState = state;
        for (int i = 0; i < 12; ++i) customizer.Update(MakeStepRecord(33 + 17 * (i & 1)));
    }
    customizer.OnLeave();

    sHost.mState = "GamePreview";
    teams.mTeams = (size > 2 ? data[2] : 0u) % 40u;
    CZFGamePreview preview(sHost, config);
    preview.OnEnter();
    for (int i = 0; i < 6; ++i) preview.Update(MakeStepRecord(50));
    preview.OnLeave();
    sHost.mModes = nullptr;
    return 0;
}
