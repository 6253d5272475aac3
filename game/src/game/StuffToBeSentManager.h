#pragma once
// The community outbox: the one door through which the game reaches the
// communities (the platform service "GCenter" and the own back end
// "Wyndell"). Game code never starts a community request itself: it queues
// a wish here, the outbox turns it into an item and appends it to one of
// five queues (login, nick, achievement, leaderboard, metric), and the
// outbox's sending step sends the first item of the first non-empty queue,
// one at a time.
//
// The outbox also holds the leaderboard results that came back, for the
// menus to read, and names the community ids of leaderboards and
// achievements.
//
// Community flag: wherever a community is named by a bool, true means the
// own back end and false the platform service.
//
// Ownership: every item is allocated by a queueing operation, owned by the
// queue that holds it and deleted when it leaves the queue or by End (or
// the destructor). Held leaderboard results are owned likewise.
// Everything runs on the main thread; nothing is locked.
#include <cstdint>

#include "dtl/string.h"
#include "dtl/vector.h"
#include "game/OutboxInterfaces.h"
#include "gui/game/IGameDataProvider.h"
#include "gut/app/GameModule.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace gui {
class CSettings;
}
class CGameStates;
class IAnalyticsEvents;
class IOutboxSteps;

// The live achievement progress the outbox writes for logged-in players.
class IOutboxProgress {
public:
    virtual ~IOutboxProgress() = default;
    // Per cent, of achievement `achievement` (0 to 41).
    [[nodiscard]] virtual float GetProgress(std::uint32_t achievement) const = 0;
};

// What the per-frame update asks of the game: the achievement keeper's
// download and merge, and saving the game data once they are done.
class IOutboxGame : public IOutboxProgress {
public:
    // Whether the keeper has taken over the communities' progress lists.
    [[nodiscard]] virtual bool IsDownloaded() const = 0;
    virtual void Download(bool keepFlag) = 0;
    // Stores the progress and queues reports of it for both communities.
    virtual void SetPercentProgress(std::uint32_t achievement, float percent) = 0;
    // Stores the progress without queueing reports.
    virtual void SetPercentProgressWithoutSending(std::uint32_t achievement, float percent) = 0;
    // Writes every provider's game data to "settings.dat".
    virtual void SaveGameData() = 0;
};

// What the outbox asks of the community layer to find a community and its
// logged-in player. The game's community module answers it; tests give a
// list of their own.
class IOutboxCommunities {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IOutboxCommunities() = default;
    [[nodiscard]] virtual std::uint32_t GetCommunityCount() const = 0;
    // The type name of community `index` ("GCenter", "Wyndell", ...).
    [[nodiscard]] virtual HStrNS GetCommunityType(std::uint32_t index) const = 0;
    // Whether a player is logged in on community `index`.
    [[nodiscard]] virtual bool IsPlayerBound(std::uint32_t index) const = 0;
    // The id of that player; empty when none is logged in.
    [[nodiscard]] virtual HStrNS GetPlayerID(std::uint32_t index) const = 0;
};

class CStuffToBeSentManager final : public CGameModule<CStuffToBeSentManager>,
                                    public gui::IGameDataProvider,
                                    public IModeOutbox,
                                    public INickOutbox {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // The game mode a leaderboard belongs to.
    enum EChallangeType : std::uint32_t { kChallenge = 0, kTimeAttack = 1, kEndurance = 2 };
    // The queues, in the order the sending step serves them.
    enum EQueue : std::uint32_t {
        kLoginQueue = 0,
        kNickQueue = 1,
        kAchievementQueue = 2,
        kLeaderboardQueue = 3,
        kMetricQueue = 4,
        kQueueCount = 5
    };
    // Login state of a community.
    enum ELoginState : std::uint32_t { kNotStarted = 0, kLoginInFlight = 1, kLoggedIn = 2, kUnavailable = 3 };
    // Where the item first in the queue in flight stands.
    enum ESendState : std::uint32_t { kIdle = 0, kSent = 1, kAnswered = 2 };
    // The pause after an error answer, while offline and while a queue
    // waits for the logins.
    static constexpr std::uint32_t kBackOffMs = 2000;
    // An item in flight this long without an answer counts as an error
    // answer: the community module gives up a request by then, and an
    // answer that never comes must not hold the outbox for good.
    static constexpr std::uint32_t kInFlightLimitMs = 30000 + kBackOffMs;

    static constexpr std::int32_t kRetries = 6;
    static constexpr std::uint32_t kAchievementCount = 42;
    static constexpr std::uint32_t kChallengesPerType = 10;

    // ---- Items ------------------------------------------------------------------------------
    struct TObject {
        explicit TObject(const char* kind) : mKind(kind) {}
        TObject(const TObject&) = delete;
        TObject& operator=(const TObject&) = delete;
        virtual ~TObject() = default;
        // The item's kind: its class name, the class's kType (one object
        // for the whole program, so Is compares addresses, not texts).
        [[nodiscard]] virtual const char* GetType() const = 0;
        template <class T> [[nodiscard]] bool Is() const { return mKind == T::kType; }
        std::int32_t mRetriesLeft = kRetries;
        // Set when sent; an item in flight is never merged into.
        bool mInFlight = false;

    private:
        // GetType's answer, read without a virtual call where queues are
        // searched.
        const char* const mKind;
    };
#define QOR_OUTBOX_PLAIN_ITEM(Name)                                                                                    \
    struct Name final : TObject {                                                                                      \
        static constexpr char kType[] = #Name;                                                                         \
        Name() : TObject(kType) {}                                                                                     \
        [[nodiscard]] const char* GetType() const override { return kType; }                                           \
    }
    QOR_OUTBOX_PLAIN_ITEM(TLoginSequence);
    QOR_OUTBOX_PLAIN_ITEM(TCheckGameCenter);
    QOR_OUTBOX_PLAIN_ITEM(TCheckWyndell);
    QOR_OUTBOX_PLAIN_ITEM(TConfigGameCenter);
    QOR_OUTBOX_PLAIN_ITEM(TConfigWyndell);
    QOR_OUTBOX_PLAIN_ITEM(TLoginGameCenter);
    QOR_OUTBOX_PLAIN_ITEM(TLoginWyndell);
    QOR_OUTBOX_PLAIN_ITEM(TCreateAccountConfig);
    QOR_OUTBOX_PLAIN_ITEM(TCreateAccount);
    QOR_OUTBOX_PLAIN_ITEM(TAchievementConfig);
#undef QOR_OUTBOX_PLAIN_ITEM
    struct TNickChange final : TObject {
        static constexpr char kType[] = "TNickChange";
        TNickChange() : TObject(kType) {}
        [[nodiscard]] const char* GetType() const override { return kType; }
        HStrNS mNick;
    };
    struct TAchievementRequest final : TObject {
        static constexpr char kType[] = "TAchievementRequest";
        TAchievementRequest() : TObject(kType) {}
        [[nodiscard]] const char* GetType() const override { return kType; }
        bool mOwnBackEnd = false;
    };
    struct TAchievementReport final : TObject {
        static constexpr char kType[] = "TAchievementReport";
        TAchievementReport() : TObject(kType) {}
        [[nodiscard]] const char* GetType() const override { return kType; }
        std::uint32_t mAchievement = 0;
        float mValue = 0.0f; // per cent
        bool mOwnBackEnd = false;
    };
    struct TLeaderboardRequest final : TObject {
        static constexpr char kType[] = "TLeaderboardRequest";
        TLeaderboardRequest() : TObject(kType) {}
        [[nodiscard]] const char* GetType() const override { return kType; }
        EChallangeType mType = kChallenge;
        std::uint32_t mChallenge = 0; // from 1
        std::uint32_t mDifficulty = 0;
        HStrNS mRange;
        HStrNS mTimeScope;
        HStrNS mPlayerScope;
    };
    struct TLeaderboardReport final : TObject {
        static constexpr char kType[] = "TLeaderboardReport";
        TLeaderboardReport() : TObject(kType) {}
        [[nodiscard]] const char* GetType() const override { return kType; }
        HStrNS mLeaderboardId;
        HStrNS mScore; // decimal integer text
        bool mOwnBackEnd = false;
    };
    struct TMetric final : TObject {
        static constexpr char kType[] = "TMetric";
        TMetric() : TObject(kType) {}
        [[nodiscard]] const char* GetType() const override { return kType; }
        HStrNS mCategory;
        HStrNS mName;
        HStrNS mParameter;
        bool mHasParameter = false;
    };

    // ---- Held leaderboard results ---------------------------------------------------------------
    struct TLeaderboard {
        struct TRow {
            HStrNS mNick;
            std::int64_t mScore = 0;
            std::uint32_t mRank = 0;
            bool mFriend = false;
        };
        EChallangeType mType = kChallenge;
        std::uint32_t mChallenge = 0; // from 1
        std::uint32_t mDifficulty = 0;
        bool mLoading = false;
        bool mCommunity = false;
        HStrNS mPlayerNick;
        std::int64_t mPlayerScore = 0;
        std::uint32_t mPlayerRank = 0;
        dtl::vector<TRow> mRows;
    };
    // A community's answer to a leaderboard request, as the storing step
    // reads it: the rows in ranking order and, when the player has a row,
    // that row.
    struct TLeaderboardAnswer {
        dtl::vector<TLeaderboard::TRow> mRows;
        bool mHasPlayerRow = false;
        TLeaderboard::TRow mPlayerRow;
    };

    // `tablet`: the device is a tablet (the platform service's ids then end
    // in "_HD"). The community switch starts on.
    explicit CStuffToBeSentManager(bool tablet = false);
    ~CStuffToBeSentManager() override;
    CStuffToBeSentManager(const CStuffToBeSentManager&) = delete;
    CStuffToBeSentManager& operator=(const CStuffToBeSentManager&) = delete;

    // The services the outbox reads; either may be null (metrics are then
    // not queued, the community lookups answer -1 / false / empty). Not
    // owned; they must outlive the outbox or be reset to null first.
    void SetSettings(gui::CSettings* settings) { mSettings = settings; }
    void SetCommunities(const IOutboxCommunities* communities) { mCommunities = communities; }
    void SetProgress(const IOutboxProgress* progress) { mProgress = progress; }
    // The game's achievements and save (also the progress read); the
    // controller's steps and the community actions; the game-state machine
    // whose current state the listener reads and through which it raises
    // actions; the analytics wrapper metrics go to (null: metrics are
    // dropped unsent). Not owned; null leaves that part out.
    void SetGame(IOutboxGame* game)
    {
        mGame = game;
        mProgress = game;
    }
    void SetSteps(IOutboxSteps* steps) { mSteps = steps; }
    void SetGameStates(CGameStates* states) { mStates = states; }
    void SetAnalytics(IAnalyticsEvents* analytics) { mAnalytics = analytics; }

    // Off makes every queueing operation do nothing; items already queued
    // stay.
    void SetCommunitySwitch(bool on) { mCommunitySwitch = on; }
    [[nodiscard]] bool GetCommunitySwitch() const { return mCommunitySwitch; }
    // One community switched off while the others stay on: it is never
    // contacted. Its availability check and its logins end at once as a
    // community that is not there (login state kUnavailable), so nothing
    // waits on a login that cannot happen; its requests are then dropped
    // and its reports wait, as for any community that could not log in.
    // Both start on.
    void SetCommunityEnabled(bool ownBackEnd, bool on) { mCommunityEnabled[ownBackEnd ? 1 : 0] = on; }
    [[nodiscard]] bool IsCommunityEnabled(bool ownBackEnd) const { return mCommunityEnabled[ownBackEnd ? 1 : 0]; }
    // Both kinds of switch from the application configuration's "Community"
    // array: the feature switch (ReadFeatureSwitch, on when absent), and per
    // community the "Enabled" of the last entry of its type ("GCenter",
    // "wyndell", letter case ignored), read by the same rule; a community
    // whose entry has no "Enabled" stays on.
    void ReadCommunitySwitches(const res::CResLock& config);
    [[nodiscard]] bool IsTablet() const { return mTablet; }

    // ---- Queueing (none of them sends anything) -----------------------------------------------
    // Login queue, one item each, no merging.
    void QueueStartLogin();
    void QueueCheckGameCenter();
    void QueueCheckWyndell();
    void QueueConfigGameCenter();
    void QueueLoginGameCenter();
    void QueueConfigWyndell();
    void QueueLoginWyndell();
    void QueueConfigWyndellAccount();
    void QueueCreateWyndellAccount();
    // Nick queue; no merging: several changes are sent in turn.
    void QueueChangeUserNick(const HStrNS& nick) override;
    void QueueAchievementConfig();
    void QueueAchievementRequest(bool ownBackEnd);
    // One unsent report per achievement and community, holding the largest
    // value given; a report already in flight is left alone and a new one
    // queued, so a raised value is not lost with that report's answer.
    void QueueAchievementReport(std::uint32_t achievement, float value, bool ownBackEnd) override;
    // Queues the world request (player scope "PlayerScope_Global") and the
    // friends request ("PlayerScope_Friend_Only") of a leaderboard unless an
    // equal unsent request is queued already. Types above 2 do nothing.
    void QueueLeaderboardRequest(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty);
    // Difficulties 0, 1 and 2 in turn.
    void QueueLeaderboardRequest(EChallangeType type, std::uint32_t challenge);
    // Every challenge (1 to 10) of types 0 and 1; challenge 0 of type 2.
    void QueueLeaderboardRequest(EChallangeType type);
    void QueueLeaderboardRequestPerDifficulty(EChallangeType type, std::uint32_t difficulty);
    void QueueLeaderboardRequest(ELeaderboardType type, std::uint32_t challenge, std::uint32_t difficulty) override;
    // One unsent report per leaderboard id and community, holding the best
    // score given: the larger, or on a time-attack board the smaller (a
    // time). Scores are decimal integer texts compared as 64-bit numbers; a
    // text that is not one is not queued.
    void QueueLeaderboardReport(const HStrNS& leaderboardId, const HStrNS& score, bool ownBackEnd);
    void QueueLeaderboardReport(const HStrNS& board, const char* score, bool ownBackEnd) override;
    // Queued only while the settings service is set and its integer
    // "metrics_enabled" is exactly 1. A null or empty parameter queues the
    // metric without one.
    void QueueMetric(const HStrNS& category, const HStrNS& name);
    void QueueMetric(const HStrNS& category, const HStrNS& name, const HStrNS& parameter);
    void QueueMetric(const char* category, const char* name, const char* parameter) override;

    // ---- Queues -----------------------------------------------------------------------------------
    [[nodiscard]] std::uint32_t GetQueueSize(EQueue queue) const;
    // Null outside the queue.
    [[nodiscard]] TObject* GetQueueItem(EQueue queue, std::uint32_t index) const;

    // ---- Community lookups ---------------------------------------------------------------------------
    // The index of the first community named "Wyndell" / "GCenter"
    // (ignoring case); -1 when there is none or no community layer.
    [[nodiscard]] int GetWyndellCommunityID() const;
    [[nodiscard]] int GetGCCommunityID() const;
    // Whether a player is logged in on community `community`; false for -1,
    // an index outside the list or no community layer.
    [[nodiscard]] bool GetCommunityPlayerOk(int community) const;
    // That player's id; empty when there is none.
    [[nodiscard]] HStrNS GetCommunityPlayerID(int community) const;

    // ---- Held leaderboard results ----------------------------------------------------------------
    // Stores an answer to the leaderboard request of a key: finds or makes
    // the key's result, replaces its rows with the answer's and, when the
    // answer has a player row, the player's rank, score and nick (else they
    // keep their values). Types above 2 store nothing.
    void StoreLeaderboardAnswer(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty, bool community,
                                const TLeaderboardAnswer& answer);
    // The queries: a key without a result, or a row outside the rows, gives
    // 0, false or the empty string. Endurance (type 2) results match
    // whatever the challenge number.
    [[nodiscard]] int __SearchLeaderboard(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                          bool community) const;
    [[nodiscard]] bool ExistsLeaderboard(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                         bool community) const;
    [[nodiscard]] std::uint32_t GetLeaderboardRowsCount(EChallangeType type, std::uint32_t challenge,
                                                        std::uint32_t difficulty, bool community) const;
    [[nodiscard]] std::uint32_t GetPlayerRank(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                              bool community) const;
    [[nodiscard]] std::int64_t GetPlayerScore(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                              bool community) const;
    [[nodiscard]] HStrNS GetPlayerNick(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                       bool community) const;
    [[nodiscard]] bool IsLeaderboardBeingLoaded(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                                bool community) const;
    [[nodiscard]] std::uint32_t GetLeaderboardRankPerRow(EChallangeType type, std::uint32_t challenge,
                                                         std::uint32_t difficulty, std::uint32_t row,
                                                         bool community) const;
    [[nodiscard]] std::int64_t GetLeaderboardScorePerRow(EChallangeType type, std::uint32_t challenge,
                                                         std::uint32_t difficulty, std::uint32_t row,
                                                         bool community) const;
    [[nodiscard]] HStrNS GetLeaderboardNickPerRow(EChallangeType type, std::uint32_t challenge,
                                                  std::uint32_t difficulty, std::uint32_t row, bool community) const;

    // ---- Community ids --------------------------------------------------------------------------------
    // The leaderboard id of a challenge (counted from 0) at a difficulty on
    // a community; empty for a type or difficulty above 2. Challenges past
    // the tenth of types 0 and 1 give the endings alone.
    [[nodiscard]] dtl::basic_string<char> GetLeaderboardName(EChallangeType type, std::uint32_t challenge,
                                                             std::uint32_t difficulty, bool ownBackEnd) const;
    [[nodiscard]] HStrNS GetLeaderboardName(ELeaderboardType type, std::uint32_t challenge, std::uint32_t difficulty,
                                            bool ownBackEnd) override;
    // The achievement id (0 to 41) on a community; a number above 41 gives
    // the empty base.
    [[nodiscard]] dtl::basic_string<char> GetAchievementName(std::uint32_t achievement, bool ownBackEnd) const;
    // The own back end's id of achievement `achievement` (below 42) as a
    // name, made on first use: the keys of the saved progress lists.
    [[nodiscard]] const HStrNS& GetAchievementKey(std::uint32_t achievement) const;

    // ---- Pending data in the game-data file ------------------------------------------------------
    // A user's data kept in the file until that user is logged in again.
    struct TDataToBeRestoredPerUser {
        HStrNS mUserId; // empty: reports queued while nobody was logged in
        bool mCommunity = false;
        dtl::vector<TObject*> mPendingAchievements; // TAchievementReport, owned
        dtl::vector<TObject*> mPendingScores;       // TLeaderboardReport, owned
        dtl::vector<float> mGameCenterAchievements;
        dtl::vector<float> mWyndellAchievements;
    };
    // "StuffToBeSentManager".
    [[nodiscard]] HStrNS GetId() const override;
    // The outbox answers no data queries.
    void CreateQuery(gui::CGameDataQuery*, const res::CResLock&) override {}
    // Writes "Wyndell" then "GameCenter": per community an array holding the
    // logged-in player's entry from the live queues and progress (or, with
    // nobody logged in, an entry with an empty "UserID" holding the reports
    // queued meanwhile), then every stored user's entry of that community.
    void Serialize(res::EditResRef& block) override;
    // Every entry of the block becomes a stored-user record. Whatever its
    // bytes, a block never fails to read: wrong types read as missing, an
    // achievement "ID" outside 0..41 is skipped and an entry's
    // "AchievementList" gives the 42 values stored under the achievements'
    // ids (0 for one missing), nothing when it is missing or empty. Always
    // true.
    [[nodiscard]] bool UnSerialize(const res::CResLock& block, float version) override;
    // Restores the record of the player logged in on the own back end, else
    // on the platform service: its reports return to the queues (merged by
    // the queueing rules) and its achievement values become the restored
    // list; reports stored while nobody was logged in there come back too.
    // A logged-in player without a stored record counts as restored. False,
    // nothing changed, while nobody is logged in.
    bool __RestoreData();
    bool __RestoreData(bool community, const HStrNS& userId);
    [[nodiscard]] bool IsRestored() const { return mRestored; }
    [[nodiscard]] const dtl::vector<float>& GetRestoredAchievements() const { return mRestoredAchievements; }
    [[nodiscard]] std::uint32_t GetStoredUserCount() const { return mStoredUsers.size(); }
    [[nodiscard]] const TDataToBeRestoredPerUser* GetStoredUser(std::uint32_t index) const
    {
        return index < mStoredUsers.size() ? mStoredUsers[index] : nullptr;
    }

    // Deletes every held result, every queued item and every stored user;
    // the outbox stays usable.
    void End();

    // ---- Game module: sending and answers ----------------------------------------------------------
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord& step) override { Update(step.mStepMs); }
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    // "CStuffToBeSentManager".
    [[nodiscard]] IGameModule::HStrNS GetName() const override;
    // The sending step, then restoring the stored data until it is
    // restored, then the achievement download, merge and save once both
    // logins have settled.
    void Update(std::uint32_t elapsedMs);
    // Removes an answered item; counts down a pause; otherwise sends the
    // first item of the first queue that may send (passing over reports
    // for a community that could not log in, which wait for a later run),
    // or drops a request whose community is unavailable, or settles at once
    // a login item of a community switched off, then hands one metric to
    // analytics.
    void __SendFirstData(std::uint32_t elapsedMs);
    // Takes an action raised through the game-state machine as the answer
    // to the item in flight; true consumes it.
    bool ActionListener(const HStrNS& action);
    // Adds ActionListener to the game-state machine set by SetGameStates.
    void RegisterTriggers();
    void UnregisterTriggers();
    void ReportActionOk() { Settle(true); }
    void ReportActionError() { Settle(false); }
    void __SyncAchievements();

    [[nodiscard]] ESendState GetSendState() const { return mSendState; }
    [[nodiscard]] std::uint32_t GetBackOff() const { return mBackOff; }
    // The pause after an error answer, offline and while a queue waits for
    // the logins (kBackOffMs unless set): a shorter one lets an end-to-end
    // test wait out a community's refusals in fewer frames.
    void SetBackOffMs(std::uint32_t ms) { mBackOffMs = ms; }
    [[nodiscard]] ELoginState GetLoginState(bool ownBackEnd) const { return mLoginState[ownBackEnd ? 1 : 0]; }
    void SetLoginState(bool ownBackEnd, ELoginState state) { mLoginState[ownBackEnd ? 1 : 0] = state; }
    [[nodiscard]] bool AchievementsSynchronised() const { return mAchievementsSynced; }

private:
    void Settle(bool ok)
    {
        mSendState = kAnswered;
        mAnswerOk = ok;
    }
    // An error answer to the item in flight: retry it after a pause, or
    // settle it by the final handling.
    void HandleError(const HStrNS& type, const HStrNS& code);
    void Retry();
    void FinalHandling(const HStrNS& type, const HStrNS& code);
    // Deletes `item` and takes it out of `queue` wherever it stands.
    void Drop(EQueue queue, TObject* item);
    void SendItem(EQueue queue, TObject* item);
    // A score or achievement report whose community could not log in: it
    // is kept, not sent and not dropped.
    [[nodiscard]] bool WaitsForALogin(const TObject* item) const;
    // A login-queue item of a community switched off: settled at once as
    // that community's absence, nothing sent; false for any other item.
    bool SettleSwitchedOff(TObject* item);
    void SendMetric();
    void SetText(const char* key, const char* text);
    void SetCurrentCommunity(bool ownBackEnd);
    void StoreLeaderboardRequestAnswer();
    // Appends an item to a queue; false (item deleted) when memory runs out.
    bool Append(EQueue queue, TObject* item);
    [[nodiscard]] int FindCommunity(const char* type) const;
    [[nodiscard]] const TLeaderboard* FindLeaderboard(EChallangeType type, std::uint32_t challenge,
                                                      std::uint32_t difficulty, bool community) const;
    [[nodiscard]] const TLeaderboard::TRow* FindRow(EChallangeType type, std::uint32_t challenge,
                                                    std::uint32_t difficulty, std::uint32_t row, bool community) const;
    void __SaveAchievements(const dtl::vector<float>& first, const dtl::vector<float>& second);
    bool RestoreRecord(std::uint32_t index);
    static void DestroyRecord(TDataToBeRestoredPerUser* record);
    TLeaderboard* __AddLeaderboard(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                   bool community);

    dtl::vector<TLeaderboard*> mLeaderboards;
    dtl::vector<TObject*> mQueues[kQueueCount];
    gui::CSettings* mSettings = nullptr;
    const IOutboxCommunities* mCommunities = nullptr;
    const IOutboxProgress* mProgress = nullptr;
    dtl::vector<TDataToBeRestoredPerUser*> mStoredUsers;
    dtl::vector<float> mRestoredAchievements;
    bool mRestored = false;
    bool mTablet = false;
    bool mCommunitySwitch = true;
    // Platform service, own back end.
    bool mCommunityEnabled[2] = {true, true};

    IOutboxGame* mGame = nullptr;
    IOutboxSteps* mSteps = nullptr;
    CGameStates* mStates = nullptr;
    IAnalyticsEvents* mAnalytics = nullptr;
    ESendState mSendState = kIdle;
    bool mAnswerOk = true;
    // The item sent, its kind and its queue.
    TObject* mItemInFlight = nullptr;
    const char* mTypeInFlight = "";
    EQueue mQueueInFlight = kLoginQueue;
    std::uint32_t mInFlightMs = 0;
    std::uint32_t mBackOff = 0;
    std::uint32_t mBackOffMs = kBackOffMs;
    // Platform service, own back end.
    ELoginState mLoginState[2] = {kNotStarted, kNotStarted};
    struct TLeaderboardKey {
        EChallangeType mType = kChallenge;
        std::uint32_t mChallenge = 0;
        std::uint32_t mDifficulty = 0;
        bool mCommunity = false;
    } mLeaderboardKey;
    dtl::vector<float> mProgressAtStart;
    dtl::vector<float> mProgressAfterDownload;
    bool mAchievementsSynced = false;
    bool mListening = false;
    mutable HStrNS mAchievementKeys[kAchievementCount];
    mutable bool mAchievementKeysMade = false;
};

// The controller's configuration steps and the community module's actions,
// as the outbox starts them. Each step and action answers by raising an
// action through the game-state machine, often before it returns.
class IOutboxSteps {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    enum EAction : std::uint32_t {
        kLogin,
        kCreateAccount,
        kChangeAccountInfo,
        kReportScore,
        kRequestLeaderboard,
        kReportAchievementProgress,
        kRequestAchievementProgress,
    };
    virtual ~IOutboxSteps() = default;
    virtual void OnDoVrelStartCommnity() = 0;
    virtual void OnDoIsAvailable_GCenter() = 0;
    virtual void OnDoIsAvailable_Wyndell() = 0;
    virtual void OnDoVrelLoginConfig_GCenter() = 0;
    virtual void OnDoVrelLoginConfig_Wyndell() = 0;
    virtual void OnDoVrelCreateAccountConfig_Wyndell() = 0;
    virtual void OnDoVrelRequestArchievementProgressConfig() = 0;
    // Starts a community action with the "Community_*" settings written.
    virtual void StartCommunityAction(EAction action) = 0;
    // Index of each community in the community module's list; -1 when it
    // is absent or not looked for yet.
    [[nodiscard]] virtual int GetGameCenterIndex() const = 0;
    [[nodiscard]] virtual int GetWyndellIndex() const = 0;
    // The leaderboard community `index` last answered; false when it holds
    // none.
    [[nodiscard]] virtual bool GetLeaderboardAnswer(int index,
                                                    CStuffToBeSentManager::TLeaderboardAnswer& answer) const = 0;
};

} // namespace qor
