#pragma once
// The customiser "Customizer": the game module behind the team and player
// set-up screen, and outside it the game's team database. It reads
// "customizer.config" (the teams with their rink flags, rink logos and cloth
// colours, the skin colours) and the character the screen dresses, and
// answers how many teams there are, a team's rink textures and display
// name, and the jersey textures the skaters wear.
//
// Jerseys are composed from the character's diffuse texture, its slot mask
// and the team's colours (JerseyComposer.h). While the game states of the
// set-up screen enable it, the module runs that screen: the player skater
// turning in front of a fixed camera, the controls sliding in from their
// off-screen positions ("gamesetupgui.anm") and out again, the team and
// skin choosers kept in step with the settings and the skater dressed in
// the chosen jersey.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/CommunityUsers.h"
#include "game/JerseyComposer.h"
#include "game/OutboxInterfaces.h"
#include "game/RealTimeJersey.h"
#include "game/SetupScreenHost.h"
#include "game/entities/SkaterVisuals.h"
#include "gfx/root/gfxAPI.h"
#include "gut/app/GameModule.h"
#include "res/CResLock.h"
#include "gut/anm/CRootInterpolator.h"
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

namespace qor::gui {
class CSettings;
}

namespace qor {

class CPlayContext;

class CZFCustomizer final : public CGameModule<CZFCustomizer>, public ITextureCustomizer {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    static constexpr const char* kConfigFile = "customizer.config";
    static constexpr const char* kPlayerCharacter = "characters/player.chr";
    static constexpr const char* kGoalkeeperCharacter = "characters/goalkeeper.chr";
    static constexpr const char* kScreenPositionsFile = "gamesetupgui.anm";
    static constexpr std::uint32_t kTeamNameCount = 8;
    // The controls the screen places, with their position keys.
    static constexpr std::uint32_t kPlacedControls = 11;
    // The longest nick taken over, in characters.
    static constexpr std::uint32_t kNickCharacters = 8;
    static constexpr std::uint32_t kEntryDelayMs = 200;
    static constexpr std::uint32_t kSelectionSettleMs = 2000;
    static constexpr float kSlideStart = 4.0f;
    static constexpr float kSlideSpeed = 5.0f; // scene units a second
    static constexpr float kSkaterX = 1.4f;
    static constexpr float kSkaterZ = -0.1f;
    static constexpr int kSkaterGlideMs = 50;
    static constexpr float kCameraFov = 0.53f;
    // How far a screen that is not the set-up screen's own state (a pop-up
    // over it) sends the layer down.
    static constexpr unsigned int kLayerDropPlaces = 12;

    // One control's on-screen and off-screen place.
    struct TScreenPosition {
        GVec2<float> mOn{0.0f, 0.0f};
        GVec2<float> mOff{0.0f, 0.0f};
        bool mHasOn = false;
        bool mHasOff = false;
    };

    // Loads "customizer.config" and the character the screen shows (the
    // goalkeeper's when "viewer_goalkeeper" is the id "true", else the
    // player's) through `resources` (null: nothing, every query empty).
    explicit CZFCustomizer(res::CResManager* resources);
    // The same over a configuration already at hand (the character is
    // still loaded through `resources`).
    CZFCustomizer(const res::CResLock& config, res::CResManager* resources);

    // The set-up screen: entering prepares it, each update places the
    // controls, turns and slides the skater and synchronises the choosers,
    // leaving undoes what entering set up. Without a host nothing happens.
    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord& step) override;
    // Synchronise one chooser with its setting and refresh the model when
    // the choice changed; PlayerUpdate runs both, team first.
    void TeamUpdate();
    void SkinUpdate();
    void PlayerUpdate();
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

    // What the screen reaches of the game (null: the screen does nothing);
    // not owned.
    void SetScreenHost(ISetupScreenHost* host) { mHost = host; }
    // Where the nick changes go; the seam unless a caller names another.
    void SetNickOutbox(INickOutbox* outbox) { mOutbox = outbox; }
    // Reads the screen positions from a "gamesetupgui.anm" document: its
    // "onscreen" and "offscreen" dictionaries map a control's position key
    // to [x y]. A missing table or key leaves that control where it is; a
    // position that is not two finite numbers refuses the whole document,
    // reported (false), and the screen then places no control.
    bool SetScreenPositions(const res::CResLock& document);
    [[nodiscard]] const std::array<TScreenPosition, kPlacedControls>& GetScreenPositions() const { return mPositions; }
    // The first kNickCharacters characters of a UTF-8 nick: the cut falls
    // before a character's first byte, never inside a sequence.
    [[nodiscard]] static std::string CutNick(const char* nick);
    [[nodiscard]] const HStrNS& GetNick() const { return mNick; }
    [[nodiscard]] float GetSlideIn() const { return mSlideIn; }
    [[nodiscard]] float GetSlideOut() const { return mSlideOut; }
    [[nodiscard]] float GetRotationTime() const { return mRotationTime; }
    [[nodiscard]] std::uint32_t GetEnterTime() const { return mEnterTime; }
    [[nodiscard]] std::uint32_t GetSelectionTime() const { return mSelectionTime; }
    [[nodiscard]] bool IsOnScreen() const { return mOnScreen; }
    [[nodiscard]] bool IsLayerOnTop() const { return mLayerOnTop; }
    [[nodiscard]] bool IsModelDirty() const { return mModelDirty; }
    [[nodiscard]] std::uint32_t GetCurrentTeam() const { return mCurrentTeam; }
    [[nodiscard]] std::uint32_t GetCurrentSkin() const { return mCurrentSkin; }
    // How many times the screen refreshed the skater's jersey.
    [[nodiscard]] std::uint32_t GetModelRefreshCount() const { return mModelRefreshes; }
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
    void PlaceControls(bool onScreen) const;
    // The model's refresh as the screen asks for it: the customiser found
    // among the game modules is this one.
    void RefreshModel();
    void SetTeamName(gui::CSettings& settings, std::uint32_t team) const;

    res::CResLock mConfig;
    res::CResLock mCharacter;
    bool mShowsGoalkeeper = false;
    ICommunityUsers* mCommunity = nullptr;
    gfxManager mManager;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager* mResources = nullptr;
    vyn::io::CFileSystem* mFiles = nullptr;
    const CPlayContext* mContext = nullptr;
    CRealTimeJersey mRealTime;
    CSkaterVisuals* mShownSkater = nullptr;

    // The set-up screen.
    ISetupScreenHost* mHost = nullptr;
    INickOutbox* mOutbox = nullptr; // null: nick changes are not queued
    std::array<TScreenPosition, kPlacedControls> mPositions{};
    gutRootInterp mSavedCameraController;
    float mRotationTime = 0.0f;
    float mSlideIn = kSlideStart;
    float mSlideOut = 0.0f;
    std::uint32_t mCurrentTeam = 0;
    std::uint32_t mCurrentSkin = 0;
    std::uint32_t mEnterTime = 0;
    std::uint32_t mSelectionTime = 0;
    std::uint32_t mModelRefreshes = 0;
    HStrNS mNick{"PLAYER"};
    bool mModelDirty = true;
    bool mOnScreen = false;
    bool mLayerOnTop = true;
    bool mSkinFirstSync = true;
    bool mTeamFirstSync = true;
};

} // namespace qor
