// Root controllers: the interpolator's schedule and look-at, the root
// animable's displacement and its threshold for outside moves, and the
// handles that take only their own kind.
#include <gtest/gtest.h>

#include <cmath>

#include "gut_fixture.h"

#include "gfx/api/animation/CRootAnimable.h"
#include "gut/anm/CRootInterpolator.h"

namespace {

using namespace guttest;
using qor::CRootInterpolator;
using qor::gfxRootAnimable;
using qor::gutRootInterp;

TQuatf AboutZ(float angle) { return TQuatf{0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)}; }

// A controller that reports a fixed displacement.
class CMover : public qor::gfx::IAnimController {
public:
    void RegisterObj(qor::gfx::CScnObj* object) override { mObj = object; }
    void Update(int) override {}
    qor::dtl::TTypeId GetType() const override { return qor::dtl::TypeId<CMover>(); }
    qor::gfx::CScnObj* GetObj() const override { return mObj; }
    void GetRootDisplacement(qor::GMat3x4<float>& out) const override { out = qor::gfx::ToMat3x4(mStep); }
    qor::gfx::TAffinef mStep = qor::gfx::IdentityAffine();
    qor::gfx::CScnObj* mObj = nullptr;
};

class RootCtrl : public CGutTest {};

TEST_F(RootCtrl, InterpolatorCoversTheRemainingWayInEqualSteps)
{
    Hero hero;
    hero.root->SetGlobal(TVec3f{0, 0, 0}, qor::gfx::kIdentityQuat);
    gutRootInterp interp(gutRootInterp::CreateRootController());
    hero.obj->SetRootController(interp.GetRootController());
    ExpectVec(interp.GetPos(), Vec3{0, 0, 0}); // held where it was
    interp.SetPos(TVec3f{100, 0, 0}, 200);
    for (float x : {25.0f, 50.0f, 75.0f, 100.0f}) {
        interp.GetRootController()->Update(50);
        ExpectVec(hero.root->GetGlobal().mPos, Vec3{x, 0, 0});
    }
    // Held at the target: a move from outside is undone at the next update.
    hero.root->SetGlobalPos(TVec3f{0, 5, 0});
    interp.GetRootController()->Update(16);
    ExpectVec(hero.root->GetGlobal().mPos, Vec3{100, 0, 0});

    // Time 0 reaches the target at once; a far-hemisphere target is taken
    // the short way (the half step lands at 45 degrees, not 135).
    const TQuatf far = AboutZ(1.5707964f);
    interp.SetRot(TQuatf{-far.x, -far.y, -far.z, -far.w}, 0);
    interp.GetRootController()->Update(1);
    ExpectRot(hero.root->GetGlobalRot(), far);
    interp.SetRot(qor::gfx::kIdentityQuat, 100);
    interp.GetRootController()->Update(50);
    ExpectRot(hero.root->GetGlobalRot(), AboutZ(0.7853982f), 2e-2f);
    hero.obj->SetRootController(nullptr);
}

TEST_F(RootCtrl, LookAtAndItsDegenerateCases)
{
    CRootInterpolator interp;
    interp.SetToLookAt(TVec3f{0, 0, 10}, TVec3f{0, 0, 0}, TVec3f{0, 1, 0}, 30);
    ExpectVec(interp.GetPos(), Vec3{0, 0, 10});
    ExpectRot(interp.GetRot(), qor::gfx::kIdentityQuat);
    EXPECT_EQ(interp.GetPosTime(), 30);
    EXPECT_EQ(interp.GetRotTime(), 30);
    interp.SetToLookAt(TVec3f{10, 0, 0}, TVec3f{0, 0, 0}, TVec3f{0, 1, 0}, 0);
    const TQuatf side = interp.GetRot();
    ExpectRot(side, TQuatf{0.0f, std::sin(0.7853982f), 0.0f, std::cos(0.7853982f)});
    // No view direction, or up along it: the rotation target stays.
    struct {
        TVec3f eye, target, up;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}}, {{0, 5, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 0, 5}, {0, 0, 0}, {0, 0, 0}}};
    for (const auto& c : cases) {
        interp.SetToLookAt(c.eye, c.target, c.up, 10);
        const TQuatf q = interp.GetRot();
        EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.w));
        ExpectRot(q, side);
        ExpectVec(interp.GetPos(), Vec3{c.eye.x, c.eye.y, c.eye.z});
    }
}

TEST_F(RootCtrl, AnimableFollowsTheDisplacementAndAdoptsOutsideMoves)
{
    Hero hero;
    qor::dtl::CRefPtr<CMover> mover(qor::vyn::mem::New<CMover>());
    hero.obj->SetAnimController(mover.get());
    gfxRootAnimable animable(gfxRootAnimable::CreateRootController());
    hero.obj->SetRootController(animable.GetRootController());

    // Identity: the object stays.
    animable.GetRootController()->Update(16);
    ExpectVec(hero.root->GetGlobal().mPos, Vec3{0, 0, 0});
    // One unit along the local x per update, turning a quarter each time:
    // the path follows the object's turn.
    mover->mStep.mPos = TVec3f{1, 0, 0};
    mover->mStep.mRot = qor::gfx::QuatToMatrix(AboutZ(1.5707964f));
    animable.GetRootController()->Update(16);
    ExpectVec(hero.root->GetGlobal().mPos, Vec3{1, 0, 0});
    animable.GetRootController()->Update(16);
    ExpectVec(hero.root->GetGlobal().mPos, Vec3{1, 1, 0});

    // Moves at the threshold are the animable's own rounding; beyond it
    // they are kept instead of that update's displacement.
    struct {
        float dx;
        bool kept;
    } cases[] = {{0.0005f, false}, {0.5f, true}};
    mover->mStep = qor::gfx::IdentityAffine();
    mover->mStep.mPos = TVec3f{1, 0, 0};
    for (const auto& c : cases) {
        const TVec3f at = hero.root->GetGlobal().mPos;
        hero.root->SetGlobalPos(TVec3f{at.x + c.dx, at.y, at.z});
        animable.GetRootController()->Update(16);
        // Two quarter turns so far: the object's x points along -x.
        const float moved = hero.root->GetGlobal().mPos.x - at.x;
        EXPECT_NEAR(moved, c.kept ? c.dx : -1.0f, 1e-3f) << c.dx;
    }

    // Each handle takes only its own kind.
    EXPECT_FALSE(gutRootInterp(animable.GetRootController()).IsOk());
    gutRootInterp interp(gutRootInterp::CreateRootController());
    EXPECT_FALSE(gfxRootAnimable(interp.GetRootController()).IsOk());
    TVec3f p{7, 7, 7};
    TQuatf q = qor::gfx::kIdentityQuat;
    gutRootInterp().GetPosRot(p, q);
    ExpectVec(p, Vec3{7, 7, 7});
    gfxRootAnimable().GetPosRot(p, q);
    ExpectVec(p, Vec3{0, 0, 0});
    hero.obj->SetRootController(nullptr);
    hero.obj->SetAnimController(nullptr);
}

} // namespace
