#pragma once
// The scoreboard above the rink: the object "Scoreboard" of the scene group
// "rink". During play it shows the rink's logo; after a won wave the game
// draws the results page of its mode over a stored background into a
// 256 x 256 R8G8B8 bitmap, makes a texture of it and puts that on the
// scoreboard until the next wave or a quick restart puts the logo back.
//
// The game module owns one and hands it what it uses (services and the
// source of the page's values); every pointer may be null, and a missing
// service, group, object, material or parameter leaves that part undone.
#include <cstdint>

#include "gal/api/galTexture.h"
#include "game/ScoreboardPages.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/root/gfxAPI.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {
class CRenderAPI;
}
namespace qor::gui {
class CSettings;
class CTextProvider;
} // namespace qor::gui
namespace qor::res {
class CResLock;
class CResManager;
} // namespace qor::res

namespace qor {

class CSceneManager;

// The background picture under the pages, and the logo shown during play.
inline constexpr const char* kScoreboardBackground = "textures/rink/ZFScreen_score.tex";
inline constexpr const char* kScoreboardLogo = "textures/rink/Zf_scn_Logo_tandrelGames.tex";
// The bitmap: 256 x 256 pixels of 3 bytes.
inline constexpr unsigned kScoreboardSide = 256;
inline constexpr std::uint32_t kScoreboardBytes = kScoreboardSide * kScoreboardSide * 3u;
// How long a score feedback text stays up, in ms of wave clock.
inline constexpr std::uint32_t kScoreFeedbackMs = 2000;

// Copies the first kScoreboardBytes bytes of the background document's top
// level (the first element of "Mips", or "Mips" itself when it is no list)
// into `bitmap`. False, the bitmap untouched and the fault reported, when
// the level is missing or shorter.
[[nodiscard]] bool CopyScoreboardBackground(const res::CResLock& root, unsigned char* bitmap);

// Puts `texture` on every visual of the scoreboard object that has the
// material "default" (its "texture0"), the material's "uoffset0" and
// "voffset0" back at 0; what a visual lacks is passed over.
void PutScoreboardTexture(const gfxScnObj& board, const galTexture& texture);

// The values of the page: the player's scores, the wave clock and the lives
// of the game module, and the current mode and run totals of the game modes.
class IRinkScoreSource {
public:
    virtual ~IRinkScoreSource() = default;
    virtual std::uint32_t GetCurrentMode() const = 0;
    // Everything but mShowboatBonus, which the scoreboard reads itself.
    virtual TScoreboardValues GetScoreboardValues() const = 0;
};

struct TRinkScoreboardServices {
    gui::CTextProvider* mTextProvider = nullptr; // the GUI's shared one
    gui::CSettings* mSettings = nullptr;         // "showboat_bonus", "score_feedback"
    res::CResManager* mResManager = nullptr;     // the background picture
    gfxManager mManager;                         // the logo, the results texture, Garbage
    gal::CRenderAPI* mRender = nullptr;
    CSceneManager* mScenes = nullptr; // the group "rink"
};

class CRinkScoreboard {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    CRinkScoreboard() = default;
    CRinkScoreboard(const TRinkScoreboardServices& services, const IRinkScoreSource* source)
        : mServices(services), mSource(source)
    {}
    CRinkScoreboard(const CRinkScoreboard&) = delete;
    CRinkScoreboard& operator=(const CRinkScoreboard&) = delete;

    void SetServices(const TRinkScoreboardServices& services) { mServices = services; }
    void SetSource(const IRinkScoreSource* source) { mSource = source; }

    // Loads the logo texture into mRinkLogoTexture (empty when missing).
    void LoadLogo();

    // Builds the results texture of the current mode and puts it on the
    // scoreboard. False, the scoreboard unchanged (the logo stays) and the
    // fault reported, when the background is missing or its top level holds
    // fewer than kScoreboardBytes bytes.
    [[nodiscard]] bool CreateRinkScoreDisplayTexture();
    // Draws the page of `mode` into the bitmap with the provider, which
    // keeps the page's font and white afterwards.
    void ShowScores(gui::CTextProvider& provider, unsigned char* pixels, GVec2<unsigned int> size,
                    std::uint32_t mode) const;
    // Puts `texture` (an empty one too) on every visual of "Scoreboard"
    // that has the material "default", its texture offsets back at 0.
    void SetRinkScoreDisplayTexture(galTexture texture) const;
    void ResetRinkScoreDisplayTexture() const { SetRinkScoreDisplayTexture(mRinkLogoTexture); }
    // The time text of `seconds`, interned ("01:01.50").
    static HStr ConvertTimeToStrId(float seconds);
    // Stores the text as the setting "score_feedback" and stamps the
    // feedback time with the wave clock.
    void ShowScoreFeedback(const char* text);
    // True while a feedback text is up: stamped, and at most kScoreFeedbackMs
    // of wave clock ago.
    bool IsScoreFeedbackShown(std::uint32_t waveClock) const
    {
        return mScoreFeedbackTime != 0 && std::uint64_t{mScoreFeedbackTime} + kScoreFeedbackMs >= waveClock;
    }

    galTexture mRinkLogoTexture;
    // Wave clock when the last feedback was set; 0: none. The game zeroes it
    // on entering and on a restart.
    std::uint32_t mScoreFeedbackTime = 0;

private:
    TScoreboardValues Values() const;

    TRinkScoreboardServices mServices;
    const IRinkScoreSource* mSource = nullptr;
};

} // namespace qor
