#pragma once
// The keeper of the progress of the game's 42 achievements.
//
// Progress lives in the settings as one real per achievement, under the
// achievement's own back-end id: the percentage of its repetition target
// reached (count x 100 / target), so it is saved with the game data in
// "settings.dat". Every change through the reporting operations queues a
// progress report for both communities in the outbox. An achievement whose
// count reaches its target goes on the completion list, which play and the
// wave statistics announce one entry at a time ("InGameIcons" and the
// settings text "achievement_name").
//
// Stored values come from a file and from downloads, so every read is
// clamped first: a value that is not a number or negative reads 0, a huge
// one reads kMaxStoredPercent; counts, bar lengths and texts are made from
// the clamped value. A number outside 0 to 41 reads 0 and changes nothing.
//
// The keeper is an application service: the start-up registers it once the
// settings and the translations stand, and play, the game modes and the
// screens find it by its type.
#include <cstdint>
#include <vector>

#include "dtl/vector.h"
#include "game/ModeAchievements.h"
#include "vyn/app/AppService.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {
class CControl;
class CSettings;
} // namespace qor::gui

namespace qor::res {
class CResLock;
}

namespace qor {

class IModeOutbox;

// What the keeper reaches of the program; each is looked up when used.
class IAchievementsHost {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IAchievementsHost() = default;
    // Null when the game has no settings: every progress reads 0.
    [[nodiscard]] virtual gui::CSettings* GetSettings() const = 0;
    // The key itself without a text for it; never null.
    [[nodiscard]] virtual const char* Translate(const char* key) = 0;
    [[nodiscard]] virtual HStrNS GetCurrentStateName() const = 0;
    virtual void RaiseAction(const HStrNS& name) = 0;
    [[nodiscard]] virtual gui::CControl* FindControl(const HStrNS& name) const = 0;
};

// One entry of a community's downloaded progress list.
struct TDownloadedAchievement {
    vyn::HashString<vyn::CHStrMgrNS> mId; // the community's id of the achievement
    float mProgress = 0.0f;               // a percentage
    bool mBound = true;                   // unbound entries are skipped
};

// The community module and its controller as a download reads them.
class IAchievementCommunities {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IAchievementCommunities() = default;
    [[nodiscard]] virtual std::uint32_t GetCommunityCount() const = 0;
    [[nodiscard]] virtual HStrNS GetCommunityType(std::uint32_t index) const = 0;
    // Index of the own back end and of the game service in the list; -1
    // when that community is not configured.
    [[nodiscard]] virtual int GetOwnBackEndIndex() const = 0;
    [[nodiscard]] virtual int GetGameCenterIndex() const = 0;
    // The progress list community `index` last returned; false when it
    // holds none (the list is not bound).
    [[nodiscard]] virtual bool GetLastAchievements(std::uint32_t index,
                                                   std::vector<TDownloadedAchievement>& list) const = 0;
};

// Targets of the achievements, by number.
extern const std::uint32_t sRepetitionTimesPerAchievement[42];

// The first element of the configuration list `entry` that holds "Enabled"
// decides: an integer is on when it is 1; any other kind of value is on.
// `def` when no element holds the key.
[[nodiscard]] bool ReadEnabledEntry(const res::CResLock& entry, bool def);

class CZFAchievements final : public CAppService<CZFAchievements>, public IModeAchievements {
public:
    using EAchievementIDs = std::uint32_t;
    static constexpr std::uint32_t kCount = 42;
    static constexpr EAchievementIDs kNone = 42;
    // The largest percentage a read gives: its count (at most 500 x 10^4)
    // and its text stay far inside an unsigned and an int.
    static constexpr float kMaxStoredPercent = 1.0e6f;

    struct TAchievement {
        HStrNS mWyndellId; // also the settings key of the stored progress
        HStrNS mGameCenterId;
        HStrNS mTitle;
        HStrNS mDescription;
        EAchievementIDs mNumber = 0;
        std::uint32_t mRow = 0;
        std::uint32_t mColumn = 0;
    };

    // Builds the 42 records, their titles and descriptions translated now
    // ("ACHIEVEMENT_n", "DESCRIPTION_n", n from 1). `show`: completed
    // achievements are announced (ReadEnabledEntry of "ShowAchievements").
    // `tablet`: the game service's ids end in "_HD". `outbox`: where
    // reports go (null: the outbox's stand-in). Neither is owned.
    CZFAchievements(IAchievementsHost& host, IModeOutbox* outbox, bool show, bool tablet = false);
    ~CZFAchievements() override;
    CZFAchievements(const CZFAchievements&) = delete;
    CZFAchievements& operator=(const CZFAchievements&) = delete;

    HStrNS GetName() const override { return HStrNS("Achievements"); }

    // Translates the titles and descriptions again, in the host's current
    // language (a keeper made before the language tables were read holds
    // their keys).
    void TranslateTexts();

    // The own back-end id of `n` (the game service's id is the same text,
    // with "_HD" on a tablet); empty outside the table.
    [[nodiscard]] static const char* GetWyndellName(EAchievementIDs n);

    void IncreaseProgress(EAchievementIDs n) override;
    void SetProgress(EAchievementIDs n, float count) override;
    void SetPercentProgress(EAchievementIDs n, float percent);
    void SetPercentProgressWithoutSending(EAchievementIDs n, float percent);
    void __SetAchievement(EAchievementIDs n, float count);

    [[nodiscard]] float GetProgress(EAchievementIDs n) const override;
    [[nodiscard]] float GetProgressNormalized(EAchievementIDs n) const { return GetProgress(n) * 0.01f; }
    [[nodiscard]] std::uint32_t GetProgressCounter(EAchievementIDs n) const;
    [[nodiscard]] bool CheckIfCompleted(EAchievementIDs n) const { return GetProgress(n) >= 100.0f; }

    // Announces the oldest completed achievement in the states "Game" and
    // "ShowWaveResults"; with announcements off, empties the list.
    bool ShowFirst();
    // Merges the progress the communities last returned (none without
    // `communities`); `keepFlag` true: taking over the own back end's list
    // alone leaves the downloaded flag as it is. Empties the completion list.
    void Download(bool keepFlag);

    [[nodiscard]] EAchievementIDs __SearchByWyndellName(const HStrNS& id) const;
    [[nodiscard]] EAchievementIDs __SearchByGameCenterName(const HStrNS& id) const;

    // Null outside the table.
    [[nodiscard]] const TAchievement* GetAchievement(EAchievementIDs n) const;
    [[nodiscard]] const dtl::svector<EAchievementIDs>& GetCompletedList() const { return mCompleted; }
    // Play empties the list when it starts a wave.
    void ClearCompletedList() { mCompleted.clear(); }
    [[nodiscard]] bool IsDownloaded() const { return mDownloaded; }
    [[nodiscard]] bool IsShowEnabled() const { return mShow; }
    // The community module a download reads (null: none); not owned.
    void SetCommunities(const IAchievementCommunities* communities) { mCommunities = communities; }

private:
    // The clamped stored percentage of a number known to be in the table.
    [[nodiscard]] float Stored(EAchievementIDs n) const;
    void Store(EAchievementIDs n, float percent);
    void Report(EAchievementIDs n, float percent, bool ownBackEnd);

    dtl::svector<TAchievement> mAchievements;
    dtl::svector<EAchievementIDs> mCompleted;
    bool mDownloaded = false;
    bool mShow = true;
    IAchievementsHost& mHost;
    IModeOutbox* mOutbox;
    const IAchievementCommunities* mCommunities = nullptr;
    // The percentages last downloaded from the own back end and the game
    // service.
    float mOwnDownloaded[kCount] = {};
    float mGameCenterDownloaded[kCount] = {};
};

} // namespace qor
