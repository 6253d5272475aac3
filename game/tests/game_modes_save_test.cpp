// The "GameModes" block of the game data: its keys in order, a fresh
// service's contents, the version gate, flags, partial and hostile blocks,
// and the reset of the saved progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_modes_fixture.h"
#include "gui/game/GameDataManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace modestest {
namespace {

// Adds the way through CGameDataManager in both directions, so the tests check the block as it
// sits in a real game-data document and not by calling the service's own save and load.
class GameModesSave : public CModesTest {
protected:
    // The game-data document the manager writes with only the service in it.
    res::CResLock SaveDocument(CZFGameModes& modes, float version = 10000.0f)
    {
        // A manager made for this one call has no other provider, so the document holds nothing
        // from an earlier save.
        gui::CGameDataManager data;
        data.SetVersion(version);
        EXPECT_TRUE(data.AddProvider(&modes));
        res::EditRes document;
        EXPECT_TRUE(data.Save(document.GetRoot()));
        // The returned lock is built on this resource's address, so the fixture has to own it.
        // Each one sits behind its own pointer, which keeps the address fixed when the vector
        // grows; a test can thus hold locks from several saves at once.
        mSaved.push_back(std::make_unique<res::CUnmanagedRes>());
        EXPECT_TRUE(document.Binarize(*mSaved.back()));
        return res::CResLock(mSaved.back().get());
    }
    res::CResLock SaveBlock(CZFGameModes& modes) { return SaveDocument(modes)(HStr("GameModes")); }
    static std::vector<std::string> Keys(const res::CResLock& dict)
    {
        std::vector<std::string> keys;
        // Walks the dictionary by index, so the result shows the stored order and a moved key
        // fails the comparison as much as a missing one.
        for (std::uint32_t i = 0; i < dict.GetCount(); ++i) keys.push_back(dict.DictKey(i).AsStrId(HStr()).c_str());
        return keys;
    }
    static std::vector<std::uint32_t> List(const res::CResLock& array)
    {
        std::vector<std::uint32_t> v;
        for (std::uint32_t i = 0; i < array.GetCount(); ++i) {
            // The type is checked apart from the value, because AsUnsigned(0) falls back to 0 and
            // an entry of a wrong type would otherwise pass as a real 0.
            EXPECT_EQ(array.ArrayVal(i).GetType(), res::eUnsigned);
            v.push_back(array.ArrayVal(i).AsUnsigned(0));
        }
        return v;
    }
    // Loads `text` as the service's block of a document of `version`.
    void Load(CZFGameModes& modes, const std::string& block, float version = 10000.0f)
    {
        gui::CGameDataManager data;
        EXPECT_TRUE(data.AddProvider(&modes));
        // The block is spliced in as it stands and must bring its own brackets, which also lets a
        // test pass "7" or a bare list. The version stands beside the block, not in it. 413.9f may
        // print with a small rounding error but stays below 414.
        const std::string doc = "{ .GameModes " + block + " .version " + std::to_string(version) + " }";
        // The load has to succeed even when the service ignores its block: an old version or a
        // block of the wrong shape must not fail the whole document.
        EXPECT_TRUE(data.Load(Doc(doc)));
    }
    void TearDown() override
    {
        // The service goes first, then the saved documents, then the base fixture's own parts. The
        // base resets mModes again, which does nothing on an empty pointer.
        mModes.reset();
        mSaved.clear();
        CModesTest::TearDown();
    }
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mSaved;
};

TEST_F(GameModesSave, AFreshBlockHoldsEveryKeyInOrder)
{
    CZFGameModes& m = Make();
    const res::CResLock block = SaveBlock(m);
    // The vectors are compared whole, so an extra key fails too. Whoever adds a saved field has to
    // extend these lists.
    EXPECT_EQ(Keys(block), (std::vector<std::string>{"challenge", "endurance", "timeattack"}));
    const res::CResLock c = block(HStr("challenge"));
    EXPECT_EQ(Keys(c), (std::vector<std::string>{"records", "top_skates", "current_challenge", "current_wave",
                                                 "accumulated_score", "difficulty", "last_challenge_reached",
                                                 "last_difficulty_unlocked", "game_saved", "remaining_lives"}));
    const res::CResLock e = block(HStr("endurance"));
    EXPECT_EQ(Keys(e),
              (std::vector<std::string>{"records", "current_challenge", "current_wave", "accumulated_score",
                                        "difficulty", "last_difficulty_unlocked", "game_saved", "remaining_lives"}));
    const res::CResLock t = block(HStr("timeattack"));
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"records", "top_skates", "current_challenge", "current_wave",
                                                 "accumulated_time", "difficulty", "last_challenge_reached",
                                                 "last_difficulty_unlocked", "game_saved", "remaining_lives"}));
    // Challenge and time attack records are nested: one list per difficulty, each with one entry
    // per challenge, here 3 lists of 10.
    ASSERT_EQ(c(HStr("records")).GetCount(), 3u);
    ASSERT_EQ(t(HStr("records")).GetCount(), 3u);
    for (std::uint32_t d = 0; d < 3; ++d) {
        EXPECT_EQ(List(c(HStr("records")).ArrayVal(d)), std::vector<std::uint32_t>(10, 0u));
        // An unplayed time starts high, since the shorter time wins; a default of 0 could never be
        // beaten.
        EXPECT_EQ(List(t(HStr("records")).ArrayVal(d)), std::vector<std::uint32_t>(10, 125000u));
    }
    // Top skates are kept per challenge without a difficulty. Level 4 means that no threshold has
    // been reached, 0 is the best.
    EXPECT_EQ(List(c(HStr("top_skates"))), std::vector<std::uint32_t>(10, 4u));
    EXPECT_EQ(List(c(HStr("last_challenge_reached"))), std::vector<std::uint32_t>(3, 0u));
    // Endurance has one record per difficulty for the whole run, so its list is flat.
    EXPECT_EQ(List(e(HStr("records"))), std::vector<std::uint32_t>(3, 0u));
    EXPECT_EQ(c(HStr("game_saved")).GetType(), res::eUnsigned);
    // The fallback of 9 differs from the expected 0, so a missing key cannot pass for a cleared
    // flag.
    EXPECT_EQ(c(HStr("game_saved")).AsUnsigned(9), 0u);

    // After a start at hardcore: saved, with one life.
    mSettings.SetTReal(HStr("selected_difficulty"), 2.0f);
    m.StartChallenge(false);
    // A second document is written here; the locks taken from the first stay valid, as mSaved
    // keeps both.
    const res::CResLock started = SaveBlock(m)(HStr("challenge"));
    EXPECT_EQ(started(HStr("game_saved")).AsUnsigned(0), 1u);
    EXPECT_EQ(started(HStr("remaining_lives")).AsUnsigned(0), 1u);
    EXPECT_EQ(started(HStr("difficulty")).AsUnsigned(0), 2u);
}

TEST_F(GameModesSave, ABlockRoundTripsAndOldVersionsAreIgnored)
{
    CZFGameModes& a = Make();
    mHost.mChooser = 3;
    a.StartChallenge(false);
    // Five waves of 3000 finish challenge 3 with 15000 points. That beats the 10000 threshold for
    // level 0, opens challenge 4 and ends the saved game, which the checks after loading rely on.
    for (int w = 0; w < 5; ++w) Win(3000);
    a.StartTimeAttack();
    // One wave of five leaves this game unfinished, so its place, its time and its set flag have
    // something to carry across.
    Win(0, 30000);
    a.StartEndurance();
    Win(4000);
    // A start at rookie gives 4 lives, so 2 can only have come from the document.
    a.mEndurance.mRemainingLives = 2;
    // 414 is the lowest version these tests expect to be read; the loop below shows 413.9 being
    // ignored.
    const res::CResLock document = SaveDocument(a, 414.0f);
    // Just the block is kept for the last comparison. The later save uses version 10000, which
    // lies outside the block and so does not disturb it.
    const res::CResLock written = document(HStr("GameModes"));
    // Each Make below replaces the service `a` names.

    for (float version : {413.9f, 0.0f}) {
        CZFGameModes& b = Make();
        // The 5s and the set flag differ from a fresh service's values, so anything that got past
        // the version gate would show.
        Load(b, "{ .challenge { .records [ [ 5 5 5 ] ] .game_saved 1 } }", version);
        EXPECT_EQ(b.GetChallengeTotalScore(0, 0), 0u) << version;
        EXPECT_FALSE(b.mChallenge.mGameSaved) << version;
    }

    CZFGameModes& b = Make();
    // The document is already binary, so it goes to a manager directly and not through Load, which
    // builds one from text.
    gui::CGameDataManager data;
    EXPECT_TRUE(data.AddProvider(&b));
    ASSERT_TRUE(data.Load(document));
    EXPECT_EQ(b.GetChallengeTotalScore(3, 0), 15000u);
    EXPECT_EQ(b.GetChallengeTopSkate(3), 0u);
    EXPECT_EQ(b.GetChallengeLastChallengeReached(0), 4u);
    EXPECT_FALSE(b.mChallenge.mGameSaved);
    EXPECT_EQ(b.mTimeAttack.mCurrentChallenge, 3u);
    EXPECT_EQ(b.mTimeAttack.mCurrentWave, 1u);
    EXPECT_EQ(b.mTimeAttack.mAccumulatedTime, 30000u);
    EXPECT_TRUE(b.mTimeAttack.mGameSaved);
    EXPECT_EQ(b.mEndurance.mAccumulatedScore, 4000u);
    EXPECT_EQ(b.mEndurance.mRemainingLives, 2u);
    EXPECT_TRUE(b.mEndurance.mGameSaved);
    // The endurance top skate is not saved.
    EXPECT_EQ(b.GetEnduranceTopSkate(), 4u);
    // Written again, the block is the same.
    EXPECT_TRUE(SaveBlock(b) == written);
}

// Entries missing, of another type, out of range, or lists shorter or
// longer than the challenge list: what is missing keeps its value, flags
// read any non-zero as set and are written back as 1.
TEST_F(GameModesSave, PartialAndHostileBlocksKeepWhatIsMissing)
{
    // With four challenges, the first record list below is two entries short and the second two
    // too long.
    CZFGameModes& m = Make(4, 5);
    // Set away from 0 so that the check further down can tell a kept value from a reset one; the
    // block's "two" is no number.
    m.mChallenge.mCurrentWave = 2;
    m.mEndurance.mDifficulty = 1;
    Load(m, "{ .challenge { .records [ [ 1 2 ] [ 3 4 5 6 7 8 ] \"x\" ] .top_skates [ 0 ] .difficulty 3"
            "  .last_difficulty_unlocked 300 .game_saved 5 .current_challenge 4000000000 .current_wave \"two\" }"
            "  .endurance { .records [ 9 ] .difficulty 2 .last_difficulty_unlocked 2 }"
            "  .timeattack [ 1 2 3 ] }");
    // At difficulty 0 the list [ 1 2 ] fills challenges 0 and 1, and challenge 2 keeps its 0. At
    // difficulty 1 the fourth entry, 6, lands in challenge 3 and the 7 and 8 are dropped.
    // Difficulty 2 has a string for a list and stays as it was.
    EXPECT_EQ(m.GetChallengeTotalScore(0, 0), 1u);
    EXPECT_EQ(m.GetChallengeTotalScore(1, 0), 2u);
    EXPECT_EQ(m.GetChallengeTotalScore(2, 0), 0u);
    EXPECT_EQ(m.GetChallengeTotalScore(3, 1), 6u);
    EXPECT_EQ(m.GetChallengeTotalScore(0, 2), 0u);
    EXPECT_EQ(m.GetChallengeTopSkate(0), 0u);
    EXPECT_EQ(m.GetChallengeTopSkate(1), 4u);
    // Difficulties of 3 and 300 are beyond hardcore, which is 2, and neither reaches the service.
    EXPECT_EQ(m.mChallenge.mDifficulty, 0u);
    EXPECT_EQ(m.mChallenge.mLastDifficultyUnlocked, 0u);
    EXPECT_TRUE(m.mChallenge.mGameSaved);
    // Unlike the difficulty, the challenge index is taken as it stands, so code that uses it must
    // check it against the list first.
    EXPECT_EQ(m.mChallenge.mCurrentChallenge, 4000000000u);
    EXPECT_EQ(m.mChallenge.mCurrentWave, 2u);
    EXPECT_EQ(m.GetEnduranceTotalScore(0), 9u);
    EXPECT_EQ(m.mEndurance.mDifficulty, 2u);
    EXPECT_EQ(m.mEndurance.mLastDifficultyUnlocked, 2u);
    // The time attack entry is a list, not a dictionary, so the whole mode keeps its defaults.
    EXPECT_EQ(m.GetTimeAttackTotalTime(0, 0), 125000u);
    EXPECT_EQ(SaveBlock(m)(HStr("challenge"))(HStr("game_saved")).AsUnsigned(0), 1u);
    // The challenge beyond the list is played without reading a record.
    m.ContinueChallenge();
    m.LoadCurrentChallengeWaves();
    Win(100);
    // The 100 points would beat this record of 1, so a win wrongly credited to challenge 0 would
    // show here.
    EXPECT_EQ(m.GetChallengeTotalScore(0, 0), 1u);
    // A block that is not a dictionary at all changes nothing.
    Load(m, "[ 1 2 3 ]");
    Load(m, "7");
    EXPECT_EQ(m.GetChallengeTotalScore(0, 0), 1u);
}

TEST_F(GameModesSave, ClearingKeepsTheCurrentGamesButNotTheProgress)
{
    // With one wave per challenge, a single Win finishes a challenge and takes its record.
    CZFGameModes& m = Make(10, 1);
    mHost.mChooser = 9;
    m.StartChallenge(false);
    Win(20000);
    m.StartEndurance();
    m.mEndurance.mCurrentWave = 0;
    // Moves the run straight to the last challenge, so the next win ends it. 60000 points pass the
    // 50000 threshold and give skate level 0.
    m.mEndurance.mCurrentChallenge = 9;
    Win(60000);
    m.StartTimeAttack();
    // With the last challenge already reached, the win also opens the next difficulty, so there is
    // an unlock to clear.
    m.mTimeAttack.mLastChallengeReached[0] = 9;
    Win(0, 1000);
    // The finished challenge dropped its saved flag; this start sets it again and keeps challenge
    // 9, so the clearing has both a flag to drop and a place to leave alone.
    m.StartChallenge(true);
    m.mChallenge.mAccumulatedScore = 77;
    // These make sure there is progress to lose; without it the checks after the clearing would
    // prove nothing.
    ASSERT_EQ(m.GetChallengeRecord(9), 20000u);
    ASSERT_EQ(m.GetEnduranceTopSkate(), 0u);
    const int saves = mHost.mSaves;
    m.ClearSavedData();
    EXPECT_EQ(mHost.mSaves, saves); // the caller saves
    for (std::uint32_t c = 0; c < 10; ++c) {
        EXPECT_EQ(m.GetChallengeTopSkate(c), 4u);
        EXPECT_EQ(m.GetTimeAttackTopSkate(c), 4u);
        for (std::uint32_t d = 0; d < 3; ++d) {
            EXPECT_EQ(m.GetChallengeTotalScore(c, d), 0u);
            EXPECT_EQ(m.GetTimeAttackTotalTime(c, d), 125000u);
        }
    }
    for (std::uint32_t d = 0; d < 3; ++d) {
        EXPECT_EQ(m.GetEnduranceTotalScore(d), 0u);
        EXPECT_EQ(m.GetChallengeLastChallengeReached(d), 0u);
        EXPECT_EQ(m.GetTimeAttackLastChallengeReached(d), 0u);
    }
    EXPECT_EQ(m.GetEnduranceTopSkate(), 4u);
    EXPECT_FALSE(m.mChallenge.mGameSaved || m.mEndurance.mGameSaved || m.mTimeAttack.mGameSaved);
    EXPECT_EQ(m.mChallenge.mLastDifficultyUnlocked + m.mEndurance.mLastDifficultyUnlocked +
                  m.mTimeAttack.mLastDifficultyUnlocked,
              0);
    // What outlives the clearing is the run's place: challenge 9, the 77 points and the 4 lives of
    // a rookie start.
    const res::CResLock c = SaveBlock(m)(HStr("challenge"));
    EXPECT_EQ(c(HStr("current_challenge")).AsUnsigned(0), 9u);
    EXPECT_EQ(c(HStr("accumulated_score")).AsUnsigned(0), 77u);
    EXPECT_EQ(c(HStr("remaining_lives")).AsUnsigned(0), 4u);
}

} // namespace
} // namespace modestest
