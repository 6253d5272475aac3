/*
 * Builds a running game module for each test and lets the test observe it from both ends. The
 * fixture hands the module a recording services object and a recording HUD, then tests change
 * state or step the clock, mostly in 50 ms updates, and read the recorded calls or the module's
 * snapshot. The recorders are filled by calls from the game and are never cleared by the fixture,
 * so a test that wants only later calls has to clear them itself. Set-up order matters: the player
 * needs its animations, body and tracks before the playfield and puck are loaded around it.
 */
#pragma once
// A game module loaded without graphics: the rink of "brevinar.config", the
// player with a logging animation, the puck and the slide shoot meter, with
// services and a HUD that record what play asks of them.
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "game/entities/ScorePatch.h"
#include "gui/game/Settings.h"
#include "player_fixture.h"
#include "play_test_access.h"

namespace gametest {

using namespace qor;
using playtest::HStr;

// Outgoing calls are appended in call order, while queries return fixed or test-settable values.
// The fixed endurance numbers differ from each other, so a test can tell which query ended up in
// which setting.
class CRecServices : public IPlayServices {
public:
    // Recorded upper-cased: a name reads in the spelling first interned.
    void RaiseAction(const HStrNS& action) override
    {
        std::string a = action.c_str();
        // toupper is undefined for negative values, which a plain char may hold, hence the cast
        // through unsigned char.
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        mActions.push_back(a);
    }
    HStrNS GetCurrentStateName() const override { return HStrNS(mStateName.c_str()); }
    std::uint32_t GetCurrentMode() const override { return mMode; }
    std::int32_t GetCurrentModePlayerLifes() const override { return mStartLives; }
    std::uint32_t GetEnduranceTotalScore(std::uint32_t) const override { return 777; }
    std::uint32_t GetEnduranceAccumulatedScore() const override { return 4321; }
    // Zero-based: index 11 is shown to the user as wave 12.
    std::uint32_t GetEnduranceWaveIndex() const override { return 11; }
    // Hands back the key itself, so messages in the tests appear untranslated.
    const char* Translate(const char* key) override { return key; }
    void PlaySequence(const char* name) override { mLog.push_back(std::string("sequence ") + name); }
    void StopSequence(const char* name) override { mLog.push_back(std::string("stop ") + name); }
    void SendTrigger(const char* name) override { mLog.push_back(std::string("trigger ") + name); }
    void SetLensFlaresEnabled(bool on) override { mLog.push_back(on ? "flares on" : "flares off"); }
    // Keeps a balance rather than a log: registering twice would leave 2, and a removal without a
    // registration would leave -1.
    void SetSceneCallbacks(bool on) override { mSceneCallbacks += on ? 1 : -1; }
    void PlayInGameSound(std::uint32_t n, float) override { mSounds.push_back(static_cast<int>(n)); }
    void PlayMusic(const HStrNS& name, std::uint32_t slot, bool loop) override
    {
        // The loop flag becomes a separate suffix. "music 2 cheeringloop" is a start without the
        // flag; with it the line would end in "cheeringloop loop".
        mLog.push_back("music " + std::to_string(slot) + " " + name.c_str() + (loop ? " loop" : ""));
    }
    void StartLoadedMusic(std::uint32_t slot, bool) override { mLog.push_back("loaded " + std::to_string(slot)); }
    void StopMusic(std::uint32_t slot) override { mLog.push_back("stop music " + std::to_string(slot)); }
    // The slot indexes mVolume directly, so only 0, 1 and 2 are valid here and in the setter.
    float GetMusicVolume(std::uint32_t slot) const override { return mVolume[slot]; }
    void SetMusicVolume(std::uint32_t slot, float v) override { mVolume[slot] = v; }
    bool IsSystemPlayingMusic() const override { return false; }
    void IncreaseAchievement(std::int32_t a) override { mAchievements.push_back(a); }
    void ShowFirstAchievement() override {}

    // Compares whole lines, so the slot number and any " loop" suffix have to be part of the text
    // asked for.
    bool HasLog(const std::string& line) const
    {
        for (const std::string& l : mLog)
            if (l == line) return true;
        return false;
    }
    // Ask in capitals: RaiseAction stores "PAUSE", and a search for "Pause" would give 0.
    int Count(const std::string& action) const
    {
        int n = 0;
        for (const std::string& a : mActions) n += a == action ? 1 : 0;
        return n;
    }

    std::vector<std::string> mActions;
    std::vector<std::string> mLog;
    std::vector<int> mSounds;
    std::vector<int> mAchievements;
    std::string mStateName = "Game";
    std::uint32_t mMode = 3;
    std::int32_t mStartLives = 3;
    float mVolume[3] = {0.0f, 0.0f, 0.0f};
    int mSceneCallbacks = 0;
};

// Keeps the latest message per label instead of a history, so showing a label twice leaves only
// the second text.
class CRecHUD : public IPlayHUD {
public:
    void ShowMessage(std::uint32_t label, const char* text, EPlace place, GVec2<float> box, std::uint32_t font) override
    {
        mShown[label] = text;
        mPlace[label] = place;
        mBox[label] = box;
        mFont[label] = font;
    }
    // Only the text is erased; place, box and font of the label keep their last values. Presence
    // in mShown is therefore what tells whether a message is up.
    void HideMessage(std::uint32_t label) override { mShown.erase(label); }
    void SetGlowState(std::uint32_t s) override { mGlow = s; }
    void SetMultiplierPhase(std::uint32_t p) override { mPhase = p; }
    std::uint32_t GetMultiplierPhase() const override { return mPhase; }
    void SetMultiplierHold(bool h) override { mHold = h; }
    void SetShowboatPanel(bool show, bool slideOut) override
    {
        mShowboatShow = show;
        mShowboatSlideOut = slideOut;
    }
    void SetShooting(bool s) override { mShooting = s; }
    bool IsLargeScreen() const override { return mLarge; }
    GVec2<float> GetBox(EPlace) const override { return GVec2<float>(100.0f, 20.0f); }
    bool IsWideDisplay() const override { return mLarge; }
    GVec2<float> GetPoint(const char*) const override { return GVec2<float>(0.0f, 0.0f); }
    // Flying messages share mShown with the ordinary ones and replace any text under the same
    // label, but they record no place, box or font.
    void ShowFlyingMessage(const TPatchMessage& m) override { mShown[static_cast<std::uint32_t>(m.mLabel)] = m.mText; }

    std::map<std::uint32_t, std::string> mShown;
    std::map<std::uint32_t, EPlace> mPlace;
    std::map<std::uint32_t, GVec2<float>> mBox;
    std::map<std::uint32_t, std::uint32_t> mFont;
    // Starts away from 0 so that a call setting state 0 is visible as a change.
    std::uint32_t mGlow = 99;
    std::uint32_t mPhase = 0;
    bool mHold = false;
    bool mShowboatShow = false;
    bool mShowboatSlideOut = false;
    bool mShooting = false;
    bool mLarge = false;
};

// A loaded game module on the rink of "brevinar.config" (44 x 114.46, goal
// at (22, 111.14)); states are entered by the tests.
class CGameModuleTest : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        CPlayTest::SetUp();
        mSettings = std::make_unique<gui::CSettings>(HStr("Option"));
        mGame = std::make_unique<CBrevinarGame>();
        mGame->SetServices(&mServices);
        mGame->SetSettings(mSettings.get());
        mGame->CreatePlayerObject();
        auto anim = std::make_unique<playertest::CLogAnimation>();
        // The raw pointer is taken before the move below empties the unique_ptr.
        mAnim = anim.get();
        TPlayTestAccess::Player(*mGame)->LoadAnimations(std::move(anim), nullptr);
        mBody.mFollow = TPlayTestAccess::Player(*mGame);
        TPlayTestAccess::Player(*mGame)->AddLOD(&mBody);
        TPlayTestAccess::Player(*mGame)->SetCurrentLOD(0);
        TPlayTestAccess::Player(*mGame)->StartupTracks();
        mGame->AdoptPlayfield(new CPlayfield(playertest::RinkConfig(), nullptr));
        mGame->LoadPlayer();
        mGame->LoadProcessEnd();
        mHUD = new CRecHUD();
        mGame->AdoptHUD(mHUD);
        // Set after all loading, so every test starts from 3 lives and 60 seconds whatever the
        // loading steps left there.
        TPlayTestAccess::SetLives(*mGame, 3);
        TPlayTestAccess::SetWaveTime(*mGame, 60000);
    }
    void TearDown() override
    {
        // The game goes first, while the settings, services and body whose addresses it was given
        // still exist. Left to the member order, mBody would be destroyed before mGame.
        mGame.reset();
        mSettings.reset();
        CPlayTest::TearDown();
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) mGame->Step(50);
    }
    // Steps until the state is `state`, at most `limit` updates; true when
    // it was reached.
    bool StepUntil(EPlayState state, int limit)
    {
        // The state is tested before each update, so nothing is stepped if it already holds. The
        // final comparison also catches a state reached by the very last update. A limit of 20
        // covers 1000 ms.
        for (int i = 0; i < limit && mGame->GetState() != state; ++i) mGame->Step(50);
        return mGame->GetState() == state;
    }
    CPlayer& Player() { return *TPlayTestAccess::Player(*mGame); }
    // A shot area covering the goal end of the rink.
    void AddGoalArea(std::uint32_t score = 500)
    {
        // Spans x 0 to 44 and y 95 to 114: the full width of the rink and the goal line at 111.14.
        // A player put at (22, 100) stands inside it.
        TShootArea a;
        a.mMinX = 0.0f;
        a.mMinY = 95.0f;
        a.mWidth = 44.0f;
        a.mDepth = 19.0f;
        a.mScore = score;
        TPlayTestAccess::AddShootArea(*mGame, a);
    }

    CRecServices mServices;
    // For reading only; the fixture hands the object to the game and never deletes it.
    CRecHUD* mHUD = nullptr;
    std::unique_ptr<gui::CSettings> mSettings;
    std::unique_ptr<CBrevinarGame> mGame;
    playertest::CLogAnimation* mAnim = nullptr;
    playertest::CStubBody mBody;
};

} // namespace gametest
