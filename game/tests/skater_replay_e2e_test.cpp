// A skater made as the game makes its player, from the packed data and
// headless: its levels named by the character document, its animation the
// built player bundle's state machine, on the packed rink with the packed
// particle list and sound list. It skates 30 updates one metre a step along
// a heading that sweeps across straight up the rink (its rotation written
// from the wrapped angle, so it changes sign there), into the side board and
// up to the skaters' length; it starts skating and stops hard, so the
// bundle's tracks sound and throw spray. Then the play is replayed at half
// speed until the replay says it is finished.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/tests/snd/snd_fixture.h"
#include "ctl_fixture.h"
#include "game/GameDocs.h"
#include "game/ParticleManager.h"
#include "game/ParticleStage.h"
#include "game/Playfield.h"
#include "sound/SoundManager.h"
#include "game/entities/CharacterDoc.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/StateMachineAnimation.h"
#include "gut/anm/CStateMachineMgr.h"
#include "packed_fixture.h"
#include "recording_stage.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/Instance.h"
#include "snd/base/Player.h"

namespace skater_replay_e2e_test {

namespace {

using namespace qor;
using playtest::HStr;

constexpr int kUpdates = 30;
constexpr float kRadius = 1.0f;
constexpr double kPi = 3.14159265358979323846;

// One level of the character: a scene object with bones the state machine
// animates, its frame pose and the controllers it was given.
class CLevel : public ISkaterBody {
public:
    explicit CLevel(const char* name) : mName(name), mHero(name) {}
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    void SetAnimController(gfx::IAnimController* controller) override
    {
        mAnim = controller;
        mHero.mObj->SetAnimController(controller);
    }
    GVec3<float> GetFramePos() const override { return mPos; }
    TQuatF GetFrameRot() const override { return mRot; }
    void SetFramePos(const GVec3<float>& pos) override { mPos = pos; }
    void SetFrameRot(const TQuatF& rot) override { mRot = rot; }
    void SetRootController(gfx::IRootController* controller) override { mRoot = controller; }
    gfxScnObj GetObject() const override { return gfxScnObj(); }

    std::string mName;
    ctltest::THero mHero;
    GVec3<float> mPos{0, 0, 0};
    TQuatF mRot{0, 0, 0, 1};
    gfx::IAnimController* mAnim = nullptr;
    gfx::IRootController* mRoot = nullptr;
    bool mEnabled = false;
};

using CStage = playtest::CRecordingStage;

class CE2ESkater : public CHumanEntity {
public:
    HStrNS GetType() const override { return HStrNS("CE2ESkater"); }
};

// The heading of update i, wrapped into (-pi, pi] as the game's facing
// angles are, and the rotation written from it.
float Heading(int i)
{
    double a = kPi - 0.52 + 0.05 * i;
    if (a > kPi) a -= 2.0 * kPi;
    return static_cast<float>(a);
}
TQuatF FacingRot(float a) { return TQuatF(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f)); }

// The pose between two records: positions mixed linearly, rotations by
// normalised linear mix with the second taken on the first's side.
void Nlerp(const THumanStateRecord& a, const THumanStateRecord& b, float t, GVec3<float>& pos, TQuatF& rot)
{
    const double g = b.mTime == a.mTime ? 0.0 : (double(t) - a.mTime) / (double(b.mTime) - a.mTime);
    pos = GVec3<float>(float(a.mPos.x + g * (b.mPos.x - a.mPos.x)), float(a.mPos.y + g * (b.mPos.y - a.mPos.y)),
                       float(a.mPos.z + g * (b.mPos.z - a.mPos.z)));
    const double qa[4] = {a.mRot.x, a.mRot.y, a.mRot.z, a.mRot.w};
    double qb[4] = {b.mRot.x, b.mRot.y, b.mRot.z, b.mRot.w};
    double dot = 0;
    for (int k = 0; k < 4; ++k) dot += qa[k] * qb[k];
    double q[4], len = 0;
    for (int k = 0; k < 4; ++k) {
        if (dot < 0) qb[k] = -qb[k];
        q[k] = qa[k] + g * (qb[k] - qa[k]);
        len += q[k] * q[k];
    }
    len = std::sqrt(len);
    rot = TQuatF(float(q[0] / len), float(q[1] / len), float(q[2] / len), float(q[3] / len));
}

float Dot(const TQuatF& a, const TQuatF& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
bool SameRot(const TQuatF& a, const TQuatF& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// What one run of play and replay gave.
struct TRun {
    std::vector<std::string> mLevels;
    std::vector<GVec3<float>> mPoses;              // after each update
    std::vector<THumanStateRecord> mRecords;       // after the play
    std::vector<unsigned> mRecordsPerUpdate;       // records stored by each update
    std::vector<std::vector<const void*>> mSounds; // sounds played in each update
    std::vector<std::string> mParticles;           // effects launched in play
    std::vector<float> mReplayTimes;
    std::vector<GVec3<float>> mReplayPoses;
    std::vector<TQuatF> mReplayRots;
    std::vector<std::vector<const void*>> mReplaySounds; // per replay update
    std::vector<std::string> mReplayParticles;
    bool mFinishedBeforeCap = false;
};

bool SameRecords(const std::vector<THumanStateRecord>& a, const std::vector<THumanStateRecord>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].mTime != b[i].mTime || !(a[i].mPos == b[i].mPos) || !SameRot(a[i].mRot, b[i].mRot) ||
            a[i].mTrack != b[i].mTrack || a[i].mValue != b[i].mValue)
            return false;
    return true;
}

class SkaterReplayE2E : public playtest::CPackedData {
protected:
    void SetUp() override
    {
        playtest::CPackedData::SetUp();
        if (HasFatalFailure()) return;
        mMachines = gutStateMachineMgr::Create();
        ASSERT_FALSE(mMachines.IsEmpty());
        mBundle = mMachines.GetRes(vyn::io::CFileId("skater/player.bundle"));
        ASSERT_TRUE(mBundle.IsValid()) << "the data build packs skater/player.bundle";
        ASSERT_TRUE(LoadCharacterDoc(&mResManager, "characters/player.chr", mCharacter));
        mRink = std::make_unique<CPlayfield>(&mResManager, &mStage);
        ASSERT_NE(mRink->mParticles, nullptr);
        sndtest::UseDummyAudio();
        mAPI = sndAPI::Create(vyn::io::CFileSystem::GetInstance());
        mDevice = mAPI.GetDevice(0);
        ASSERT_TRUE(mDevice.IsOk());
        // Held still: nothing queued finishes on its own.
        ASSERT_NE(sal::gAudioOut, nullptr);
        sal::gAudioOut->Disable();
        mLibrary = mAPI.GetMediaLibrary(mDevice);
        mSound.Init(mAPI, mDevice, mLibrary, LoadGameDocument(&mResManager, "sounds.list"));
        ASSERT_GE(mSound.GetInGameSoundCount(), 59u);
    }
    void TearDown() override
    {
        mSound.End();
        mLibrary = sndMediaLibrary();
        mDevice = sndDevice();
        mAPI = sndAPI();
        mRink.reset();
        mCharacter = TCharacterDesc();
        mBundle = gutStateMachineRes();
        mMachines = gutStateMachineMgr();
        playtest::CPackedData::TearDown();
    }

    static snd::CInstance* Queued(snd::CChannelBase* channel)
    {
        const int n = channel ? channel->GetQueueLength() : 0;
        return n > 0 ? channel->GetQueued(n - 1) : nullptr;
    }
    // The sounds queued since the last call, sorted; the channels emptied.
    std::vector<const void*> TakeSounds()
    {
        std::vector<const void*> out;
        snd::CPlayer* player = mSound.GetPlayer().Get();
        for (unsigned i = 0; player && i < player->GetChannelCount(); ++i)
            if (snd::CInstance* q = Queued(player->GetChannelAt(i))) out.push_back(q->GetSound());
        for (unsigned i = 0; i < CSoundManager::kReservedChannels; ++i)
            if (snd::CInstance* q = Queued(mSound.GetReservedChannel(i).Get())) out.push_back(q->GetSound());
        mSound.GetPlayer().Stop();
        for (unsigned i = 0; i < CSoundManager::kReservedChannels; ++i) mSound.GetReservedChannel(i).Stop();
        std::sort(out.begin(), out.end());
        return out;
    }
    const void* SoundOf(unsigned number) const
    {
        const TSound* s = mSound.GetInGameSound(number);
        return s ? static_cast<const void*>(s->mSound.Get()) : nullptr;
    }
    // The sounds the event records from `from` on should have played.
    std::vector<const void*> SoundsOfRecords(const std::vector<THumanStateRecord>& records, std::size_t from,
                                             std::size_t to) const
    {
        std::vector<const void*> out;
        for (std::size_t i = from; i < to; ++i)
            if (records[i].mTrack == HStr("Sounds") || records[i].mTrack == HStr("Voices"))
                out.push_back(SoundOf(records[i].mValue));
        std::sort(out.begin(), out.end());
        return out;
    }

    TRun Run()
    {
        TRun run;
        mStage.mLaunched.clear();
        std::vector<std::unique_ptr<CLevel>> levels;
        for (unsigned i = 0; i < mCharacter.mLODs.size(); ++i) {
            char name[TCharacterDesc::kNameSize];
            FormatLODName(mCharacter.mName, i, name);
            levels.push_back(std::make_unique<CLevel>(name));
            run.mLevels.push_back(name);
        }
        CE2ESkater skater;
        skater.mPlayfield = mRink.get();
        skater.mRadius = kRadius;
        skater.SetSoundService(&mSound);
        auto animation = std::make_unique<CStateMachineAnimation>(gutStateMachine(mBundle), 1.0f);
        gutStateMachine machine = animation->GetMachine();
        skater.LoadAnimations(std::move(animation), nullptr);
        for (auto& level : levels) skater.AddLOD(level.get());
        skater.SetCurrentLOD(0);
        skater.SetVisible(true);
        skater.StartupTracks();
        EXPECT_NE(levels[0]->mAnim, nullptr);
        EXPECT_TRUE(levels[0]->mEnabled);
        for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_FALSE(levels[i]->mEnabled) << i;

        skater.Restart();
        skater.StartReplayRecord();
        skater.SetPosTeleport(GVec3<float>(40.5f, 84.0f, 0.0f));
        skater.SetRotTeleport(FacingRot(Heading(0)));
        skater.mMoveStep = GVec3<float>(0.0f, -1.0f, 0.0f);
        (void)TakeSounds();
        for (int i = 0; i < kUpdates; ++i) {
            const std::size_t before = skater.mRecords.size();
            skater.SetRot(FacingRot(Heading(i)));
            if (i == 1) EXPECT_TRUE(skater.SendStateMachineRequest("Move", true));
            if (i == 18) EXPECT_TRUE(skater.SendStateMachineRequest("HardStop", true));
            machine.Update(50);
            skater.Update(qor::MakeStepRecord(50));
            run.mPoses.push_back(skater.mPos);
            run.mRecordsPerUpdate.push_back(static_cast<unsigned>(skater.mRecords.size() - before));
            run.mSounds.push_back(TakeSounds());
        }
        run.mParticles = mStage.mLaunched;
        run.mRecords.assign(skater.mRecords.begin(), skater.mRecords.end());

        // The replay: its clock runs at half the speed of play while the
        // game keeps updating every 50 ms.
        mStage.mLaunched.clear();
        skater.StartReplay(0.0f);
        run.mReplayTimes.push_back(0.0f);
        run.mReplayPoses.push_back(skater.mPos);
        run.mReplayRots.push_back(skater.mRot);
        run.mReplaySounds.push_back(TakeSounds());
        float t = 0.0f;
        for (int n = 0; n < 400 && !skater.IsReplayFinished(); ++n) {
            t += 25.0f;
            machine.Update(50);
            skater.ReplayUpdate(t);
            run.mReplayTimes.push_back(t);
            run.mReplayPoses.push_back(skater.mPos);
            run.mReplayRots.push_back(skater.mRot);
            run.mReplaySounds.push_back(TakeSounds());
        }
        run.mFinishedBeforeCap = skater.IsReplayFinished();
        skater.StopReplay();
        run.mReplayParticles = mStage.mLaunched;
        EXPECT_EQ(skater.mRecords.size(), run.mRecords.size()) << "the replay stores nothing";
        return run;
    }

    gutStateMachineMgr mMachines;
    gutStateMachineRes mBundle;
    TCharacterDesc mCharacter;
    CStage mStage;
    std::unique_ptr<CPlayfield> mRink;
    sndAPI mAPI;
    sndDevice mDevice;
    sndMediaLibrary mLibrary;
    CSoundManager mSound;
};

TEST_F(SkaterReplayE2E, PlayClampsRecordsSoundsAndReplaysAtHalfSpeed)
{
    const TRun run = Run();
    if (HasFatalFailure()) return;

    // The levels are the character's, named from it.
    ASSERT_EQ(run.mLevels.size(), mCharacter.mLODs.size());
    ASSERT_GE(run.mLevels.size(), 1u);
    for (std::size_t i = 0; i < run.mLevels.size(); ++i)
        EXPECT_EQ(run.mLevels[i], std::string(mCharacter.mName) + "-LOD" + std::to_string(i));

    // The poses: one metre along the heading each update, held inside the
    // side board by the skater's radius and below the skaters' length.
    const float W = mRink->mWidth, humans = mRink->mHumansLength;
    ASSERT_FLOAT_EQ(humans, 100.0f) << "the packed rink";
    ASSERT_EQ(run.mPoses.size(), std::size_t(kUpdates));
    GVec3<float> expect(40.5f, 84.0f, 0.0f);
    bool board = false;
    for (int i = 0; i < kUpdates; ++i) {
        const double a = Heading(i);
        float x = float(expect.x + std::sin(a)), y = float(expect.y - std::cos(a));
        y = std::min(y, humans);
        x = std::clamp(x, kRadius, W - kRadius);
        expect = GVec3<float>(x, y, 0.0f);
        EXPECT_NEAR(run.mPoses[i].x, expect.x, 1e-3f) << i;
        EXPECT_NEAR(run.mPoses[i].y, expect.y, 1e-3f) << i;
        EXPECT_EQ(run.mPoses[i].z, 0.0f) << i;
        board = board || run.mPoses[i].x == W - kRadius;
    }
    EXPECT_TRUE(board) << "the skater was held at the side board";
    EXPECT_EQ(run.mPoses.back().y, humans) << "and at the skaters' length";

    // Records: a plain one on the first update more than 100 ms after the
    // one before (every third update in a quiet stretch), event records at
    // the clock their update started from, the two request records.
    const std::vector<THumanStateRecord>& r = run.mRecords;
    ASSERT_GE(r.size(), 12u);
    unsigned last = 0, plain = 0, requests = 0;
    std::size_t k = 0;
    for (int i = 0; i < kUpdates; ++i) {
        const unsigned start = 50u * i, end = start + 50u;
        for (unsigned n = 0; n < run.mRecordsPerUpdate[i]; ++n, ++k) {
            ASSERT_LT(k, r.size());
            const bool lastOfUpdate = n + 1 == run.mRecordsPerUpdate[i];
            if (r[k].mTrack.IsEmpty() && lastOfUpdate && r[k].mTime == end) {
                EXPECT_GT(end, last + 100u) << "update " << i;
                EXPECT_LE(end, last + 150u) << "update " << i;
                ++plain;
            } else {
                EXPECT_EQ(r[k].mTime, start) << "update " << i;
                requests += r[k].mTrack.IsEmpty() ? 1 : 0;
            }
            last = r[k].mTime;
        }
        // A quiet stretch records every third update.
        if (last + 100u < end) ADD_FAILURE() << "update " << i << " left more than 100 ms unrecorded";
    }
    EXPECT_EQ(k, r.size());
    EXPECT_EQ(requests, 2u) << "Move and HardStop";
    EXPECT_GE(plain, 6u);
    for (std::size_t i = 1; i < r.size(); ++i) EXPECT_LE(r[i - 1].mTime, r[i].mTime) << i;

    // The bundle's tracks: skating sounds, then the hard stop's sound and
    // its spray (effect 0 of the packed list), each played once, as recorded.
    std::vector<unsigned> sounds, particles;
    std::size_t at = 0;
    for (int i = 0; i < kUpdates; ++i) {
        EXPECT_EQ(run.mSounds[i], SoundsOfRecords(r, at, at + run.mRecordsPerUpdate[i])) << "update " << i;
        for (std::size_t j = at; j < at + run.mRecordsPerUpdate[i]; ++j) {
            if (r[j].mTrack == HStr("Sounds")) sounds.push_back(r[j].mValue);
            if (r[j].mTrack == HStr("Particles")) particles.push_back(r[j].mValue);
            EXPECT_FALSE(r[j].mTrack == HStr("Voices")) << "skating and stopping do not speak";
        }
        at += run.mRecordsPerUpdate[i];
    }
    ASSERT_FALSE(sounds.empty());
    for (unsigned s : sounds) EXPECT_TRUE(s == 10 || s == 11 || s == 14) << s;
    EXPECT_TRUE(std::count(sounds.begin(), sounds.end(), 10u) >= 1) << "a stride sounded";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 14u), 1) << "the hard stop sounded once";
    EXPECT_EQ(particles, std::vector<unsigned>{0u});
    EXPECT_EQ(run.mParticles, std::vector<std::string>{"spray"});

    // The heading crossed straight up the rink: two records on either side
    // of it hold rotations of opposite sign.
    bool flip = false;
    for (std::size_t i = 1; i < r.size(); ++i) flip = flip || Dot(r[i - 1].mRot, r[i].mRot) < 0.0f;
    ASSERT_TRUE(flip);

    // The replay: each step applies the records its clock reached (the
    // last of them is the pose), or mixes the two around it; every recorded
    // event plays once, when its record is applied; finished on the last.
    ASSERT_TRUE(run.mFinishedBeforeCap);
    EXPECT_EQ(run.mReplayTimes.back(), float(r.back().mTime));
    EXPECT_EQ(run.mReplayPoses.front(), r.front().mPos) << "started before the first record: its pose";
    std::size_t applied = 0;
    for (std::size_t s = 1; s < run.mReplayTimes.size(); ++s) {
        const float t = run.mReplayTimes[s];
        std::size_t reached = applied;
        while (reached < r.size() && float(r[reached].mTime) <= t) ++reached;
        EXPECT_EQ(run.mReplaySounds[s], SoundsOfRecords(r, applied, reached)) << "at " << t;
        GVec3<float> pos;
        TQuatF rot;
        if (reached > applied) {
            pos = r[reached - 1].mPos;
            rot = r[reached - 1].mRot;
        } else if (reached == 0) {
            pos = r.front().mPos;
            rot = r.front().mRot;
        } else {
            Nlerp(r[reached - 1], r[reached], t, pos, rot);
        }
        applied = reached;
        EXPECT_NEAR(run.mReplayPoses[s].x, pos.x, 1e-4f) << "at " << t;
        EXPECT_NEAR(run.mReplayPoses[s].y, pos.y, 1e-4f) << "at " << t;
        EXPECT_NEAR(Dot(run.mReplayRots[s], rot), 1.0f, 1e-5f) << "at " << t;
    }
    EXPECT_EQ(applied, r.size());
    EXPECT_TRUE(run.mReplaySounds.front().empty());
    EXPECT_EQ(run.mReplayParticles, run.mParticles);
    EXPECT_EQ(run.mReplayPoses.back(), r.back().mPos);

    // Run again from the start: the same play and the same replay.
    const TRun again = Run();
    EXPECT_TRUE(SameRecords(again.mRecords, run.mRecords));
    EXPECT_EQ(again.mRecordsPerUpdate, run.mRecordsPerUpdate);
    EXPECT_EQ(again.mSounds, run.mSounds);
    EXPECT_EQ(again.mParticles, run.mParticles);
    EXPECT_EQ(again.mReplayTimes, run.mReplayTimes);
    EXPECT_EQ(again.mReplaySounds, run.mReplaySounds);
    ASSERT_EQ(again.mReplayPoses.size(), run.mReplayPoses.size());
    for (std::size_t s = 0; s < run.mReplayPoses.size(); ++s) {
        EXPECT_EQ(again.mReplayPoses[s], run.mReplayPoses[s]) << s;
        EXPECT_TRUE(SameRot(again.mReplayRots[s], run.mReplayRots[s])) << s;
    }
}

} // namespace

} // namespace skater_replay_e2e_test
