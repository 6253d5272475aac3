// libFuzzer target: the bytes as the "GameModes" block of "settings.dat"
// (text when the input opens with '{' past any comments, else binary with
// its digest appended), loaded into a game modes service over a fixed list
// of three challenges; then every start, won waves, lost lives and games,
// leaderboards and a save run on whatever the block left, and the block
// written again reads back to the same block.
#include <cstdint>
#include <cstring>

#include "FuzzDoc.h"
#include "game/ZFGameModes.h"
#include "gui/game/Settings.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/Notify.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

const char kList[] = "{ .challenges [ { .waves [ { } { } ] .challenge_skates [ 300 200 100 50 ]"
                     "  .timeattack_skates [ 10.0 20.0 30.0 40.0 ] } { .waves [ { } ] } { } ]"
                     "  .endurance_skates [ 900 600 300 ] }";

class CPlay : public IGameModesPlay {
public:
    std::uint32_t GetLives() const override { return mLives; }
    void SetLives(std::uint32_t lives) override { mLives = lives; }
    std::uint32_t GetWaveClock() const override { return 400; }
    std::uint32_t GetWaveRemainingTime() const override { return 900; }
    TWaveResult GetWaveResult() const override
    {
        TWaveResult r;
        r.mTotalScore = 120;
        r.mFlowFlag = 1;
        return r;
    }
    std::uint32_t mLives = 0;
};

class CHost : public IGameModesHost {
public:
    bool GetWaveChooserOption(std::uint32_t& option) const override
    {
        option = mOption;
        return true;
    }
    std::uint32_t GetNumTeams() const override { return mTeams; }
    bool SaveGameData() override { return true; }
    std::uint32_t mOption = 0;
    std::uint32_t mTeams = 0;
};

// The block the service writes, as a document.
bool Written(CZFGameModes& modes, res::CUnmanagedRes& out)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    modes.Serialize(root);
    return doc.Binarize(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc list;
    vyn::CMemInputStream in(kList, static_cast<unsigned int>(std::strlen(kList)));
    qorfuzz::Check(res::CTextParser::Load(&in, list));
    qorfuzz::CRawDoc block;
    if (!qorfuzz::LoadTextOrBinary(data, size, block)) return 0;

    gui::CSettings settings(vyn::HashString<vyn::CHStrMgrNS>("Option"));
    CPlay play;
    CHost host;
    CZFGameModes modes(res::CResLock(&list), nullptr);
    modes.SetSettings(&settings);
    modes.SetGame(&play);
    modes.SetHost(&host);
    qorfuzz::Check(modes.UnSerialize(res::CResLock(&block), 10000.0f));

    // What the block left, written and read again, is the same block.
    res::CUnmanagedRes first;
    qorfuzz::Check(Written(modes, first));
    CZFGameModes again(res::CResLock(&list), nullptr);
    qorfuzz::Check(again.UnSerialize(res::CResLock(&first), 10000.0f));
    res::CUnmanagedRes second;
    qorfuzz::Check(Written(again, second));
    qorfuzz::Check(res::CResLock(&first) == res::CResLock(&second));

    // Every mode continued from the block and started anew, with a few
    // settings from the input's first bytes.
    host.mOption = size > 0 ? data[0] % 5 : 0;
    host.mTeams = size > 1 ? data[1] % 4 : 0;
    settings.SetTReal(vyn::HashString<vyn::CHStrMgrNS>("selected_difficulty"), size > 2 ? data[2] % 5 : 0.0f);
    settings.SetTReal(vyn::HashString<vyn::CHStrMgrNS>("selected_team"), size > 3 ? data[3] : 0.0f);
    settings.SetTReal(vyn::HashString<vyn::CHStrMgrNS>("selected_challenge"), size > 4 ? data[4] % 6 : 0.0f);
    settings.SetTReal(vyn::HashString<vyn::CHStrMgrNS>("selected_wave"), size > 5 ? data[5] % 6 : 0.0f);
    void (CZFGameModes::*const continues[])() = {&CZFGameModes::ContinueChallenge,  &CZFGameModes::ContinueEndurance,
                                                 &CZFGameModes::ContinueTimeAttack, &CZFGameModes::StartWaveTest,
                                                 &CZFGameModes::StartEndurance,     &CZFGameModes::StartTimeAttack};
    for (auto go : continues) {
        (modes.*go)();
        modes.LoadCurrentChallengeWaves();
        (void)modes.GetSelectedWaveResource();
        (void)modes.GetSelectedWaveNumber();
        (void)modes.GetSelectedWaveFile();
        (void)modes.GetCurrentModeOpponentTeam();
        for (int w = 0; w < 4; ++w) modes.WaveComplete();
        modes.SendScoreToLeaderBoards(7, modes.GetCurrentModeDifficulty());
        play.mLives = 0;
        modes.UpdateGameModeLifes();
        modes.WaveFailed();
    }
    modes.StartChallenge(false);
    for (int w = 0; w < 3; ++w) modes.WaveComplete();
    for (std::uint32_t c = 0; c < 4; ++c)
        for (std::uint32_t d = 0; d < 4; ++d) {
            (void)modes.GetChallengeTotalScore(c, d);
            (void)modes.GetTimeAttackTotalTime(c, d);
        }
    res::CUnmanagedRes last;
    qorfuzz::Check(Written(modes, last));
    return 0;
}
