/*
 * Builds a world in which one trigger function can be run and its effects read back as a line of
 * text. The trigger host owns the log, and the platform, the saves host and the outbox write into
 * that same log, so the order of calls across all of them can be checked. TTriggerWorld connects
 * these parts to the game modes, installs the host globally and takes the connections apart again
 * when it dies. A test sets public fields or saved records first, then calls Run and compares the
 * joined log.
 */
#pragma once
// The game's triggers over a recording host: the game modes over ten
// one-wave challenges with a scripted game, a host of the modes that counts
// saves, an outbox that records leaderboard reports, the fixture's settings
// and controls, and platform libraries whose answers the test sets. Every
// call the triggers make of the host is one line of mLog.
#include <functional>
#include <string>
#include <vector>

#include "challenge_fixture.h"
#include "game/GameTriggerHost.h"
#include "game/GameTriggers.h"
#include "game/OutboxInterfaces.h"
#include "game/PlatformLibs.h"

namespace menutest {

// The defaults answer no to cross-sell and mail and report a rating dialog not yet shown; a test
// changes the fields before it runs a trigger.
class CRecPlatform final : public IPlatformLibs {
public:
    explicit CRecPlatform(std::vector<std::string>& log) : mLog(log) {}
    void SocialInit() override { mLog.push_back("social init"); }
    void ContactsInit() override { mLog.push_back("contacts init"); }
    bool CanLaunchCrossSell() const override { return mCrossSell; }
    void LaunchCrossSell() override { mLog.push_back("cross-sell"); }
    std::int32_t GetRankMeDialogShowCount() const override { return mRankMeShown; }
    // Does not raise mRankMeShown, so a test that needs an already shown dialog sets the count
    // itself.
    void ShowRankMeDialog() override { mLog.push_back("rank me"); }
    bool IsComposeMailSupported() const override { return mMailSupported; }
    bool CanComposeMail() const override { return mMailNow; }
    void TriggerComposeMail(const char* subject, const char* body, bool html) override
    {
        // The texts are kept outside the log, which says only "mail" or "mail html", so a test can
        // search the long body separately.
        mSubject = subject;
        mBody = body;
        mLog.push_back(std::string("mail") + (html ? " html" : ""));
    }
    std::int32_t GetPlatform() const override { return mPlatform; }

    std::vector<std::string>& mLog;
    bool mCrossSell = false;
    std::int32_t mRankMeShown = 0;
    bool mMailSupported = false;
    bool mMailNow = false;
    std::int32_t mPlatform = 0;
    std::string mSubject;
    std::string mBody;
};

// Calls that act add a line, while the getters answer from fields and leave no trace. An expected
// log therefore lists effects only.
class CRecTriggerHost final : public IGameTriggerHost {
public:
    void RaiseAction(const char* action) override { Note(std::string("raise ") + action); }
    void SetState(const char* state) override { Note(std::string("state ") + state); }
    gui::CSettings* GetSettings() override { return mSettings; }
    CZFGameModes* GetGameModes() override { return mModes; }
    // Can be switched off through mProvider while GetGameModes still answers, so the two ways to
    // the modes are tested apart.
    CZFGameModes* GetGameModesProvider() override { return mProvider ? mModes : nullptr; }
    IPlatformLibs& GetPlatform() override { return mPlatform; }
    bool IsInternetReachable() const override { return mReachable; }
    // An empty std::function throws when called, so without mFind no control is found. That is the
    // case for a bare TTriggerWorld.
    gui::CControl* FindControl(const char* name) override { return mFind ? mFind(name) : nullptr; }
    bool HasGame() const override { return true; }
    void SetGamePaused(bool paused) override { Note(std::string("paused ") + (paused ? "1" : "0")); }
    void StoreGamePlayTime() override { Note("play time"); }
    // Only logs; the scripted game's mLives is not changed from here.
    void SetGameLives(std::uint32_t lives) override { Note("lives " + std::to_string(lives)); }
    void LoadGameWave(const res::CResLock&, std::uint32_t number) override { Note("load " + std::to_string(number)); }
    void ResetRinkScoreDisplay() override { Note("scoreboard reset"); }
    void SkipGameReplay() override { Note("skip"); }
    void EnableModule(EModule module, bool on) override
    {
        Note(std::string(on ? "enable " : "disable ") + (module == EModule::Game ? "Game" : "Outbox"));
    }
    void QueueStartLogin() override { Note("login"); }
    void QueueAchievementRequest(bool flag) override { Note(std::string("achievements ") + (flag ? "1" : "0")); }
    void IncreaseAchievement(std::uint32_t a) override { Note("achievement " + std::to_string(a)); }
    void PlayMusic(const char* name, std::uint32_t slot, bool loop) override
    {
        Note(std::string("music ") + name + " " + std::to_string(slot) + (loop ? " loop" : ""));
    }
    void StopMusic(std::uint32_t slot) override { Note("stop music " + std::to_string(slot)); }
    void PauseAllMusic() override { Note("pause music"); }
    void ResumeAllMusic() override { Note("resume music"); }
    void UpdatePlayerModel() override { Note("player model"); }
    void CloseTextInput() override { Note("close text input"); }
    const char* GetStoreAddress() const override { return mStore.c_str(); }
    const char* GetMailPictureAddress() const override { return mPicture.c_str(); }

    void Note(const std::string& line) { mLog.push_back(line); }
    std::string Joined() const
    {
        std::string all;
        // The separator goes in front of each line but the first. An empty log gives an empty
        // string, which is how tests say that nothing was noted.
        for (const std::string& l : mLog) all += (all.empty() ? "" : "; ") + l;
        return all;
    }

    std::vector<std::string> mLog;
    // Holds a reference to mLog and is declared after it, so the log is built first and destroyed
    // last.
    CRecPlatform mPlatform{mLog};
    gui::CSettings* mSettings = nullptr;
    CZFGameModes* mModes = nullptr;
    bool mProvider = true;
    bool mReachable = false;
    std::function<gui::CControl*(const char*)> mFind;
    std::string mStore;
    std::string mPicture;
};

class CTriggerSavesHost final : public IGameModesHost {
public:
    explicit CTriggerSavesHost(CRecTriggerHost& log) : mLog(log) {}
    bool GetWaveChooserOption(std::uint32_t&) const override { return false; }
    std::uint32_t GetNumTeams() const override { return 8; }
    bool SaveGameData() override
    {
        // Noted before the callback runs, so anything mOnSave itself logs comes after "save".
        mLog.Note("save");
        // Lets a test look at settings and progress at the very moment of saving, not after the
        // trigger has finished.
        if (mOnSave) mOnSave();
        return true;
    }
    CRecTriggerHost& mLog;
    std::function<void()> mOnSave;
};

// Only reports flagged ownBackEnd reach the log. Requests, metrics and achievement reports are
// swallowed, so an expected log never shows them.
class CTriggerReportOutbox final : public IModeOutbox {
public:
    explicit CTriggerReportOutbox(CRecTriggerHost& log) : mLog(log) {}
    HStrNS GetLeaderboardName(ELeaderboardType, std::uint32_t, std::uint32_t, bool) override { return HStrNS("b"); }
    void QueueLeaderboardReport(const HStrNS&, const char* score, bool ownBackEnd) override
    {
        if (ownBackEnd) mLog.Note(std::string("report ") + score);
    }
    void QueueLeaderboardRequest(ELeaderboardType, std::uint32_t, std::uint32_t) override {}
    void QueueMetric(const char*, const char*, const char*) override {}
    void QueueAchievementReport(std::uint32_t, float, bool) override {}
    CRecTriggerHost& mLog;
};

// Clock and remaining time are fixed; lives and the wave result are plain fields that a test sets
// before it completes a wave.
class CTriggerScriptedGame final : public IGameModesPlay {
public:
    std::uint32_t GetLives() const override { return mLives; }
    void SetLives(std::uint32_t lives) override { mLives = lives; }
    std::uint32_t GetWaveClock() const override { return 20000; }
    std::uint32_t GetWaveRemainingTime() const override { return 5000; }
    TWaveResult GetWaveResult() const override { return mResult; }
    std::uint32_t mLives = 4;
    TWaveResult mResult;
};

// One start of the game as the triggers see it; the host is installed while
// it lives.
struct TTriggerWorld {
    TTriggerWorld()
    {
        mModes.SetSettings(&mSettings);
        mModes.SetHost(&mSaves);
        mModes.SetGame(&mGame);
        mModes.SetOutbox(&mOutbox);
        mHost.mSettings = &mSettings;
        mHost.mModes = &mModes;
        // Installed last, when the host's settings and modes are already filled in.
        SetGameTriggerHost(&mHost);
    }
    ~TTriggerWorld()
    {
        // The saves host, outbox and game are declared after mModes and so die before it. Clearing
        // the pointers here keeps the modes from holding dead objects during their own
        // destruction; the settings outlive the modes and can stay.
        SetGameTriggerHost(nullptr);
        mModes.SetHost(nullptr);
        mModes.SetGame(nullptr);
        mModes.SetOutbox(nullptr);
    }
    // Members point and refer to each other, so a copy would still be tied to the original's
    // parts.
    TTriggerWorld(const TTriggerWorld&) = delete;
    TTriggerWorld& operator=(const TTriggerWorld&) = delete;

    // Runs `trigger` with a fresh log; the log joined.
    std::string Run(void (*trigger)())
    {
        // Drops lines left by the set-up, such as earlier saves, so the result belongs to this
        // trigger alone.
        mHost.mLog.clear();
        trigger();
        return mHost.Joined();
    }
    // Records from a saved "GameModes" block.
    void Records(const char* block)
    {
        qor::guitest::CTextDoc doc(block);
        // A failed ASSERT leaves only this function; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(mModes.UnSerialize(doc.Root(), 414.0f)) << block;
    }
    int Int(const char* key) const { return mSettings.GetInt(HStr(key)); }
    float Real(const char* key) const { return mSettings.GetTReal(HStr(key)); }
    std::string Text(const char* key) const { return mSettings.GetString(HStr(key)); }

    // The order of members matters: mHost comes before the two recorders that refer to it, and
    // mListDoc before mModes, which is built from its root.
    CRecTriggerHost mHost;
    gui::CSettings mSettings{HStr("Option")};
    qor::guitest::CTextDoc mListDoc{ChallengeListText().c_str()};
    CZFGameModes mModes{mListDoc.Root(), nullptr};
    CTriggerSavesHost mSaves{mHost};
    CTriggerReportOutbox mOutbox{mHost};
    CTriggerScriptedGame mGame;
};

// The world with the fixture's controls found by the host.
class TriggerTest : public MenuTest {
protected:
    TriggerTest()
    {
        // The lookup happens at call time, so controls that a test adds later are found too.
        mWorld.mHost.mFind = [this](const char* name) { return Get(name); };
    }
    TTriggerWorld mWorld;
    // Has to follow mWorld, to which it refers. It is separate from the mHost that MenuTest
    // provides.
    CRecTriggerHost& mTriggerHost = mWorld.mHost;
};

} // namespace menutest
