// The skater scene (`--scene skater`), headless in this process: the
// skater's frames come from the rig of its bundle, its green figure is drawn
// where its bones project, it idles, and on "Move" it blends into skating
// while "Speed" and "Banking" change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Startup/SkaterScene.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnCam.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "kxNetwork.h"
#include "kxRig.h"
#include "sal/display/IDisplay.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/time/ManualTimeSource.h"

namespace skater_scene_test {

namespace {

using qor::sal::app::sdl::CSdlShell;

constexpr unsigned kW = 192, kH = 128;
constexpr unsigned kFrameMs = 50;
// The frames the pictures are taken at: two while idling (0.4 s and 0.8 s)
// and two while skating.
constexpr std::uint32_t kIdleA = 8, kIdleB = 16, kMoveA = 36, kMoveB = 44;
constexpr std::uint32_t kFrames = kMoveB;
// How far the figure reaches past its bones on this screen, in pixels: the
// helmet above the head bone, the shoulders and limbs' thickness, with
// rounding.
constexpr int kMargin = 8;

// A screen box, inclusive.
struct TBox {
    int mLeft = 1 << 20, mRight = -(1 << 20), mTop = 1 << 20, mBottom = -(1 << 20);
    void Add(int x, int y)
    {
        mLeft = std::min(mLeft, x);
        mRight = std::max(mRight, x);
        mTop = std::min(mTop, y);
        mBottom = std::max(mBottom, y);
    }
    void Add(const TBox& b)
    {
        Add(b.mLeft, b.mTop);
        Add(b.mRight, b.mBottom);
    }
    bool Holds(int x, int y, int margin) const
    {
        return x >= mLeft - margin && x <= mRight + margin && y >= mTop - margin && y <= mBottom + margin;
    }
};

// One picture: its pixels (rows top first), where each bone projects, and
// the skater's state then.
struct TShot {
    std::vector<unsigned char> mPixels;
    std::map<std::string, std::pair<float, float>> mBones;
    // Where the ice's mirror image of the skater's chest projects, and plain
    // ice to its left at the same depth.
    std::pair<float, float> mMirroredChest{-1.0f, -1.0f}, mPlainFront{-1.0f, -1.0f};
    TBox mBoneBox;
    TBox mMirrorBox; // where the bones' mirror images under the ice project
    std::string mState;
    const unsigned char* At(int x, int y) const { return &mPixels[(std::size_t(y) * kW + x) * 4u]; }
    // The figure is the one green thing on the rink.
    bool Green(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= int(kW) || y >= int(kH)) return false;
        const unsigned char* p = At(x, y);
        return p[1] > p[0] + 40 && p[1] > p[2] + 40;
    }
    bool GreenNear(float fx, float fy) const
    {
        const int x = int(std::lround(fx)), y = int(std::lround(fy));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Green(x + dx, y + dy)) return true;
        return false;
    }
};

struct TControls {
    std::uint64_t mTime = 0;
    float mSpeed = -9, mBanking = -9;
};

struct TSceneRun {
    qor::vyn::time::CManualTimeSource* mClock = nullptr;
    bool mHadScene = false;
    std::vector<std::pair<std::string, std::uint64_t>> mStates; // each state as it became active, and when
    unsigned mRigBones = 0;
    std::vector<std::string> mMissing; // rig bones without a frame
    std::map<std::uint32_t, TShot> mShots;
    std::vector<TControls> mControls; // at the two skating pictures
};

float Control(const qor::gutStateMachine& machine, const char* name)
{
    qor::CPropTable params = machine.GetControlParams();
    for (std::uint32_t i = 0; i < params.GetSize(); ++i)
        if (params.GetName(i) == qor::CGameApp::HStrNS(name))
            if (const float* v = params.GetValueAs<float>(i)) return *v;
    return -9.0f;
}

void OnSceneFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TSceneRun*>(user);
    if (run.mClock) run.mClock->AdvanceMili(kFrameMs);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    auto* scene = app ? app->GetService<qorhockey::CSkaterScene>() : nullptr;
    if (!scene || !scene->GetObject().IsOk()) return;
    run.mHadScene = true;
    const std::string state = scene->ActiveState();
    if (!state.empty() && (run.mStates.empty() || run.mStates.back().first != state))
        run.mStates.push_back({state, scene->GetTime()});
    qor::gfx::CHierarchyNode* root = scene->GetObject().Get()->GetNode();
    const KX::Network* network = scene->GetMachine().Get() ? scene->GetMachine().Get()->GetNetwork() : nullptr;
    const KX::AnimRigDef* rig = network ? network->getActiveRig() : nullptr;
    if (frame == 1 && rig && root) {
        run.mRigBones = rig->getNumBones();
        for (std::uint32_t i = 0; i < rig->getNumBones(); ++i)
            if (!root->FindChild(qor::gfx::THStr(rig->getBoneName(i)))) run.mMissing.push_back(rig->getBoneName(i));
    }
    if (frame == kMoveA || frame == kMoveB)
        run.mControls.push_back(
            {scene->GetTime(), Control(scene->GetMachine(), "Speed"), Control(scene->GetMachine(), "Banking")});
    if (frame != kIdleA && frame != kIdleB && frame != kMoveA && frame != kMoveB) return;
    TShot& shot = run.mShots[frame];
    shot.mState = state;
    std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
    if (qor::sal::IDisplay::GetMainDisplay() && shell.ReadFrame(raw.data(), kW, kH)) {
        shot.mPixels.resize(raw.size());
        // The frame comes bottom row first.
        for (unsigned y = 0; y < kH; ++y)
            std::copy_n(&raw[std::size_t(kH - 1 - y) * kW * 4u], kW * 4u, &shot.mPixels[std::size_t(y) * kW * 4u]);
    }
    const qor::gfx::CScnCam* camera = app->GetEngine() ? app->GetEngine()->GetCamera().Get() : nullptr;
    if (!camera || !root) return;
    auto screen = [&](const qor::gfx::TVec3f& p) {
        const qor::gfx::TVec3f ndc = camera->Project(p);
        return std::pair<float, float>{(ndc.x + 1.0f) * 0.5f * kW - 0.5f, (1.0f - ndc.y) * 0.5f * kH - 0.5f};
    };
    qor::gfx::TVec3f chest{0, 0, 0};
    for (qor::gfx::CHierarchyNode* n = root->GetFirstChild(); n && n != root->End();
         n = qor::gfx::CHierarchyNode::Next(n)) {
        const qor::gfx::TVec3f p = n->GetGlobal().mPos;
        const auto [x, y] = screen(p);
        shot.mBones[n->GetName().c_str()] = {x, y};
        shot.mBoneBox.Add(int(std::lround(x)), int(std::lround(y)));
        const auto [mx, my] = screen({p.x, p.y, -p.z});
        shot.mMirrorBox.Add(int(std::lround(mx)), int(std::lround(my)));
        if (std::string(n->GetName().c_str()) == "Chest") chest = p;
    }
    shot.mMirroredChest = screen({chest.x, chest.y, -chest.z});
    shot.mPlainFront = screen({chest.x - 1.5f, chest.y, -chest.z});
}

class SkaterScene : public headlesstest::CHeadlessGameTest {
protected:
    void SetUp() override
    {
        CHeadlessGameTest::SetUp();
        qor::vyn::time::CManualTimeSource clock(1000000000ull);
        const qor::vyn::time::CScopedTimeSource useClock(clock);
        mRun.mClock = &clock;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnSceneFrame, &mRun);
        ASSERT_EQ(headlesstest::RunHeadless(shell, kFrames, kW, kH, {"--scene", "skater"}), 0);
        mRun.mClock = nullptr;
        ASSERT_TRUE(mRun.mHadScene) << "the skater scene started";
    }
    // The pictures, or a skip when the engine had no display to draw on.
    bool HavePictures() const
    {
        for (const auto& [frame, shot] : mRun.mShots)
            if (shot.mPixels.empty()) return false;
        return mRun.mShots.size() == 4;
    }
    TSceneRun mRun;
};

TEST_F(SkaterScene, EveryRigBoneHasItsFrameAndTheSkaterIdlesThenMoves)
{
    EXPECT_GE(mRun.mRigBones, 15u);
    EXPECT_TRUE(mRun.mMissing.empty()) << mRun.mMissing.size() << " bones without a frame, the first "
                                       << (mRun.mMissing.empty() ? "" : mRun.mMissing[0]);
    // Idle, then through the transit the description blends over (0.3 s)
    // into Move.
    ASSERT_EQ(mRun.mStates.size(), 3u);
    EXPECT_EQ(mRun.mStates[0].first, "Idle");
    EXPECT_EQ(mRun.mStates[1].first, "Idle_to_Move");
    EXPECT_EQ(mRun.mStates[2].first, "Move");
    EXPECT_GE(mRun.mStates[1].second, qorhockey::kSkaterIdleMs) << "a second of idling first";
    EXPECT_LE(mRun.mStates[1].second, qorhockey::kSkaterIdleMs + 2 * kFrameMs);
    EXPECT_GE(mRun.mStates[2].second, mRun.mStates[1].second + 300 - kFrameMs);
    EXPECT_LE(mRun.mStates[2].second, mRun.mStates[1].second + 300 + 2 * kFrameMs);
    // While skating the controls follow the script, and change.
    ASSERT_EQ(mRun.mControls.size(), 2u);
    for (const TControls& c : mRun.mControls) {
        EXPECT_FLOAT_EQ(c.mSpeed, qorhockey::CSkaterScene::SpeedAt(c.mTime - qorhockey::kSkaterIdleMs));
        EXPECT_FLOAT_EQ(c.mBanking, qorhockey::CSkaterScene::BankingAt(c.mTime - qorhockey::kSkaterIdleMs));
    }
    EXPECT_NE(mRun.mControls[0].mSpeed, mRun.mControls[1].mSpeed);
    EXPECT_NE(mRun.mControls[0].mBanking, mRun.mControls[1].mBanking);
}

TEST_F(SkaterScene, TheFigureIsDrawnWhereItsBonesProject)
{
    if (!HavePictures()) GTEST_SKIP() << "the engine made no display: no picture to read";
    for (const auto& [frame, shot] : mRun.mShots) {
        unsigned green = 0, astray = 0;
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x)
                if (shot.Green(x, y)) {
                    ++green;
                    astray += shot.mBoneBox.Holds(x, y, kMargin) ? 0 : 1;
                }
        // (Fewer where the multisampled edges blend the jersey into the ice.)
        EXPECT_GT(green, 120u) << "frame " << frame;
        EXPECT_EQ(astray, 0u) << "frame " << frame << ": green beyond the bones' box";
        // The body's limbs run between the joints: the green jersey halfway
        // up the torso and the green socks halfway down the shins; between
        // them the thighs wear the dark pants.
        for (const auto& [from, to] :
             {std::pair{"Spine", "Chest"}, {"Chest", "Neck"}, {"LeftShin", "LeftFoot"}, {"RightShin", "RightFoot"}}) {
            ASSERT_TRUE(shot.mBones.count(from) && shot.mBones.count(to)) << from << " " << to;
            const auto a = shot.mBones.at(from), b = shot.mBones.at(to);
            EXPECT_TRUE(shot.GreenNear((a.first + b.first) / 2, (a.second + b.second) / 2))
                << "frame " << frame << ": between " << from << " and " << to;
        }
        for (const auto& [from, to] : {std::pair{"LeftLeg", "LeftShin"}, {"RightLeg", "RightShin"}}) {
            const auto a = shot.mBones.at(from), b = shot.mBones.at(to);
            const unsigned char* p =
                shot.At(int(std::lround((a.first + b.first) / 2)), int(std::lround((a.second + b.second) / 2)));
            EXPECT_LT(p[0] + p[1] + p[2], 200) << "frame " << frame << ": pants between " << from << " and " << to;
        }
    }
    // Centre ice is where the camera looks: the figure stands mid-screen.
    const TBox& box = mRun.mShots.at(kIdleA).mBoneBox;
    EXPECT_TRUE(box.Holds(int(kW) / 2, int(kH) / 2, 0));
}

TEST_F(SkaterScene, TheSkaterShowsFaintlyInTheIce)
{
    if (!HavePictures()) GTEST_SKIP() << "the engine made no display: no picture to read";
    for (const auto& entry : mRun.mShots) {
        const std::uint32_t frame = entry.first;
        const TShot& shot = entry.second;
        auto pixel = [&](std::pair<float, float> p) {
            const int x = std::clamp(int(std::lround(p.first)), 0, int(kW) - 1);
            const int y = std::clamp(int(std::lround(p.second)), 0, int(kH) - 1);
            return shot.At(x, y);
        };
        // The green jersey, mirrored under the ice in front of the skater,
        // tints the ice there green; the ice beside it is not green, and the
        // ice still shows through the reflection.
        const unsigned char* m = pixel(shot.mMirroredChest);
        const unsigned char* ice = pixel(shot.mPlainFront);
        const int greenM = 2 * m[1] - m[0] - m[2], greenIce = 2 * ice[1] - ice[0] - ice[2];
        EXPECT_GT(greenM, greenIce + 20) << "frame " << frame << ": the jersey's reflection";
        EXPECT_GT(m[0] + m[1] + m[2], 450) << "frame " << frame << ": faint, the ice still shows";
        EXPECT_FALSE(
            shot.Green(int(std::lround(shot.mMirroredChest.first)), int(std::lround(shot.mMirroredChest.second))))
            << "frame " << frame << ": no brighter than a faint image";
    }
}

TEST_F(SkaterScene, IdleFramesDifferOnlyAroundTheSkaterAndMovingChangesItsSilhouette)
{
    if (!HavePictures()) GTEST_SKIP() << "the engine made no display: no picture to read";
    const TShot& a = mRun.mShots.at(kIdleA);
    const TShot& b = mRun.mShots.at(kIdleB);
    EXPECT_EQ(a.mState, "Idle");
    EXPECT_EQ(b.mState, "Idle");
    TBox skater = a.mBoneBox;
    skater.Add(b.mBoneBox);
    // Its image in the ice, read from a smaller texture, also spreads past
    // the bones' mirror images by the stick's blade: twice the margin.
    TBox image = a.mMirrorBox;
    image.Add(b.mMirrorBox);
    unsigned changed = 0, outside = 0;
    for (int y = 0; y < int(kH); ++y)
        for (int x = 0; x < int(kW); ++x)
            if (!std::equal(a.At(x, y), a.At(x, y) + 4, b.At(x, y))) {
                ++changed;
                outside += skater.Holds(x, y, kMargin) || image.Holds(x, y, 2 * kMargin) ? 0 : 1;
            }

    EXPECT_GT(changed, 0u) << "the idle clip moves the skater";
    EXPECT_EQ(outside, 0u) << "nothing but the skater changes while it idles";

    // Skating, the figure leans and strides: its green outline is another.
    for (std::uint32_t frame : {kMoveA, kMoveB}) {
        const TShot& m = mRun.mShots.at(frame);
        EXPECT_EQ(m.mState, "Move");
        unsigned differ = 0;
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x) differ += b.Green(x, y) != m.Green(x, y) ? 1 : 0;
        EXPECT_GT(differ, 40u) << "frame " << frame;
    }
}

} // namespace

} // namespace skater_scene_test
