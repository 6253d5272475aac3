#pragma once
// The customiser "Customizer": the game module behind the team and player
// set-up screen, and outside it the game's team database. It reads
// "customizer.config" (the teams with their rink flags, rink logos and cloth
// colours, the skin colours) and the character the screen dresses, and
// answers how many teams there are, a team's rink textures and display
// name, and the jersey textures the skaters wear.
//
// Jerseys are composed from the character's diffuse texture, its slot mask
// and the team's colours (JerseyComposer.h). The set-up screen itself is not
// part of the game yet: the module takes no part in any screen.
#include <cstdint>
#include <vector>

#include "game/CommunitySeam.h"
#include "game/JerseyComposer.h"
#include "game/RealTimeJersey.h"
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

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor {

class CPlayContext;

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
    // Whether a player is logged in to the community "GCenter" (the last
    // such entry of the community module's list), and that player's nick;
    // `nick` is emptied first and stays empty whenever the answer is false
    // (no community module, no such community, nobody logged in). The two
    // trailing arguments are not read.
    [[nodiscard]] bool IsGCAvailable(HStrNS& nick, unsigned = 0, int = 0) const;
    // The community module asked by IsGCAvailable; the registered one (none
    // yet) unless a caller names another. Not owned.
    void SetCommunity(ICommunityUsers* community) { mCommunity = community; }
    // Whether the screen shows the goalkeeper rather than the player.
    [[nodiscard]] bool ShowsGoalkeeper() const { return mShowsGoalkeeper; }
    [[nodiscard]] const res::CResLock& GetConfig() const { return mConfig; }
    [[nodiscard]] const res::CResLock& GetCharacter() const { return mCharacter; }

    // Where jerseys are made: without a manager and a render interface
    // (no graphics device) every jersey request gives an empty texture, so
    // the skaters keep their base textures.
    void SetGraphics(gfxManager manager, gal::CRenderAPI* render);
    // Where the masks are read (null: no mask, so no jersey).
    void SetFileSystem(vyn::io::CFileSystem* files) { mFiles = files; }
    // The play context's settings ("player_name", "player_number") and text
    // provider; null: no name or number is stamped. Not owned.
    void SetPlayContext(const CPlayContext* context) { mContext = context; }

    // The jersey of texture entry `entry` (one element of a character's
    // "textures") for `team` and `skin`, composed from its diffuse texture
    // and mask with the player's name and number stamped where its "dorsal"
    // says, as an R8G8B8 texture named "CZFCustomizer::GeneratePlayerTexture(
    // <name>)" that the caller owns. Empty, the reason reported, for an
    // entry, a diffuse texture or a mask that does not hold width x height
    // pixels, a team or skin beyond its list or a team short of colours;
    // empty too without graphics.
    galTexture GeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned skin,
                                     const char* name) override;
    // The same composition in memory: width x height x 3 bytes. False, the
    // reason in `why`, as above (graphics are not needed).
    [[nodiscard]] bool ComposePlayerJersey(const res::CResLock& entry, unsigned team, unsigned skin,
                                           std::vector<std::uint8_t>& rgb, TJerseyEntry& read, const char*& why);

    // The set-up screen's jersey: the preparation takes the diffuse texture
    // and the mask of element 0 of the shown character's "textures" (false,
    // reported, when they cannot be had); the release lets them go.
    [[nodiscard]] bool PrepareRealTimeJersey();
    void ReleaseRealTimeJersey() { mRealTime.Release(); }
    // Composes `entry` (the prepared character's) again from the working
    // state, rendering the name and number only when they changed. Empty,
    // reported, unprepared or for an entry beyond the working buffers.
    galTexture RealTimeGeneratePlayerTexture(const res::CResLock& entry, unsigned team, unsigned skin,
                                             const char* name);
    [[nodiscard]] const CRealTimeJersey& GetRealTimeJersey() const { return mRealTime; }

    // The skater the set-up screen shows (null: none); not owned.
    void SetShownSkater(CSkaterVisuals* skater) { mShownSkater = skater; }
    // Refreshes the shown skater's jersey from the settings "selected_team"
    // and "selected_skin" (reals; the fraction dropped, negative values and
    // NaN 0): element 0 of the character's "textures" composed in real time
    // as "PlayerSetupScreen" and put, in order, on the visual and material
    // of each "customizer" entry of the character's level 0 in the skater's
    // level 0. An empty texture (no graphics, or a refused composition)
    // changes nothing. The texture made.
    galTexture UpdatePlayerModel();

private:
    [[nodiscard]] resFileId TeamFile(std::uint32_t team, const char* key) const;
    [[nodiscard]] galTexture MakeTexture(const std::uint8_t* rgb, const TJerseyEntry& entry, const char* name);
    [[nodiscard]] bool ReadMask(const resFileId& file, std::size_t limit, std::vector<std::uint8_t>& out) const;
    [[nodiscard]] const char* Setting(const char* key) const;

    res::CResLock mConfig;
    res::CResLock mCharacter;
    bool mShowsGoalkeeper = false;
    ICommunityUsers* mCommunity = RegisteredCommunityUsers();
    gfxManager mManager;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager* mResources = nullptr;
    vyn::io::CFileSystem* mFiles = nullptr;
    const CPlayContext* mContext = nullptr;
    CRealTimeJersey mRealTime;
    CSkaterVisuals* mShownSkater = nullptr;
};

} // namespace qor
