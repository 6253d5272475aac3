#pragma once
// The customiser "Customizer": the game module behind the team and player
// set-up screen, and outside it the game's team database. It reads
// "customizer.config" (the teams with their rink flags, rink logos and cloth
// colours, the skin colours) and the character the screen dresses, and
// answers how many teams there are, a team's rink textures and display
// name, and the jersey textures the skaters wear.
//
// The set-up screen itself and the jersey composition from masks are not
// part of the game yet: the module takes no part in any screen, and a
// jersey is painted from the team's first two cloth colours in a fixed
// pattern (JerseyPattern.h).
#include <cstdint>

#include "game/entities/SkaterVisuals.h"
#include "gfx/root/gfxAPI.h"
#include "gut/app/GameModule.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace qor::res {
class CResManager;
}

namespace qor::gal {
class CRenderAPI;
}

namespace qor {

class CZFCustomizer final : public CGameModule<CZFCustomizer>, public ITextureCustomizer {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    static constexpr const char* kConfigFile = "customizer.config";
    static constexpr const char* kPlayerCharacter = "characters/player.chr";
    static constexpr const char* kGoalkeeperCharacter = "characters/goalkeeper.chr";
    static constexpr std::uint32_t kTeamNameCount = 8;

    // Loads "customizer.config" and the character the screen shows (the
    // goalkeeper's when "viewer_goalkeeper" is the id "true", else the
    // player's) through `resources` (null: nothing, every query empty).
    explicit CZFCustomizer(res::CResManager* resources);
    // The same over a configuration already at hand (the character is
    // still loaded through `resources`).
    CZFCustomizer(const res::CResLock& config, res::CResManager* resources);

    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord&) override {}
    // Keys and touches go on to the modules and controls after it; tilt
    // stops here.
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return true; }
    HStrNS GetName() const override;

    // The number of entries of "teams" (0 without it).
    [[nodiscard]] std::uint32_t GetNumTeams() const;
    // The team's "rink_flag" and "rink_logo"; an empty file id for a team
    // beyond the list or an entry without the key.
    [[nodiscard]] resFileId GetTeamRinkFlag(std::uint32_t team) const;
    [[nodiscard]] resFileId GetTeamRinkLogo(std::uint32_t team) const;
    // The display name of team numbers 0 to 7; " " for any other.
    [[nodiscard]] static HStrNS GetTeamName(std::uint32_t team);
    // Whether the screen shows the goalkeeper rather than the player.
    [[nodiscard]] bool ShowsGoalkeeper() const { return mShowsGoalkeeper; }
    [[nodiscard]] const res::CResLock& GetConfig() const { return mConfig; }
    [[nodiscard]] const res::CResLock& GetCharacter() const { return mCharacter; }

    // Where jerseys are made: without a manager and a render interface
    // (no graphics device) every jersey request gives an empty texture, so
    // the skaters keep their base textures.
    void SetGraphics(gfxManager manager, gal::CRenderAPI* render);

    // The team's jersey painted from its first two cloth colours, `entry`'s
    // "size" pixels square (128 without it), owned by the caller; empty
    // without graphics or for a team without two colours. The skin
    // number has no part yet: there are no skin masks.
    galTexture GeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned skin,
                                     const char* name) override;

private:
    [[nodiscard]] resFileId TeamFile(std::uint32_t team, const char* key) const;

    res::CResLock mConfig;
    res::CResLock mCharacter;
    bool mShowsGoalkeeper = false;
    gfxManager mManager;
    gal::CRenderAPI* mRender = nullptr;
};

} // namespace qor
