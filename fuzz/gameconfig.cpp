// libFuzzer target: "brevinar.config" (text when the input opens with '{'
// past any comments, else binary with its digest appended): its "game" and
// "playfield" sections read as the game reads them, and the rink built from
// what was read answers its geometry without a NaN; the "player" section
// read into a skater who then skates a few updates on that rink; the
// "defenders", "goalkeeper" and "defender_manager" sections read into two
// defenders, a goalkeeper and their manager that chase that skater. The same
// document is then written as the game's "brevinar.config" (and its
// "particles.list") and read through the loaders that take the resource
// manager, as the game loads them: they read what the section readers read.
//
// Coverage: game/src/game/GameConfig.cpp game/src/game/Playfield.cpp
// Coverage: game/src/game/entities/PlayerConfig.cpp game/src/game/entities/DefenderConfig.cpp
// Coverage: game/src/game/entities/GoalKeeperConfig.cpp
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FuzzDoc.h"
#include "FuzzDocFolder.h"
#include "game/GameConfig.h"
#include "game/Playfield.h"
#include "game/ShotAreas.h"
#include "game/BrevinarDefenderManager.h"
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"
#include "vyn/Notify.h"
#include "vyn/strings/HashString.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {
void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}
bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The loaders that take the resource manager read the sections as the
// section readers read them from the document.
void ThroughManager(qorfuzz::CDocFolder& folder, const qorfuzz::CRawDoc& doc, const res::CResLock& root)
{
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    if (!folder.Put("brevinar.config", doc) || !folder.Put("particles.list", doc)) return;
    TPlayerConstants direct;
    ReadPlayerConfig(root(HStrNS("player")), qor::MakeStepRecord(50), direct);
    const TPlayerConstants loaded = LoadPlayerConstants(folder.Get(), qor::MakeStepRecord(50));
    qorfuzz::Check(SameBits(direct.mDamping, loaded.mDamping) && SameBits(direct.mRunSpeed, loaded.mRunSpeed));
    TDefenderSection defenders;
    (void)ReadDefenderSection(root(HStrNS("defenders")), defenders);
    qorfuzz::Check(SameBits(LoadDefenderSection(folder.Get()).mSpeedRun, defenders.mSpeedRun));
    TGoalKeeperSection keeper;
    (void)ReadGoalKeeperSection(root(HStrNS("goalkeeper")), keeper);
    qorfuzz::Check(SameBits(LoadGoalKeeperSection(folder.Get()).mSprintSpeed, keeper.mSprintSpeed));
    TPlayfieldConfig config;
    (void)ReadPlayfieldConfig(root(HStrNS("playfield")), config);
    const CPlayfield rink(folder.Get(), nullptr);
    qorfuzz::Check(SameBits(rink.mWidth, config.mWidth) && SameBits(rink.mLength, config.mLength));
    for (const GVec3<float>& p : {GVec3<float>(-1, -1, 0), GVec3<float>(config.mWidth * 0.5f, config.mLength * 0.5f, 0),
                                  GVec3<float>(config.mWidth + 1, config.mLength + 1, 0)})
        (void)rink.GetRegion(p, 2.0f);
    const_cast<CPlayfield&>(rink).SetLightDirection(GVec3<float>(0, 0, -1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static qorfuzz::CDocFolder sFolder;
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr) && sFolder.Start();
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    const res::CResLock root(&doc);
    ThroughManager(sFolder, doc, root);
    TGameConfig game;
    (void)ReadGameConfig(root(HStrNS("game")), game);
    qorfuzz::Check(game.mShootAreaMaxRadius > game.mShootAreaMinRadius);
    for (float d : {0.0f, 3.0f, 9.5f, 100.0f}) qorfuzz::Check(GoalShootScore(d, game) <= 1000u);
    TPlayfieldConfig config;
    (void)ReadPlayfieldConfig(root(HStrNS("playfield")), config);
    // The rink's geometry over finite sizes (the configuration may hold any
    // float; the geometry promises no NaN for finite input).
    if (!std::isfinite(config.mWidth) || !std::isfinite(config.mLength) || std::fabs(config.mWidth) > 1e6f ||
        std::fabs(config.mLength) > 1e6f)
        return 0;
    const CPlayfield rink(config, nullptr);
    const GVec3<float> probes[] = {GVec3<float>(0, 0, 0), GVec3<float>(10, 10, 0), GVec3<float>(config.mWidth, 0, 1),
                                   GVec3<float>(config.mWidth * 0.5f, config.mLength * 0.5f, -1),
                                   GVec3<float>(-5, config.mLength + 5, 0)};
    TPlayerConstants constants;
    ReadPlayerConfig(root(HStrNS("player")), qor::MakeStepRecord(50), constants);
    // A key that is absent or not a real keeps its default; "dodgewait" is
    // whole and never wraps from a negative.
    if (root(HStrNS("player"))(HStrNS("dodgewait")).IsEmpty()) qorfuzz::Check(constants.mDodgeWait == 20u);
    {
        CPlayer player;
        player.mConstants = constants;
        player.mPlayfield = const_cast<CPlayfield*>(&rink);
        player.SetPos(GVec3<float>(config.mWidth * 0.5f, 10.0f, 0.0f));
        player.SetState(HS_Skate);
        for (const char* key : {"up", "left", "sprint", "ldeke"})
            (void)player.OnVirtualKeyEvent(HStrNS(key), HStrNS("Press"), 1.0f);
        for (int i = 0; i < 8; ++i) player.Update(qor::MakeStepRecord(50));

        TDefenderSection section;
        (void)ReadDefenderSection(root(HStrNS("defenders")), section);
        TGoalKeeperSection keeperSection;
        (void)ReadGoalKeeperSection(root(HStrNS("goalkeeper")), keeperSection);
        TPolyline path;
        for (const GVec3<float>& p : {GVec3<float>(5, 20, 0), GVec3<float>(15, 30, 0), GVec3<float>(5, 40, 0)})
            (void)path.mPoints.push_back(p);
        CGoalKeeper keeper;
        keeper.mPlayfield = player.mPlayfield;
        keeper.SetPlayer(&player);
        CDefender defenders[2];
        CBrevinarDefenderManager manager;
        manager.mPlayer = &player;
        manager.mPlayfield = player.mPlayfield;
        TWaveGoalkeeper wave;
        wave.mUseWaveValues = (size & 2u) != 0;
        keeper.SetWaveValues(wave);
        for (unsigned difficulty = 0; difficulty < 4; ++difficulty) {
            keeper.LoadConstants(difficulty, keeperSection);
            manager.ReadConstants(root(HStrNS("defender_manager")), difficulty);
        }
        for (unsigned i = 0; i < 2; ++i) {
            CDefender& d = defenders[i];
            d.mPlayfield = player.mPlayfield;
            d.SetPlayer(&player);
            d.mGoalKeeper = &keeper;
            d.mPath = i == 0 ? &path : nullptr;
            d.mAwarenessRadius = 30.0f;
            d.mInterceptionRadius = 10.0f;
            d.SetPos(GVec3<float>(config.mWidth * 0.5f + static_cast<float>(i), 14.0f, 0.0f));
            d.LoadConstants(i * 3, section);
            qorfuzz::Check(d.mChecks.empty() ? !d.HasCheck() : d.mCurrentCheck < d.mChecks.size());
            manager.AddDefender(&d);
        }
        manager.Init();
        manager.InitWave();
        for (int i = 0; i < 12; ++i) {
            manager.Update(qor::MakeStepRecord(50));
            keeper.Update(qor::MakeStepRecord(50));
            if (i == 6) player.SetState(HS_ShootApproach);
        }
        player.SetNearestDefender(manager.NearestDefenderToPlayer(), manager.NearestDefenderToPlayer());
        (void)manager.GetNearestDefenderSquareDistance();
    }
    for (const GVec3<float>& p : probes) {
        GVec3<float> n;
        float f = 0;
        if (rink.Collision(p, n, f)) qorfuzz::Check(Finite(n));
        qorfuzz::Check(Finite(rink.GetNearestWallNormal(p)));
        for (float r : {0.0f, 1.0f, 10.0f, 15.0f}) qorfuzz::Check(Finite(rink.ClampPositionToLimits(p, r)));
    }
    return 0;
}
