// The "GameModes" block of "settings.dat": three dictionaries, "challenge",
// "endurance" and "timeattack", every scalar an unsigned node and every list
// an array of unsigned nodes, in the order the tables of Serialize give.
#include <cstdint>

#include "game/GameDocs.h"
#include "game/Report.h"
#include "game/ZFGameModes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace qor {

namespace {

using HStrNS = CZFGameModes::HStrNS;

// ---- Writing -----------------------------------------------------------------------

class CBlockWriter {
public:
    explicit CBlockWriter(res::EditRes* doc) : mDoc(doc) {}

    res::EditResRef Dict()
    {
        res::EditResRef dict = mDoc->Create(res::Dict{});
        // mOk only ever goes from true to false, so a later success can't hide an earlier failure.
        mOk = mOk && !dict.IsEmpty();
        return dict;
    }
    res::EditResRef List(const std::uint32_t* values, std::uint32_t count)
    {
        res::EditResRef list = mDoc->Create(res::Array{});
        // An empty node ends the loop at once; the failure is noted when Put or Lists receives the
        // empty result. A count of 0 never touches `values`, so null is fine then.
        for (std::uint32_t i = 0; i < count && !list.IsEmpty(); ++i)
            if (!list.Add(static_cast<unsigned>(values[i]))) mOk = false;
        return list;
    }
    res::EditResRef Lists(const dtl::vector<std::uint32_t> (&lists)[kDifficultyCount])
    {
        res::EditResRef outer = mDoc->Create(res::Array{});
        for (const dtl::vector<std::uint32_t>& l : lists) {
            // &l[0] needs an element, so an empty list passes null and is written as an empty
            // array, which keeps the later difficulties at their own index.
            const res::EditResRef inner = List(l.size() ? &l[0] : nullptr, l.size());
            if (outer.IsEmpty() || inner.IsEmpty() || !outer.Add(inner)) mOk = false;
        }
        return outer;
    }
    void Put(res::EditResRef& dict, const char* key, std::uint32_t value)
    {
        if (!dict.AddPair(HStrNS(key), static_cast<unsigned>(value))) mOk = false;
    }
    void Put(res::EditResRef& dict, const char* key, const res::EditResRef& value)
    {
        // Catches lists that could not be created, which List itself doesn't record.
        if (value.IsEmpty() || !dict.AddPair(HStrNS(key), value)) mOk = false;
    }
    bool Ok() const { return mOk; }

private:
    // Borrowed: the writer never frees it, and it must outlive the writer.
    res::EditRes* mDoc;
    bool mOk = true;
};

// ---- Reading -------------------------------------------------------------------------

// The unsigned value of a number node; false, `out` unchanged, for a missing
// entry or any other node.
bool ReadCount(const res::CResLock& node, std::uint32_t& out)
{
    // Anything with elements is refused before its type is looked at, so a list or dictionary in
    // place of a number leaves `out` alone.
    if (node.GetCount() != 0 || !IsNumberType(node.GetType())) return false;
    out = node.AsUnsigned(out);
    return true;
}

void ReadEntry(const res::CResLock& dict, const char* key, std::uint32_t& out)
{
    (void)ReadCount(dict(HStrNS(key)), out);
}

// A value that must stay at or below `max`; a larger one keeps `out`.
void ReadBounded(const res::CResLock& dict, const char* key, std::uint32_t max, std::uint32_t& out)
{
    std::uint32_t v = out;
    // Read into a copy first, so a refused value never reaches `out`. With a max of 2, a stored 7
    // leaves `out` as it was.
    if (ReadCount(dict(HStrNS(key)), v) && v <= max) out = v;
}

void ReadFlag(const res::CResLock& dict, const char* key, bool& out)
{
    // Any number other than 0 counts as true; a missing entry keeps the flag's current value.
    std::uint32_t v = 0;
    if (ReadCount(dict(HStrNS(key)), v)) out = v != 0;
}

void ReadUnlocked(const res::CResLock& dict, std::uint8_t& out)
{
    // Checked at 32 bits before narrowing: a stored 256 is refused here, whereas a cast first
    // would turn it into 0 and pass.
    std::uint32_t v = out;
    ReadBounded(dict, "last_difficulty_unlocked", kDifficultyCount - 1, v);
    out = static_cast<std::uint8_t>(v);
}

// The elements of an array that are there, up to `count`: a shorter list
// (a list that grew since) keeps the rest, a longer one gives only `count`.
void ReadList(const res::CResLock& list, std::uint32_t* out, std::uint32_t count)
{
    if (list.GetType() != res::eArray) return;
    const std::uint32_t n = list.GetCount() < count ? list.GetCount() : count;
    // An element that isn't a number is skipped and its place keeps its value, while the ones
    // after it are still read.
    for (std::uint32_t i = 0; i < n; ++i) (void)ReadCount(list.ArrayVal(i), out[i]);
}

void ReadVector(const res::CResLock& list, dtl::vector<std::uint32_t>& out)
{
    // The vector must already have its length, since reading never resizes it. An empty one is
    // skipped because &out[0] needs an element.
    if (out.size()) ReadList(list, &out[0], out.size());
}

void ReadLists(const res::CResLock& lists, dtl::vector<std::uint32_t> (&out)[kDifficultyCount])
{
    if (lists.GetType() != res::eArray) return;
    // Bounded by both sides: a saved block with fewer difficulties leaves the rest of `out`
    // unchanged, and extra ones are ignored.
    for (std::uint32_t d = 0; d < kDifficultyCount && d < lists.GetCount(); ++d) ReadVector(lists.ArrayVal(d), out[d]);
}

} // namespace

// Writes the progress of the three modes into `block`. The keys must match those in UnSerialize
// letter for letter, since a key found on one side only leaves its field at the old value on
// loading.
void CZFGameModes::Serialize(res::EditResRef& block)
{
    // The new nodes are created in the document that owns `block`; without one nothing is written.
    res::EditRes* doc = block.GetBase();
    if (!doc) return;
    CBlockWriter w(doc);

    res::EditResRef challenge = w.Dict();
    // If the dictionary can't be created, this mode is left out and the other two are still tried.
    // The writer has already noted the failure.
    if (!challenge.IsEmpty()) {
        const TChallengeState& s = mChallenge;
        w.Put(challenge, "records", w.Lists(mChallengeRecords));
        w.Put(challenge, "top_skates",
              w.List(mChallengeTopSkates.size() ? &mChallengeTopSkates[0] : nullptr, mChallengeTopSkates.size()));
        w.Put(challenge, "current_challenge", s.mCurrentChallenge);
        w.Put(challenge, "current_wave", s.mCurrentWave);
        w.Put(challenge, "accumulated_score", s.mAccumulatedScore);
        w.Put(challenge, "difficulty", s.mDifficulty);
        w.Put(challenge, "last_challenge_reached", w.List(s.mLastChallengeReached, kDifficultyCount));
        w.Put(challenge, "last_difficulty_unlocked", s.mLastDifficultyUnlocked);
        // Flags are stored as 1 or 0 to keep every scalar an unsigned node; ReadFlag turns them
        // back.
        w.Put(challenge, "game_saved", s.mGameSaved ? 1u : 0u);
        w.Put(challenge, "remaining_lives", s.mRemainingLives);
        // Attached to the block only after it has been filled.
        w.Put(block, "challenge", challenge);
    }

    res::EditResRef endurance = w.Dict();
    if (!endurance.IsEmpty()) {
        const TEnduranceState& s = mEndurance;
        // Endurance keeps one record per difficulty, so this is a flat list, unlike the nested
        // lists of the other two modes.
        w.Put(endurance, "records", w.List(mEnduranceRecords, kDifficultyCount));
        w.Put(endurance, "current_challenge", s.mCurrentChallenge);
        w.Put(endurance, "current_wave", s.mCurrentWave);
        w.Put(endurance, "accumulated_score", s.mAccumulatedScore);
        w.Put(endurance, "difficulty", s.mDifficulty);
        w.Put(endurance, "last_difficulty_unlocked", s.mLastDifficultyUnlocked);
        w.Put(endurance, "game_saved", s.mGameSaved ? 1u : 0u);
        w.Put(endurance, "remaining_lives", s.mRemainingLives);
        w.Put(block, "endurance", endurance);
    }

    res::EditResRef timeattack = w.Dict();
    if (!timeattack.IsEmpty()) {
        const TTimeAttackState& s = mTimeAttack;
        w.Put(timeattack, "records", w.Lists(mTimeAttackRecords));
        w.Put(timeattack, "top_skates",
              w.List(mTimeAttackTopSkates.size() ? &mTimeAttackTopSkates[0] : nullptr, mTimeAttackTopSkates.size()));
        w.Put(timeattack, "current_challenge", s.mCurrentChallenge);
        w.Put(timeattack, "current_wave", s.mCurrentWave);
        // Time attack stores a time where the others store a score, under its own key.
        w.Put(timeattack, "accumulated_time", s.mAccumulatedTime);
        w.Put(timeattack, "difficulty", s.mDifficulty);
        w.Put(timeattack, "last_challenge_reached", w.List(s.mLastChallengeReached, kDifficultyCount));
        w.Put(timeattack, "last_difficulty_unlocked", s.mLastDifficultyUnlocked);
        w.Put(timeattack, "game_saved", s.mGameSaved ? 1u : 0u);
        w.Put(timeattack, "remaining_lives", s.mRemainingLives);
        w.Put(block, "timeattack", timeattack);
    }
    // A failure is reported but not returned, so the caller goes on with whatever the block holds.
    if (!w.Ok()) ReportPlayProblem("game modes: the progress could not be written whole; what was written is saved");
}

// Reads over the current state: an entry that is missing or of the wrong kind keeps the value the
// field already has. The vectors must have been sized to the challenge list beforehand.
bool CZFGameModes::UnSerialize(const res::CResLock& block, float version)
{
    // An older block is skipped and still counts as a success, leaving the state untouched.
    // Written with a negation so that a version that is not a number is skipped too.
    if (!(version >= kFirstReadVersion)) return true;
    const std::uint32_t maxDifficulty = kDifficultyCount - 1;

    const res::CResLock challenge = block(HStrNS("challenge"));
    ReadLists(challenge(HStrNS("records")), mChallengeRecords);
    ReadVector(challenge(HStrNS("top_skates")), mChallengeTopSkates);
    // Taken as stored, with no check against the challenge list, so code that uses it has to check
    // the range, as OpenChallenge and ChallengeTeamUnlock do.
    ReadEntry(challenge, "current_challenge", mChallenge.mCurrentChallenge);
    ReadEntry(challenge, "current_wave", mChallenge.mCurrentWave);
    ReadEntry(challenge, "accumulated_score", mChallenge.mAccumulatedScore);
    // Bounded because the difficulty picks an element of arrays with kDifficultyCount entries; a
    // larger one keeps the present difficulty.
    ReadBounded(challenge, "difficulty", maxDifficulty, mChallenge.mDifficulty);
    ReadList(challenge(HStrNS("last_challenge_reached")), mChallenge.mLastChallengeReached, kDifficultyCount);
    ReadUnlocked(challenge, mChallenge.mLastDifficultyUnlocked);
    ReadFlag(challenge, "game_saved", mChallenge.mGameSaved);
    ReadEntry(challenge, "remaining_lives", mChallenge.mRemainingLives);

    const res::CResLock endurance = block(HStrNS("endurance"));
    ReadList(endurance(HStrNS("records")), mEnduranceRecords, kDifficultyCount);
    ReadEntry(endurance, "current_challenge", mEndurance.mCurrentChallenge);
    ReadEntry(endurance, "current_wave", mEndurance.mCurrentWave);
    ReadEntry(endurance, "accumulated_score", mEndurance.mAccumulatedScore);
    ReadBounded(endurance, "difficulty", maxDifficulty, mEndurance.mDifficulty);
    ReadUnlocked(endurance, mEndurance.mLastDifficultyUnlocked);
    ReadFlag(endurance, "game_saved", mEndurance.mGameSaved);
    ReadEntry(endurance, "remaining_lives", mEndurance.mRemainingLives);

    const res::CResLock timeattack = block(HStrNS("timeattack"));
    ReadLists(timeattack(HStrNS("records")), mTimeAttackRecords);
    ReadVector(timeattack(HStrNS("top_skates")), mTimeAttackTopSkates);
    ReadEntry(timeattack, "current_challenge", mTimeAttack.mCurrentChallenge);
    ReadEntry(timeattack, "current_wave", mTimeAttack.mCurrentWave);
    ReadEntry(timeattack, "accumulated_time", mTimeAttack.mAccumulatedTime);
    ReadBounded(timeattack, "difficulty", maxDifficulty, mTimeAttack.mDifficulty);
    ReadList(timeattack(HStrNS("last_challenge_reached")), mTimeAttack.mLastChallengeReached, kDifficultyCount);
    ReadUnlocked(timeattack, mTimeAttack.mLastDifficultyUnlocked);
    ReadFlag(timeattack, "game_saved", mTimeAttack.mGameSaved);
    ReadEntry(timeattack, "remaining_lives", mTimeAttack.mRemainingLives);
    Touch();
    return true;
}

// Resets records, top skates, reached challenges and opened difficulties in memory. The vectors
// keep their length, and the fields of the current run, such as wave and score, aren't touched;
// only its mGameSaved flag is cleared.
void CZFGameModes::ClearSavedData()
{
    for (std::uint32_t d = 0; d < kDifficultyCount; ++d) {
        mEnduranceRecords[d] = 0;
        for (std::uint32_t& r : mChallengeRecords[d]) r = 0;
        // A time record is beaten by a smaller time, so 0 could never be beaten; the score records
        // start at 0 for the opposite reason.
        for (std::uint32_t& r : mTimeAttackRecords[d]) r = kDefaultTimeRecord;
        mChallenge.mLastChallengeReached[d] = 0;
        mTimeAttack.mLastChallengeReached[d] = 0;
    }
    // Top skates are replaced only by a lower level, so the reset value has to lie above the real
    // levels for a first skate to be taken.
    for (std::uint32_t& s : mChallengeTopSkates) s = kSkateNone;
    for (std::uint32_t& s : mTimeAttackTopSkates) s = kSkateNone;
    mEnduranceTopSkate = kSkateNone;
    mChallenge.mGameSaved = false;
    mEndurance.mGameSaved = false;
    mTimeAttack.mGameSaved = false;
    mChallenge.mLastDifficultyUnlocked = 0;
    mEndurance.mLastDifficultyUnlocked = 0;
    mTimeAttack.mLastDifficultyUnlocked = 0;
}

} // namespace qor
