// Cameras: projection and view matrices against closed forms, aiming and
// moving, projecting and unprojecting, and cameras built from group documents.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/math/matinverse.h"
#include "numeric/vecmath.h"
#include "sal/display/DisplayBase.h"
#include "NoticeRecorder.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/mem/memory.h"

namespace {
namespace camera_test {

using namespace qor;
using namespace qor::gfx;

constexpr float kPi = std::numbers::pi_v<float>;

// Compares each component with an absolute tolerance. The checks do not stop the test, so one call
// can report up to three wrong components.
void ExpectVec(const TVec3f& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Fixture with one world and the objects made in it. The world is created while the fixture is
// constructed, before SetUp runs. Tests work with raw pointers, and the reference pointers in
// mCams and mGroups keep the cameras and groups behind them alive.
struct CameraTest : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        mNotices = std::make_unique<qortest::CNoticeRecorder>();
    }
    // Order matters: cameras and groups are released first, so that the live frame count shows
    // whether anything else still holds a frame. The count is read through the raw mWorld, so it
    // has to come before mWorldHandle lets go of the world.
    void TearDown() override
    {
        mCams.clear();
        mGroups.clear();
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        mWorldHandle.Reset();
        mNotices.reset();
        qortest::CVynTest::TearDown();
    }
    // Turns text into a document and returns its root. The document stays in mDocs until the
    // fixture is destroyed, so it outlives the groups and cameras built from it. Holding it by
    // unique_ptr keeps its address fixed when the vector grows.
    res::CResLock Doc(const std::string& text)
    {
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(text));
        return mDocs.back()->Root();
    }
    // A camera made by name, held until the fixture ends.
    CScnCam* NamedCamera()
    {
        // An empty lock means there is no document to read, so the camera gets nothing but its
        // name.
        CScnCam* cam = mWorld->CreateCamera(THStr("cam"), res::CResLock(), nullptr, false);
        EXPECT_NE(cam, nullptr);
        mCams.emplace_back(cam);
        return cam;
    }

    std::unique_ptr<qortest::CNoticeRecorder> mNotices;
    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
    std::vector<dtl::CRefPtr<CScnCam>> mCams;
    std::vector<dtl::CRefPtr<CScnGrp>> mGroups;
};

TEST_F(CameraTest, NamedCameraStartsWithIdentityProjection)
{
    CScnCam* cam = NamedCamera();
    EXPECT_EQ(cam->GetType(), eFrameType_Camera);
    EXPECT_EQ(cam->GetFlags() & 0x100u, 0x100u);
    EXPECT_EQ(cam->GetFOV(false), 0.f);
    EXPECT_EQ(cam->GetAspect(), 0.f);
    EXPECT_EQ(cam->GetNear(), 0.f);
    EXPECT_EQ(cam->GetFar(), 0.f);
    EXPECT_TRUE(cam->IsVerticalFovAnimation());
    // With near and far both 0 the perspective formula would divide by f - n = 0; a camera that
    // has no projection yet holds the identity instead.
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(cam->GetProj()(r, c), r == c ? 1.f : 0.f);
}

TEST_F(CameraTest, ProjectionMatchesClosedForm)
{
    CScnCam* cam = NamedCamera();
    const float n = 0.5f, f = 100.f, aspect = 2.f, fov = 1.1f;
    // The cotangent of half the angle, about 1.631 for 1.1 radians. It scales the axis the angle
    // belongs to, and the aspect ratio gives the other: (0.816, 1.631) for a vertical angle,
    // (1.631, 3.262) for a horizontal one.
    const float h = 1.f / std::tan(fov / 2.f);
    struct Case {
        bool vertical;
        float sx, sy;
    };
    for (const Case c : {Case{true, h / aspect, h}, Case{false, h, aspect * h}}) {
        cam->SetProjectionFOV(fov, aspect, n, f, c.vertical);
        const GMat4x4<float>& p = cam->GetProj();
        // Row by row, for column vectors. The -1 in the last row puts -z, the distance ahead of
        // the camera, into w, which Project then divides by.
        const float expected[16] = {c.sx, 0, 0,  0, 0, c.sy, 0, 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n),
                                    0,    0, -1, 0};
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_NEAR(p.m[i], expected[i], 1e-5f) << "vertical " << c.vertical << " element " << i;
        // A point on the near plane maps to clip z = -1, on the far plane to +1.
        const TVec3f nearPt = cam->Project(TVec3f{0.f, 0.f, -n});
        const TVec3f farPt = cam->Project(TVec3f{0.f, 0.f, -f});
        EXPECT_NEAR(nearPt.z, -1.f, 1e-5f);
        EXPECT_NEAR(farPt.z, 1.f, 1e-4f);
    }
    // The single-value setters keep the others.
    cam->SetNear(1.f);
    EXPECT_EQ(cam->GetFar(), f);
    EXPECT_EQ(cam->GetAspect(), aspect);
    // The last case of the loop was horizontal, and SetNear must not change that.
    EXPECT_FALSE(cam->IsVertical());
}

TEST_F(CameraTest, FovConvertsBetweenAxes)
{
    CScnCam* cam = NamedCamera();
    cam->SetProjectionFOV(0.9f, 1.f, 1.f, 10.f, true);
    EXPECT_NEAR(cam->GetFOV(false), 0.9f, 1e-6f);
    // The conversion goes through tangents: tan(h/2) = aspect * tan(v/2). A vertical quarter turn
    // has tan(v/2) = 1, so at aspect 2 the horizontal angle is 2 atan(2), about 2.214 and not
    // twice the vertical one.
    cam->SetProjectionFOV(kPi / 2.f, 2.f, 1.f, 10.f, true);
    EXPECT_NEAR(cam->GetFOV(false), 2.f * std::atan(2.f), 1e-6f);
    EXPECT_NEAR(cam->GetFOV(true), kPi / 2.f, 1e-6f);
    cam->SetProjectionFOV(2.f * std::atan(2.f), 2.f, 1.f, 10.f, false);
    EXPECT_NEAR(cam->GetFOV(true), kPi / 2.f, 1e-6f);
}

TEST_F(CameraTest, FlipRightTurnsTheImageAndIsKept)
{
    CScnCam* cam = NamedCamera();
    cam->SetProjectionFOV(1.f, 1.5f, 1.f, 50.f, false);
    const GMat4x4<float> base = cam->GetProj();
    cam->FlipRight();
    // clip x' = y, y' = -x.
    EXPECT_NEAR(cam->GetProj()(0, 1), base(1, 1), 1e-6f);
    // The new first row is the old second row, and the new second row is the old first row
    // negated, so the scales move off the diagonal.
    EXPECT_NEAR(cam->GetProj()(1, 0), -base(0, 0), 1e-6f);
    cam->FlipRight();
    EXPECT_NEAR(cam->GetProj()(0, 0), -base(0, 0), 1e-6f);
    EXPECT_NEAR(cam->GetProj()(1, 1), -base(1, 1), 1e-6f);
    // Setting a projection rebuilds the matrix, yet the two quarter turns made so far are applied
    // again. Two more complete the circle and give back the unturned matrix.
    cam->SetProjectionFOV(1.f, 1.5f, 1.f, 50.f, false); // the turn survives
    EXPECT_NEAR(cam->GetProj()(0, 0), -base(0, 0), 1e-6f);
    cam->FlipRight();
    cam->FlipRight();
    for (unsigned i = 0; i < 16; ++i) EXPECT_NEAR(cam->GetProj().m[i], base.m[i], 1e-6f) << i;
}

TEST_F(CameraTest, AimingAndMoving)
{
    CScnCam* cam = NamedCamera();
    TVec3f v{};
    cam->SetView({0.f, 0.f, 0.f}, {0.f, 0.f, -5.f}, {0.f, 1.f, 0.f});
    // SetView takes a point to look at, but GetLookAt returns a unit direction: the target (0, 0,
    // -5) comes back as (0, 0, -1).
    cam->GetLookAt(v);
    ExpectVec(v, 0, 0, -1);
    cam->GetUp(v);
    ExpectVec(v, 0, 1, 0);
    cam->GetRight(v);
    // This is up cross look: (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    ExpectVec(v, -1, 0, 0);
    cam->GetEye(v);
    ExpectVec(v, 0, 0, 0);

    cam->Strafe({0.f, 0.f, 1.f}); // backwards, against the viewing direction
    cam->GetEye(v);
    ExpectVec(v, 0, 0, 1);
    // Moves add up, (0, 0, 1) + (2, 3, 0). The camera's axes still line up with the world's here,
    // so the offset reads the same in both.
    cam->Strafe({2.f, 3.f, 0.f});
    cam->GetEye(v);
    ExpectVec(v, 2, 3, 1);

    cam->Rotate(0.f, kPi / 2.f, 0.f); // turns left: now looks along -X
    cam->GetLookAt(v);
    ExpectVec(v, -1, 0, 0);
    // The turn is about the camera's own position, so the eye stays where it was.
    cam->GetEye(v);
    ExpectVec(v, 2, 3, 1);

    // Moving the eye keeps the viewing direction; the camera does not go on facing its earlier
    // target.
    cam->SetEye({5.f, 0.f, 0.f});
    cam->GetLookAt(v);
    ExpectVec(v, -1, 0, 0);
    // Again a point goes in and a direction comes out: from the eye at (5, 0, 0) to (5, 0, 10) is
    // +Z.
    cam->SetLookAt({5.f, 0.f, 10.f});
    cam->GetLookAt(v);
    ExpectVec(v, 0, 0, 1);
    cam->GetUp(v);
    ExpectVec(v, 0, 1, 0);
    cam->SetUp({1.f, 1.f, 0.f}); // rolls about the viewing axis
    cam->GetLookAt(v);
    ExpectVec(v, 0, 0, 1);
    cam->GetUp(v);
    // The given up vector is already at right angles to the viewing axis, so it is just scaled to
    // unit length.
    ExpectVec(v, std::sqrt(0.5f), std::sqrt(0.5f), 0);
}

TEST_F(CameraTest, ViewAndWorldToViewMatrices)
{
    CScnCam* cam = NamedCamera();
    cam->SetProjectionFOV(1.2f, 1.5f, 0.1f, 100.f, false);
    const TVec3f eye{1.f, 2.f, 3.f};
    cam->SetView(eye, {4.f, -1.f, -2.f}, {0.f, 1.f, 0.f});
    GMat4x4<float> view{};
    cam->GetView(view);
    GMat3x4<float> w2c{};
    cam->GetWorld2Cam(w2c);
    // The 3x4 form is the view matrix without its last row, compared exactly because both must
    // hold the same numbers.
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(w2c.m[i], view.m[i]);
    EXPECT_EQ(view(3, 3), 1.f);
    // The eye goes to the origin; the looked-at point onto -Z.
    const GVec4<float> e = gla::MulVec4(view, {eye.x, eye.y, eye.z, 1.f});
    ExpectVec({e.x, e.y, e.z}, 0, 0, 0);
    const GVec4<float> t = gla::MulVec4(view, {4.f, -1.f, -2.f, 1.f});
    EXPECT_NEAR(t.x, 0.f, 1e-5f);
    EXPECT_NEAR(t.y, 0.f, 1e-5f);
    // Points in front of the camera have negative z in view space; this one lies about 6.56 units
    // away.
    EXPECT_LT(t.z, 0.f);
    GMat4x4<float> wv{};
    cam->GetWorld2View(wv);
    // GetWorld2View includes the projection. The view stands on the right because it is applied to
    // the point first.
    const GMat4x4<float> expected = Multiply(cam->GetProj(), view);
    for (unsigned i = 0; i < 16; ++i) EXPECT_NEAR(wv.m[i], expected.m[i], 1e-6f);
}

TEST_F(CameraTest, ProjectUnprojectRoundTripsAndRays)
{
    CScnCam* cam = NamedCamera();
    cam->SetProjectionFOV(1.2f, 1.5f, 0.5f, 200.f, false);
    cam->SetView({3.f, 1.f, 8.f}, {0.f, 0.f, 0.f}, {0.f, 1.f, 0.f});
    for (const TVec3f p : {TVec3f{0.f, 0.f, 0.f}, TVec3f{1.f, -2.f, 0.5f}, TVec3f{-4.f, 3.f, -10.f}}) {
        const TVec3f ndc = cam->Project(p);
        const TVec3f back = cam->UnProject(ndc);
        // The tolerance is wider than elsewhere, since undoing the projection magnifies rounding
        // errors in the depth.
        ExpectVec(back, p.x, p.y, p.z, 1e-3f);
        const GVec4<float> clip = cam->Project(GVec4<float>{p.x, p.y, p.z, 1.f});
        // The four-component form stops before the perspective divide, so dividing by w here must
        // give the same x as the three-component form.
        EXPECT_NEAR(clip.x / clip.w, ndc.x, 1e-6f);
    }
    TVec3f origin{}, dir{}, look{}, eye{};
    cam->CreateRayParams(GVec2<float>{0.f, 0.f}, origin, dir);
    cam->GetLookAt(look);
    cam->GetEye(eye);
    // The ray starts at the eye itself, not on the near plane.
    ExpectVec(origin, eye.x, eye.y, eye.z);
    ExpectVec(dir, look.x, look.y, look.z, 1e-4f);
    // A ray through a projected point passes through it.
    const TVec3f p{1.f, -2.f, 0.5f};
    const TVec3f ndc = cam->Project(p);
    cam->CreateRayParams(GVec2<float>{ndc.x, ndc.y}, origin, dir);
    const TVec3f to = numeric::Normalize(numeric::Sub(p, origin));
    ExpectVec(dir, to.x, to.y, to.z, 1e-4f);
}

TEST_F(CameraTest, ScreenFormsNeedADisplay)
{
    CScnCam* cam = NamedCamera();
    cam->SetProjectionFOV(1.2f, 1.5f, 0.5f, 200.f, false);
    const auto notices = qortest::CNoticeRecorder::sCount;
    // The fixture's world has no display, so a pixel cannot be turned into a view position and the
    // result is the zero vector.
    ExpectVec(cam->UnProjectFromScreen(GVec2<unsigned>{240u, 160u}), 0, 0, 0);
    // The sevens are markers: they show that a failed call leaves its output arguments as they
    // were.
    TVec3f origin{7.f, 7.f, 7.f}, dir{7.f, 7.f, 7.f};
    cam->CreateRayParams(GVec2<unsigned>{240u, 160u}, origin, dir);
    ExpectVec(origin, 7, 7, 7);
    ExpectVec(dir, 7, 7, 7);
    EXPECT_GT(qortest::CNoticeRecorder::sCount, notices);
    EXPECT_EQ(GetDisplayAspectRatio(nullptr), 1.5f);
}

TEST_F(CameraTest, DocumentCamerasReadTheirProjection)
{
    // Without a display the aspect ratio is 1.5, as on a 480 x 320 screen.
    CScnGrp* g = mWorld->CreateGroup(THStr("level"), Doc(R"({ .Scene { .Childs {
        .authored { .Type 'Camera' .Properties { .fov 1.2 .NEAR 0.5 .far 300 .aspectratio 1.5
                                                 .Position [ 0 0 10 ] } }
        .plain { .Type 'Camera' .Properties { .Fov 1.2 .near 1 .far 50 } }
        .ints { .Type 'Camera' .Properties { .fov 1 .near 1 .far 50 } } } } })"),
                                     nullptr, false);
    ASSERT_NE(g, nullptr);
    mGroups.emplace_back(g);
    auto cam = [&](const char* name) {
        CScnFrame* f = g->FindChild(THStr(name), true);
        EXPECT_NE(f, nullptr) << name;
        // A missing child is replaced by the plain frame type, so this check fails with the name
        // printed instead of reading through a null pointer.
        EXPECT_EQ(f ? f->GetType() : eFrameType_Frame, eFrameType_Camera) << name;
        return static_cast<CScnCam*>(f);
    };
    CScnCam* authored = cam("authored");
    EXPECT_TRUE(authored->IsVertical());
    // An aspect ratio in the document makes the angle vertical, and the angle itself is divided,
    // without tangents: 1.2 / 1.5 = 0.8. The .plain camera below names no ratio and keeps its 1.2
    // as a horizontal angle.
    EXPECT_NEAR(authored->GetFOV(true), 0.8f, 1e-6f);
    EXPECT_EQ(authored->GetAspect(), 1.5f);
    EXPECT_EQ(authored->GetNear(), 0.5f);
    // The document spells one key .NEAR and the .plain camera has .Fov, so property names match
    // whatever their case.
    EXPECT_EQ(authored->GetFar(), 300.f);
    TVec3f eye{};
    authored->GetEye(eye);
    ExpectVec(eye, 0, 0, 10);
    CScnCam* plain = cam("plain");
    EXPECT_FALSE(plain->IsVertical());
    EXPECT_NEAR(plain->GetFOV(false), 1.2f, 1e-6f);
    // A whole number in the document is accepted where a float is expected.
    EXPECT_EQ(cam("ints")->GetFOV(false), 1.f);
    // Cameras join their group's update list once the group is in a scene;
    // here they hang below the group's root.
    EXPECT_EQ(authored->GetParent(), g);
}

TEST_F(CameraTest, BadDocumentCamerasAreRefusedAndLeaveNothing)
{
    // In turn: no properties, no far distance, a string as angle, an array as near distance, and a
    // string as aspect ratio.
    const char* const bad[] = {
        "{ .Type 'Camera' }",
        "{ .Type 'Camera' .Properties { .fov 1 .near 1 } }",
        "{ .Type 'Camera' .Properties { .fov 'wide' .near 1 .far 2 } }",
        "{ .Type 'Camera' .Properties { .fov 1 .near [ 1 2 ] .far 2 } }",
        "{ .Type 'Camera' .Properties { .fov 1 .near 1 .far 2 .aspectratio \"4:3\" } }",
    };
    for (const char* text : bad) {
        const auto notices = qortest::CNoticeRecorder::sCount;
        // Reset for each document, so that a flag left from the previous one cannot satisfy the
        // check below.
        bool refused = false;
        EXPECT_EQ(mWorld->CreateEntity(THStr("c"), Doc(text), nullptr, false, &refused), nullptr) << text;
        EXPECT_TRUE(refused) << text;
        EXPECT_GT(qortest::CNoticeRecorder::sCount, notices) << text;
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u) << text;
    }
    // Inside a group the whole document goes.
    EXPECT_EQ(mWorld->CreateGroup(THStr("g"), Doc(R"({ .Scene { .Childs {
        .ok { .Type 'Camera' .Properties { .fov 1 .near 1 .far 2 } }
        .bad { .Type 'Camera' .Properties { .fov 1 } } } } })"),
                                  nullptr, false),
              nullptr);
    // The valid camera .ok must be gone too, along with the group that was being built.
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
}

TEST_F(CameraTest, InverseHelpers)
{
    // The upper 3x3 part scales and shears (its determinant is 5), so transposing it would not
    // invert it; this takes the full inverse.
    const GMat4x4<float> m{{2, 0, 1, 3, 0, 1, 0, -2, 1, 0, 3, 1, 0, 0, 0, 1}};
    GMat4x4<float> inv{};
    gla::FullInverse_Mat4x4(inv, m);
    const GMat4x4<float> id = Multiply(m, inv);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.f : 0.f, 1e-5f);
    // A rigid transform: a quarter turn about Z and a move.
    const GMat4x4<float> rigid{{0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}};
    GMat4x4<float> rinv = rigid;
    // Source and destination are the same matrix, so the function must not read elements it has
    // already overwritten. The inverse moves by (-2, 1, -3), the turned-back and negated (1, 2,
    // 3).
    gla::Inverse_Mat4x4(rinv, rinv); // in place
    const GMat4x4<float> rid = Multiply(rigid, rinv);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(rid(r, c), r == c ? 1.f : 0.f, 1e-6f);
}

} // namespace camera_test
} // namespace

namespace {
namespace camera_test {

TEST_F(CameraTest, Handle)
{
    // A handle without a camera answers with fixed defaults, ignores setters and leaves output
    // arguments alone. Its projected point has w = 1, so a caller can still divide by w.
    gfxScnCam empty;
    EXPECT_TRUE(empty.IsVerticalFovAnimation());
    const GVec4<float> p = empty.Project(GVec4<float>{1.f, 2.f, 3.f, 1.f});
    EXPECT_EQ(p, (GVec4<float>{0.f, 0.f, 0.f, 1.f}));
    EXPECT_EQ(empty.GetFOV(true), 0.f);
    empty.SetFOV(1.f, true); // nothing
    GMat4x4<float> untouched{};
    untouched.m[5] = 7.f;
    empty.GetView(untouched);
    EXPECT_EQ(untouched.m[5], 7.f);

    gfxScnCam cam = mWorldHandle.CreateCamera(THStr("main"));
    ASSERT_TRUE(cam.IsOk());
    EXPECT_EQ(cam.GetName(), THStr("main"));
    EXPECT_EQ(cam.GetFrame().GetType(), eFrameType_Camera);
    EXPECT_FALSE(cam.GetParentGroup().IsOk());
    cam.SetProjectionFOV(1.f, 1.5f, 1.f, 10.f, false);
    cam.SetFar(20.f);
    EXPECT_EQ(cam.GetFar(), 20.f);
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 1u);
    cam.Reset(); // the last reference hands the camera back to its pool
    EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
}

} // namespace camera_test
} // namespace

namespace {
namespace camera_test {

TEST_F(CameraTest, AnimationsAreMadeOnceAndMoveBetweenCameras)
{
    CScnCam* a = NamedCamera();
    CScnCam* b = NamedCamera();
    CScnAnim* hier = a->CreateHierarchyAnim();
    ASSERT_NE(hier, nullptr);
    // A second request returns the existing animation, so callers need not check the slot first.
    EXPECT_EQ(a->CreateHierarchyAnim(), hier);
    EXPECT_EQ(hier->GetRoot(), static_cast<CHierarchyRoot*>(a->GetNode()));
    CScnAnim* prop = a->CreatePropAnim();
    ASSERT_NE(prop, nullptr);
    EXPECT_NE(prop, hier);

    b->SetHierarchyAnim(hier); // moves, rebinding to b's root
    EXPECT_EQ(a->GetHierarchyAnimPtr(), nullptr);
    EXPECT_EQ(b->GetHierarchyAnimPtr(), hier);
    EXPECT_EQ(hier->GetRoot(), static_cast<CHierarchyRoot*>(b->GetNode()));
    b->SetPropAnim(hier); // held by b in the other slot: refused, slot stays empty
    EXPECT_EQ(b->GetPropAnimPtr(), nullptr);
    // The refused call on b must not disturb the animation that a holds in its own slot.
    EXPECT_EQ(a->GetPropAnimPtr(), prop);

    b->Update(16, 99);            // bound animations advance; nothing else moves
    b->SetHierarchyAnim(nullptr); // ends and releases it
    // From here on hier may point to a freed object, as the test holds no reference to it, so the
    // slot is checked and not the animation.
    EXPECT_EQ(b->GetHierarchyAnimPtr(), nullptr);
}

} // namespace camera_test
} // namespace

namespace {
namespace camera_test {

// A drawing frame of a fixed size, 480 x 320 unless told.
class CFakeDisplay : public sal::CDisplayBase {
public:
    CFakeDisplay() = default;
    CFakeDisplay(int width, int height) : mW(width), mH(height) {}
    int GetWidth() const override { return mW; }
    int GetHeight() const override { return mH; }
    // The oriented sizes repeat the plain ones, so this display behaves as if it were never
    // turned.
    int GetOrientedWidth() const override { return mW; }
    int GetOrientedHeight() const override { return mH; }

protected:
    bool _SetVideoMode(int) override { return true; }

private:
    int mW = 480;
    int mH = 320;
};

TEST_F(CameraTest, ScreenPixelsGoThroughTheWorldsDisplay)
{
    CFakeDisplay display;
    EXPECT_EQ(GetDisplayAspectRatio(&display), 1.5f);
    mWorld->SetDisplay(&display);
    CScnCam* cam = NamedCamera();
    cam->SetProjectionFOV(1.2f, 1.5f, 0.5f, 200.f, false);
    cam->SetView({3.f, 1.f, 8.f}, {0.f, 0.f, 0.f}, {0.f, 1.f, 0.f});
    TVec3f eye{}, look{};
    cam->GetEye(eye);
    cam->GetLookAt(look);
    // The centre pixel lies on the viewing axis at ndc depth 0, which is
    // 2fn / (f + n) in front of the eye.
    const TVec3f centre = cam->UnProjectFromScreen(GVec2<unsigned>{240u, 160u});
    // Depth 0 is where (f + n) * d = 2fn, here d = 200 / 200.5, about 0.998, just beyond the near
    // plane at 0.5.
    const TVec3f onAxis = numeric::Add(eye, numeric::Scale(look, 2.f * 200.f * 0.5f / 200.5f));
    ExpectVec(centre, onAxis.x, onAxis.y, onAxis.z, 1e-3f);
    // The top left pixel is ndc (-1, 1); the pixel and float ray forms agree.
    TVec3f o1{}, d1{}, o2{}, d2{};
    cam->CreateRayParams(GVec2<unsigned>{0u, 0u}, o1, d1);
    cam->CreateRayParams(GVec2<float>{-1.f, 1.f}, o2, d2);
    ExpectVec(d1, d2.x, d2.y, d2.z);
    // A point 10 units along the corner ray has to project back onto that corner. Pixel rows count
    // downwards while ndc y points up, hence y = +1 for row 0.
    const TVec3f corner = cam->Project(numeric::Add(o1, numeric::Scale(d1, 10.f)));
    EXPECT_NEAR(corner.x, -1.f, 1e-4f);
    EXPECT_NEAR(corner.y, 1.f, 1e-4f);
    // The display is a local object and the world lives on until TearDown, so it is taken out
    // before it goes out of scope.
    mWorld->SetDisplay(nullptr);
}

TEST_F(CameraTest, DocumentCamerasTakeTheAspectOfTheWorldsDisplay)
{
    // Two displays exist; the world's, not the first one made, decides.
    CFakeDisplay first;
    CFakeDisplay wide(640, 320);
    mWorld->SetDisplay(&wide);
    CScnGrp* g = mWorld->CreateGroup(THStr("level"), Doc(R"({ .Scene { .Childs {
        .plain { .Type 'Camera' .Properties { .fov 1.2 .near 1 .far 50 } } } } })"),
                                     nullptr, false);
    ASSERT_NE(g, nullptr);
    mGroups.emplace_back(g);
    CScnFrame* plain = g->FindChild(THStr("plain"), true);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->GetType(), eFrameType_Camera);
    // 640 / 320 = 2; the display named first would have given 1.5.
    EXPECT_EQ(static_cast<CScnCam*>(plain)->GetAspect(), 2.f);
    // The pixel forms measure the same frame: its centre is (320, 160).
    const auto notices = qortest::CNoticeRecorder::sCount;
    CScnCam* cam = static_cast<CScnCam*>(plain);
    TVec3f o1{}, d1{}, o2{}, d2{};
    // On a width of 480, pixel 320 would lie at ndc x = 1/3, so measuring the wrong display would
    // tilt this ray away from the axis.
    cam->CreateRayParams(GVec2<unsigned>{320u, 160u}, o1, d1);
    cam->CreateRayParams(GVec2<float>{0.f, 0.f}, o2, d2);
    ExpectVec(d1, d2.x, d2.y, d2.z);
    EXPECT_EQ(qortest::CNoticeRecorder::sCount, notices);
    // The group goes first, then the display is taken out of the world while it still exists.
    mGroups.clear();
    mWorld->SetDisplay(nullptr);
}

} // namespace camera_test
} // namespace
