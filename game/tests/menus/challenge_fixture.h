#pragma once
// The challenge screens over ten challenges with fixed thresholds (challenge
// 10000/7000/4000/1000 points, time attack in units of 20 ms: 85 s for the
// best level, endurance 50000/30000/20000/10000) and records read from a
// saved block.
#include <string>

#include "menu_fixture.h"

namespace menutest {

inline std::string ChallengeListText()
{
    std::string t = "{ .challenges [ ";
    for (int c = 0; c < 10; ++c)
        t +=
            "{ .waves [ { } ] .challenge_skates [ 10000 7000 4000 1000 ] .timeattack_skates [ 4250 4500 4750 5000 ] } ";
    return t + "] .endurance_skates [ 50000 30000 20000 10000 ] }";
}

class ChallengeScreenTest : public MenuTest {
protected:
    ChallengeScreenTest()
    {
        mList.SetSettings(&mSettings);
        mList.SetHost(&mTeams);
        mHost.mModes = &mList;
    }
    ~ChallengeScreenTest() override { mList.SetHost(nullptr); }

    // Records from a saved "GameModes" block.
    void Records(const char* block)
    {
        qor::guitest::CTextDoc doc(block);
        ASSERT_TRUE(mList.UnSerialize(doc.Root(), 414.0f)) << block;
    }
    void SetMode(int mode, float difficulty, int challenge = 0)
    {
        mSettings.SetInt(HStr("mode_id"), mode);
        mSettings.SetTReal(HStr("selected_difficulty"), difficulty);
        mSettings.SetInt(HStr("real_challenge_selected"), challenge);
    }
    std::string Text(const char* key) { return mSettings.GetString(HStr(key)); }
    int Int(const char* key) { return mSettings.GetInt(HStr(key)); }

    qor::guitest::CTextDoc mListDoc{ChallengeListText().c_str()};
    CZFGameModes mList{mListDoc.Root(), nullptr};
};

} // namespace menutest
