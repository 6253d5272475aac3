// Root motion: what a root-motion player hands out between synchronisations
// of a character animation's clock.
#include <memory>

#include "player_fixture.h"

#include "anm/api/CAnimPlayer.h"
#include "anm/api/CRootPlayerBase.h"
#include "anm/api/anmPlayer.h"
#include "anm/codecs/CCodecMgr.h"

namespace {
namespace root_test {

using namespace playertest;
using qor::anm::CAnimState;
using qor::anm::CRootPlayerBase;
using qor::anm::TTransform;

void ExpectQuat(const Quat& q, const Quat& e, float tol = 1e-5f)
{
    // q and -q are one rotation.
    const float dot = q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w;
    const float s = dot < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, s * e.x, tol);
    EXPECT_NEAR(q.y, s * e.y, tol);
    EXPECT_NEAR(q.z, s * e.z, tol);
    EXPECT_NEAR(q.w, s * e.w, tol);
}

// R(q) v
Vec3 Rotate(const Quat& q, const Vec3& v)
{
    float m[9];
    qor::anm::QuatToMatrix(q, m);
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Quat Conj(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

class RootTest : public CodecTest {
protected:
    // A player of the character animation whose root providers play.
    void Start(const qor::anmSourceInfo& info)
    {
        ASSERT_TRUE(LoadAnim(CharDoc(), *mAnim, Parts(), FileOf("char")));
        mTable = DefaultTable(*mAnim);
        mPlayer = qor::anmPlayer(RefOf(*mAnim), info, mTable);
        ASSERT_FALSE(mPlayer.IsEmpty());
        mAnim->GetCodecMgr()->OnTransformAdd();
    }
    void TearDown() override
    {
        if (mAnim && mAnim->GetCodecMgr()) mAnim->GetCodecMgr()->OnTransformRelease();
        mPlayer = qor::anmPlayer();
        mTable = qor::CPropTable();
        mRootPtr.reset(); // holds a lock on the animation
        mAnim.reset();    // its codec manager goes while the codec layer is installed
        CodecTest::TearDown();
    }
    CAnimState& State() { return *mPlayer.GetPlayer()->GetState(); }

    std::unique_ptr<CTestAnim> mAnim = std::make_unique<CTestAnim>();
    qor::CPropTable mTable;
    qor::anmPlayer mPlayer;
    std::unique_ptr<CRootPlayerBase> mRootPtr = std::make_unique<CRootPlayerBase>();
    CRootPlayerBase& mRoot = *mRootPtr;
};

TEST_F(RootTest, SynchronisationsHandOutSuccessiveSteps)
{
    Start(Info(1.0f, false));
    // Before any reference the output is the absolute root at the frame.
    mPlayer.GetPlayer()->UpdateTime(62); // frame 0.496
    const TTransform first = mRoot.GetOutput(State());
    EXPECT_VEC3_NEAR(first.mPosition, RootPos(0.496f), 1e-4f);

    mPlayer.GetPlayer()->UpdateTime(-62);
    EXPECT_VEC3_NEAR(mRoot.Synchronize(State()).mPosition, RootPos(0.0f), 1e-5f);
    // Right after a synchronisation, the same frame gives no motion.
    EXPECT_EQ(mRoot.GetOutput(State()).mPosition, (Vec3{0, 0, 0}));

    mPlayer.GetPlayer()->UpdateTime(125); // frame 1
    TTransform step = mRoot.Synchronize(State());
    EXPECT_VEC3_NEAR(step.mPosition, RootPos(1.0f), 1e-4f);
    ExpectQuat(step.mRotation, RootRot(1.0f));

    mPlayer.GetPlayer()->UpdateTime(125); // frame 2: measured in frame 1's axes
    step = mRoot.Synchronize(State());
    const Vec3 rotated = Rotate(Conj(RootRot(1.0f)), RootPos(2.0f));
    const Vec3 expected{rotated.x - RootPos(1.0f).x, rotated.y - RootPos(1.0f).y, rotated.z - RootPos(1.0f).z};
    EXPECT_VEC3_NEAR(step.mPosition, expected, 1e-4f);
    ExpectQuat(step.mRotation, RootRot(1.0f)); // a further 0.2 rad
    EXPECT_VEC3_NEAR(step.mScale, (Vec3{1, 1, 1}), 1e-6f);
}

TEST_F(RootTest, LoopingClockAtItsEndWrapsBeforeTheReference)
{
    Start(Info(1.0f, true));
    mPlayer.GetPlayer()->UpdateTime(500);
    ASSERT_TRUE(State().mClock.AtEnd());
    mRoot.Synchronize(State());
    EXPECT_EQ(State().mClock.mTime, 0);
    // The reference is the start: one sample later is one sample of motion.
    mPlayer.GetPlayer()->UpdateTime(125);
    EXPECT_VEC3_NEAR(mRoot.GetOutput(State()).mPosition, RootPos(1.0f), 1e-4f);
}

TEST_F(RootTest, BlendWeightsAndShorterArc)
{
    Start(Info(1.0f, false));
    mPlayer.GetPlayer()->UpdateTime(125);
    TTransform t;
    t.mPosition = {0, 0, 0};
    t.mScale = {3, 3, 3};
    const TTransform o = mRoot.GetOutput(State());

    EXPECT_EQ(mRoot.BlendOutput(State(), t, 0.0f).mPosition, t.mPosition);
    EXPECT_EQ(mRoot.BlendOutput(State(), t, 1.0f).mPosition, o.mPosition);
    TTransform half = mRoot.BlendOutput(State(), t, 0.5f);
    EXPECT_VEC3_NEAR(half.mPosition, (Vec3{5.0f, 0.0f, 1.0f}), 1e-4f);
    EXPECT_EQ(half.mScale, t.mScale);

    // t holds the sampled rotation negated: the blend must stay on it.
    t.mRotation = Quat(-o.mRotation.x, -o.mRotation.y, -o.mRotation.z, -o.mRotation.w);
    half = mRoot.BlendOutput(State(), t, 0.5f);
    ExpectQuat(half.mRotation, o.mRotation);
}

TEST_F(RootTest, AnimationWithoutCharacterNodeGivesItsInput)
{
    ASSERT_TRUE(LoadAnim(HipsDoc({}), *mAnim, Parts(), FileOf("walk")));
    mTable = DefaultTable(*mAnim);
    mPlayer = qor::anmPlayer(RefOf(*mAnim), Info(), mTable);
    mPlayer.GetPlayer()->UpdateTime(125);
    TTransform t;
    t.mPosition = {1, 2, 3};
    EXPECT_FALSE(mRoot.UpdateBinding(State()));
    EXPECT_EQ(mRoot.Synchronize(State(), t, 0.5f).mPosition, t.mPosition);
    EXPECT_EQ(mRoot.Synchronize(State()).mPosition, TTransform::Identity().mPosition);
    EXPECT_EQ(State().mClock.mTime, 125);
}

} // namespace root_test
} // namespace
