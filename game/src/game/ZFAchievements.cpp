/*
 * Turns repetition counts into percentages and back, and moves them between the settings, the
 * outbox and the downloaded lists. A play event enters by IncreaseProgress or SetProgress, which
 * hand the new count to __SetAchievement; that stores the percentage and queues it once per
 * community. Counts are not stored but recomputed from the percentage and the target, so the table
 * of targets and the table of ids must keep the same order. Reached targets wait in mCompleted
 * until ShowFirst takes them one at a time or the list is emptied.
 */
#include "game/ZFAchievements.h"

#include <cstdio>
#include <cstring>

#include "game/OutboxInterfaces.h"
#include "gui/MultiPicture.h"
#include "gui/game/Settings.h"
#include "res/CResLock.h"

namespace qor {

// Divisors of the percentages, so no entry may be 0. Changing one also changes the count a saved
// percentage stands for: 50% is 10 of 20, but 15 of 30.
const std::uint32_t sRepetitionTimesPerAchievement[42] = {25, 3, 3, 20, 20, 20, 5, 50,  25,  1,  1,  500, 100, 50,
                                                          10, 1, 1, 1,  1,  1,  5, 100, 100, 25, 25, 50,  50,  1,
                                                          5,  5, 5, 5,  5,  5,  5, 5,   5,   5,  30, 5,   33,  1};

namespace {

using HStrNS = CZFAchievements::HStrNS;

// Indexed by achievement number, in step with the targets above. Each text is also the settings
// key of the progress, so an altered text would no longer find what was saved under the old one.
constexpr const char* kWyndellIds[CZFAchievements::kCount] = {"ZF_Close_call",
                                                              "ZF_Hat_Trick",
                                                              "ZF_Ninja_Skating",
                                                              "ZF_Missile_Launcher",
                                                              "ZF_Ace_Of_Spades",
                                                              "ZF_A_Kind_Of_Magic",
                                                              "ZF_Breakaway",
                                                              "ZFH_Untouchable",
                                                              "ZFH_Payback",
                                                              "ZF_Easy_Money",
                                                              "ZF_Ka_Ching",
                                                              "ZF_Jackpot",
                                                              "ZFH_Switching_Lanes",
                                                              "ZFH_Slingshot",
                                                              "ZFH_Handbrake",
                                                              "ZF_JackOfAllTrades",
                                                              "ZF_Dipsy_Doodle",
                                                              "ZF_DelayOfGame",
                                                              "ZF_British_Driver",
                                                              "ZF_The_Right_Way",
                                                              "ZF_Board_Horde",
                                                              "ZF_Hows_She_Goin",
                                                              "ZFH_Painkiller",
                                                              "ZFH_Splat",
                                                              "ZFH_Thou_Shall_Not_Pass",
                                                              "ZFH_Rough_Times",
                                                              "ZF_Though_Guy",
                                                              "ZF_Overtime_Victory",
                                                              "ZFH_Check_Alley_I",
                                                              "ZFH_Check_Alley_II",
                                                              "ZFH_Check_Alley_III",
                                                              "ZFH_Check_Alley_IV",
                                                              "ZFH_Check_Alley_V",
                                                              "ZFH_Check_Alley_VI",
                                                              "ZFH_Check_Alley_VII",
                                                              "ZFH_Check_Alley_VIII",
                                                              "ZFH_Check_Alley_IX",
                                                              "ZFH_Check_Alley_X",
                                                              "ZFH_Variety_Is_Good",
                                                              "ZFH_The_Golden_Path",
                                                              "ZF_Broken_Ice",
                                                              "ZF_Brevinar_Fan"};

// The settings text the in-play pop-up shows, in a fixed buffer.
char sTempBuffer[1024];

// A stored or downloaded percentage as a number the conversions take.
float Clamp(float v)
{
    // The negated test also catches NaN, for which every comparison is false; a plain v < 0 would
    // let it through to the integer conversions, where it is undefined.
    if (!(v >= 0.0f)) return 0.0f;
    return v > CZFAchievements::kMaxStoredPercent ? CZFAchievements::kMaxStoredPercent : v;
}

float Target(std::uint32_t n) { return static_cast<float>(sRepetitionTimesPerAchievement[n]); }

} // namespace

bool ReadEnabledEntry(const res::CResLock& entry, bool def)
{
    // A node that is not an array has no elements to search, so the loop is skipped and `def` is
    // returned.
    const std::uint32_t count = entry.GetType() == res::eArray ? entry.GetCount() : 0u;
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = entry.ArrayVal(i)(HStrNS("Enabled"));
        // An element without the key decides nothing; the search goes on with the next one.
        if (value.IsEmpty()) continue;
        if (value.GetType() == res::eInt || value.GetType() == res::eUnsigned) return value.AsInt(0) == 1;
        return true;
    }
    return def;
}

// Pushes the records in number order, so that a number is also its index in mAchievements; Stored,
// Store and GetAchievement index by it without searching.
CZFAchievements::CZFAchievements(IAchievementsHost& host, IModeOutbox* outbox, bool show, bool tablet)
    : mShow(show), mHost(host), mOutbox(outbox)
{
    char key[256];
    for (std::uint32_t n = 0; n < kCount; ++n) {
        TAchievement a;
        a.mWyndellId = HStrNS(kWyndellIds[n]);
        std::snprintf(key, sizeof key, "%s%s", kWyndellIds[n], tablet ? "_HD" : "");
        a.mGameCenterId = HStrNS(key);
        a.mNumber = n;
        // Place in a grid six wide: number 13 gets row 2, column 1.
        a.mRow = n / 6;
        a.mColumn = n % 6;
        (void)mAchievements.push_back(a);
    }
    // Must follow the loop: it walks the records and builds the keys from their mNumber.
    TranslateTexts();
}

// Replaces only the two texts of each record; ids and progress stay, so it can be repeated at
// will. The keys count from 1 and the numbers from 0: record 41 takes "ACHIEVEMENT_42".
void CZFAchievements::TranslateTexts()
{
    char key[256];
    for (TAchievement& a : mAchievements) {
        // The language tables' keys hold no white space: "ACHIEVEMENT_1".
        std::snprintf(key, sizeof key, "ACHIEVEMENT_%d", static_cast<int>(a.mNumber + 1));
        a.mTitle = HStrNS(mHost.Translate(key));
        std::snprintf(key, sizeof key, "DESCRIPTION_%d", static_cast<int>(a.mNumber + 1));
        a.mDescription = HStrNS(mHost.Translate(key));
    }
}

CZFAchievements::~CZFAchievements() = default;

const char* CZFAchievements::GetWyndellName(EAchievementIDs n) { return n < kCount ? kWyndellIds[n] : ""; }

const CZFAchievements::TAchievement* CZFAchievements::GetAchievement(EAchievementIDs n) const
{
    return n < mAchievements.size() ? &mAchievements[n] : nullptr;
}

// The progress reads of this class go through here, so their arithmetic never meets NaN, a
// negative number or more than kMaxStoredPercent. `n` is not tested; callers do that first.
float CZFAchievements::Stored(EAchievementIDs n) const
{
    const gui::CSettings* settings = mHost.GetSettings();
    return settings ? Clamp(settings->GetTReal(mAchievements[n].mWyndellId)) : 0.0f;
}

// Writes the value as given, since clamping happens on reading. Without settings the value is
// dropped, yet a report queued by the caller still goes out.
void CZFAchievements::Store(EAchievementIDs n, float percent)
{
    if (gui::CSettings* settings = mHost.GetSettings()) settings->SetTReal(mAchievements[n].mWyndellId, percent);
}

void CZFAchievements::Report(EAchievementIDs n, float percent, bool ownBackEnd)
{
    if (mOutbox) mOutbox->QueueAchievementReport(n, percent, ownBackEnd);
}

// The step where a count becomes a percentage: 5 of 20 is stored and reported as 25. The count is
// not capped here, and mCompleted is left to SetProgress.
void CZFAchievements::__SetAchievement(EAchievementIDs n, float count)
{
    if (n >= mAchievements.size()) return;
    const float percent = (count * 100.0f) / Target(n);
    Store(n, percent);
    Report(n, percent, true);
    Report(n, percent, false);
}

// Adds one to the count rebuilt from the stored percentage: with a target of 20, 25% gives 5, plus
// 1 is 6, which SetProgress stores as 30%.
void CZFAchievements::IncreaseProgress(EAchievementIDs n)
{
    if (n >= mAchievements.size()) return;
    const float target = Target(n);
    float count = (target * Stored(n)) * 0.01f + 1.0f;
    // A count that rounding carries a shade past the target is set to it exactly, because
    // SetProgress lists a completion only when the two are equal.
    if (!(count < target)) count = target;
    SetProgress(n, count);
}

void CZFAchievements::SetProgress(EAchievementIDs n, float count)
{
    if (n >= mAchievements.size()) return;
    // Must come before __SetAchievement, which overwrites the value tested. It keeps a finished
    // achievement from being reported or listed again, and from being lowered by a smaller count.
    if (!(Stored(n) < 100.0f)) return;
    __SetAchievement(n, count);
    if (count == Target(n)) (void)mCompleted.push_back(n);
}

// Converts to a count only because __SetAchievement takes one: 50% of 20 is 10, stored as 50
// again. Unlike SetProgress it does not stop at a finished achievement and adds nothing to
// mCompleted, so it can lower progress and announces nothing.
void CZFAchievements::SetPercentProgress(EAchievementIDs n, float percent)
{
    if (n >= mAchievements.size()) return;
    __SetAchievement(n, (Target(n) * percent) * 0.01f);
}

// Touches the settings alone: no report is queued and no completion is listed.
void CZFAchievements::SetPercentProgressWithoutSending(EAchievementIDs n, float percent)
{
    if (n < mAchievements.size()) Store(n, percent);
}

float CZFAchievements::GetProgress(EAchievementIDs n) const { return n < mAchievements.size() ? Stored(n) : 0.0f; }

std::uint32_t CZFAchievements::GetProgressCounter(EAchievementIDs n) const
{
    if (n >= mAchievements.size()) return 0;
    // The clamped percentage keeps x within an unsigned.
    const float x = (Stored(n) * 0.01f) * Target(n);
    // Rounds by the first decimal, upwards from 6 tenths. A target of 33 at 5% gives 1.65: whole
    // 1, tenths 16 - 10 = 6, result 2; 1.5 would stay 1. A count of 3 that comes back from its
    // percentage as 2.9999 is thus 3 again.
    const std::uint32_t whole = static_cast<std::uint32_t>(x);
    const std::uint32_t tenths = static_cast<std::uint32_t>(x * 10.0f) - 10u * whole;
    return tenths > 5 ? whole + 1 : whole;
}

// Takes at most one entry per call, the oldest. The result is true on every path, so it does not
// tell whether something was announced.
bool CZFAchievements::ShowFirst()
{
    if (!mShow) {
        mCompleted.clear();
        return true;
    }
    const HStrNS state = mHost.GetCurrentStateName();
    // In any other state the entries stay in the list and wait for a later call.
    if ((state != HStrNS("Game") && state != HStrNS("ShowWaveResults")) || mCompleted.size() == 0) return true;
    mHost.RaiseAction(HStrNS("LAUNCHACHIEVEMENTS"));
    const EAchievementIDs first = mCompleted.front();
    const float percent = Stored(first);
    // The slide number is the achievement number. If the control is absent or of another class,
    // the cast gives null and only the picture is skipped; the entry is still used up.
    if (auto* icons = dynamic_cast<gui::CMultiPicture*>(mHost.FindControl(HStrNS("InGameIcons"))))
        icons->SetShownSlide(first);
    // The percentage is cut, not rounded: 99.9 shows as 99%. The clamp in Stored keeps the
    // conversion to int in range, and snprintf cuts a title too long for the buffer.
    std::snprintf(sTempBuffer, sizeof sTempBuffer, "%s: %d%%", mAchievements[first].mTitle.c_str(),
                  static_cast<int>(percent));
    if (gui::CSettings* settings = mHost.GetSettings()) settings->SetString(HStrNS("achievement_name"), sTempBuffer);
    (void)mCompleted.erase(mCompleted.begin());
    return true;
}

// An id that no record holds gives kNone, which equals kCount, so the callers' test against kCount
// rejects it.
CZFAchievements::EAchievementIDs CZFAchievements::__SearchByWyndellName(const HStrNS& id) const
{
    for (const TAchievement& a : mAchievements)
        if (a.mWyndellId == id) return a.mNumber;
    return kNone;
}

// Compares with the id that ends in "_HD" on a tablet, so the plain id finds nothing there.
CZFAchievements::EAchievementIDs CZFAchievements::__SearchByGameCenterName(const HStrNS& id) const
{
    for (const TAchievement& a : mAchievements)
        if (a.mGameCenterId == id) return a.mNumber;
    return kNone;
}

// Works in two stages. The own back end's list first overwrites the settings; if the game
// service's list is bound as well, the two are then compared and the higher percentage goes to the
// settings and to both communities. Without the own list neither stage runs.
void CZFAchievements::Download(bool keepFlag)
{
    std::vector<TDownloadedAchievement> own;
    std::vector<TDownloadedAchievement> gameCenter;
    bool ownBound = false;
    bool gameCenterBound = false;
    bool gameCenterPresent = false;
    if (mCommunities) {
        const std::uint32_t count = mCommunities->GetCommunityCount();
        const int ownIndex = mCommunities->GetOwnBackEndIndex();
        const int gcIndex = mCommunities->GetGameCenterIndex();
        if (ownIndex >= 0 && static_cast<std::uint32_t>(ownIndex) < count)
            ownBound = mCommunities->GetLastAchievements(static_cast<std::uint32_t>(ownIndex), own);
        if (gcIndex >= 0 && static_cast<std::uint32_t>(gcIndex) < count)
            gameCenterBound = mCommunities->GetLastAchievements(static_cast<std::uint32_t>(gcIndex), gameCenter);
        // Presence is judged by the type in the list, not by whether progress came back: the rule
        // for number 41 needs it even when the service returned no list.
        for (std::uint32_t i = 0; i < count; ++i)
            gameCenterPresent = gameCenterPresent || mCommunities->GetCommunityType(i) == HStrNS("GCenter");
    }

    if (ownBound) {
        for (const TDownloadedAchievement& entry : own) {
            if (!entry.mBound) continue;
            const EAchievementIDs n = __SearchByWyndellName(entry.mId);
            // Keeps an unknown id from indexing past the end of the arrays below.
            if (n >= kCount) continue;
            const float value = Clamp(entry.mProgress);
            // The rating achievement is only ever set on this device: a
            // download without the game service does not take it back.
            if (n == 41 && !gameCenterPresent) {
                const float stored = Stored(n);
                if (value != stored && stored == 1.0f) {
                    Report(n, 1.0f, true);
                    continue;
                }
            }
            Store(n, value);
            // Kept in a member for the comparison below. Nothing resets these arrays, so a number
            // absent from this download keeps the value of an earlier one, or 0.
            mOwnDownloaded[n] = value;
        }
        if (!keepFlag) mDownloaded = true;
    }

    if (ownBound && gameCenterPresent && gameCenterBound) {
        for (const TDownloadedAchievement& entry : gameCenter) {
            if (!entry.mBound) continue;
            const EAchievementIDs n = __SearchByGameCenterName(entry.mId);
            if (n < kCount) mGameCenterDownloaded[n] = Clamp(entry.mProgress);
        }
        mDownloaded = true;
        // Covers all numbers, not just those listed; one that neither side has ever sent compares
        // 0 with 0 and is skipped.
        for (EAchievementIDs n = 0; n < kCount; ++n) {
            const float a = mOwnDownloaded[n];
            const float b = mGameCenterDownloaded[n];
            // Only whole percents count: 33.3 and 33.9 both give 33 and are left alone, while 33.9
            // and 34.1 differ and 34.1 is sent. Small rounding differences within one percent thus
            // cause no new reports. The values were clamped when taken over, so the casts are in
            // range.
            if (static_cast<std::uint32_t>(a) == static_cast<std::uint32_t>(b)) continue;
            float v = a >= b ? a : b;
            // The clamp on download admits values up to kMaxStoredPercent; here 150 against 80
            // becomes 100 before it is stored and sent.
            if (v > 100.0f) v = 100.0f;
            Report(n, v, true);
            Report(n, v, false);
            Store(n, v);
        }
    }
    // Runs even when no list was bound, so completions not yet announced are dropped by each call.
    mCompleted.clear();
}

} // namespace qor
