// The game cameras on their hot paths, each against a peer on the same input:
// the camera manager's frame (group update, the current camera's motion, the
// blend into the view) over all 23 camera types against a plain loop doing
// the same per-frame work for a following camera (follow, hand-over timer,
// shake, field of view, blend, the same calls to the view), its settings and
// player read from memory each frame as the manager's are, and the camera's
// quaternion and matrix rotations against glm. The manager's frame is also timed over a group of
// one camera of each type, to show which types the mix's time goes to.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/BrevinarCameraManager.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraView.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "game/entities/Rotation.h"
#include "res/CRes.h"
#include "res/parser.h"
#include "sal/libc/Random.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

bool Started()
{
    static const bool sReady = vyn::Init(nullptr);
    return sReady;
}

class CDoc : public res::CBinRes {
public:
    ~CDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// The player's heading in a frame of both loops: a slow turn about z.
TQuatF Turned(unsigned int frame)
{
    const float a = 0.01f * static_cast<float>(frame % 64);
    return TQuatF(0.0f, 0.0f, std::sin(a), std::cos(a));
}

// Where both loops hand their view: the engine camera's interface, doing
// nothing.
class CNullView : public ICameraView {
public:
    void MakeCurrent() override {}
    void SetFOV(float fov, bool) override { benchmark::DoNotOptimize(fov); }
    void SetToLookAt(const GVec3<float>& e, const GVec3<float>&, const GVec3<float>&, int) override
    {
        benchmark::DoNotOptimize(e);
    }
};

class CBenchEntity : public IEntity, public ICameraPlayerInfo {
public:
    // The type is interned once, as the game's entities answer with their ids.
    CBenchEntity(const char* type, GVec3<float> pos) : mType(type) { mPos = pos; }
    void Update(const TStepRecord&) override {}
    HStrNS GetType() const override { return mType; }
    int GetCameraState() const override { return 2; }
    TQuatF GetHeadingRot() const override { return mRot; }
    float GetSteering() const override { return 0.3f; }
    // As the game's player answers: from its fields, in one call.
    TCameraPlayerReading GetCameraReading() const override { return {2, mRot}; }
    HStrNS mType;
};

// One camera of every type, all in one group that hands over in turn every
// second (21 frames).
std::string Config(int only = -1)
{
    static const char* const types[23][2] = {
        {"Target", ""},
        {"TargetGoalKeeper", ""},
        {"Fixed", ""},
        {"TargetWithMaxDistanceX", ".MaxDistanceToFollow 8.0"},
        {"TopView", ".FollowPlayer 1"},
        {"TargetPuck", ""},
        {"RotateTarget", ".XRotation 10.0 .InitialRotation 0.0 .FinalRotation 300.0 .GradesPerFrame 2.0"},
        {"TargetPuckRotating", ".XRotation 10.0"},
        {"Intro", ".GradesPerFrame 1.0 .TimeMultiplier 1.0 .Points [ [ 22.0 4.0 12.0 -30.0 ] [ 36.0 40.0 8.0 -20.0 ] [ "
                  "30.0 80.0 5.0 -10.0 ] ]"},
        {"NearWalls", ".GradesPerFrame 1.0 .GradesToRotate 40.0"},
        {"TargetPointRotating",
         ".XRotation 10.0 .InitialRotation 150.0 .FinalRotation 210.0 .GradesPerFrame 1.0 .SmoothSteps 5"},
        {"TargetDefender", ""},
        {"GoalKeeperToPlayer", ""},
        {"PlayerToGoalKeeper", ""},
        {"Travelling", ".ZoomDistance 10.0 .Side Select"},
        {"Centered", ".Side Left"},
        {"KeepDistance", ""},
        {"ShootingCamera", ".FinalRotation 140.0 .GradesPerFrame 2.0 .FinalElevation 2.5 .IncElevationPerFrame 0.1 "
                           ".MaxDistance 7.0 .IncDistancePerFrame 0.2"},
        {"TravellingPuck", ".ZoomDistance 10.0"},
        {"GamePlay", ".InclineUp 1 .Displacement 1"},
        {"IntroRink", ".Points [ [ [ 40.0 20.0 6.0 ] [ 22.0 40.0 1.0 ] [ 30.0 ] [ 50.0 ] ] [ [ 40.0 60.0 5.0 ] [ 22.0 "
                      "70.0 1.0 ] [ 30.0 ] [ 45.0 ] ] ]"},
        {"ExternalCamera", ".Time 2.0"},
        {"TwoSprings", ".DistanceTimeForceSmoothIncrement [ [ 3.0 0.0 1.0 1.0 ] [ 2.0 1.0 1.0 0.0 ] ]"},
    };
    std::string text = "{ .cameras [ ";
    std::string group = "{ .Name All .Start C0 .cameras [ ";
    for (int i = 0; i < 23; ++i) {
        if (only >= 0 && i != only) continue;
        const std::string name = "C" + std::to_string(i);
        const std::string next = "C" + std::to_string(only >= 0 ? i : (i + 1) % 23);
        text += "{ .Name " + name + " .Type " + types[i][0] + " .SmoothOnStart 1 " + types[i][1] + " } ";
        group += "{ .Name " + name + " .Time 1.0 .NextCamera " + next + " .ActiveCondition None } ";
    }
    const std::string first = "C" + std::to_string(only >= 0 ? only : 0);
    if (only >= 0) group.replace(group.find("C0"), 2, first);
    return text + "] .groups [ " + group + "] } ] .defaults { .camera " + first + " } }";
}

struct TFixture {
    explicit TFixture(int only = -1)
    {
        const std::string text = Config(only);
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        ok = res::CTextParser::Load(&in, doc);
        player.mPlayfield = keeper.mPlayfield = &rink;
        player.mRot = TQuatF(0.0f, 0.0f, 1.0f, 0.0f);
    }
    CDoc doc;
    bool ok = false;
    CPlayfield rink{TPlayfieldConfig{44.0f, 114.46f, 100.0f, {22.0f, 111.14f, 0.0f}}, nullptr};
    CBenchEntity player{"CPlayer", {20.0f, 30.0f, 0.0f}};
    CBenchEntity keeper{"CGoalKeeper", {22.0f, 108.0f, 0.0f}};
};

void ManagerFrames(benchmark::State& state, int only)
{
    if (!Started()) {
        state.SkipWithError("no runtime");
        return;
    }
    TFixture f(only);
    CNullView view;
    CBrevinarCameraManager manager(&view);
    if (!f.ok || !manager.LoadDocument(res::CResLock(&f.doc)) ||
        !manager.SetCurrentGroup(HStrNS("All"), &f.player, &f.keeper)) {
        state.SkipWithError("no cameras");
        return;
    }
    for (const auto& entry : manager.mCameras) entry.second->ChangeTarget(GVec3<float>(18.0f, 25.0f, 2.0f), &f.player);
    unsigned int frame = 0;
    for (auto _ : state) {
        // The scripted player skates and turns as the plain loop's does.
        f.player.mPos.y = 20.0f + static_cast<float>(frame++ % 64);
        f.player.mRot = Turned(frame);
        benchmark::DoNotOptimize(manager.Update(50, CBrevinarCameraGroup::None));
    }
}
void BM_CameraManagerFrame_AllTypes(benchmark::State& state) { ManagerFrames(state, -1); }
BENCHMARK(BM_CameraManagerFrame_AllTypes);

// A group of one camera, of the type given: where the mix's time goes.
void BM_CameraManagerFrame_OneType(benchmark::State& state) { ManagerFrames(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_CameraManagerFrame_OneType)->DenseRange(0, 22);

// The same frame written out: a following view through the quaternion's
// matrix kept inside the boards, the player's deke and spin check that holds
// the view, the hand-over timer in milliseconds, the shake countdown added to
// the eye, the cut flags, the field of view's counter and target, the
// nine-component blend and the field-of-view blend, handed to the same view
// as the manager hands its own (made current, field of view, look-at).
struct TPlainPlayer {
    GVec3<float> pos{20.0f, 20.0f, 0.0f};
    TQuatF heading{0.0f, 0.0f, 0.0f, 1.0f};
    int state = 2;
};

// What the manager's cameras read every frame from their settings, their
// own counters and the rink: the offsets, the height limit, the rink's
// size, the field-of-view request and the cut flags. The plain loop reads
// them from here each frame too, as the manager must, rather than having
// them folded into its code as constants.
struct TPlainSettings {
    GVec3<float> eyeOffset{0.0f, 7.0f, 2.6f};
    GVec3<float> lookOffset{0.0f, -6.0f, 0.8f};
    float maxY = -1.0f;
    float width = 44.0f;
    float length = 114.46f;
    bool changeFov = false;
    bool restart = false;
    bool changed = false;
};

void BM_CameraPlainFrame(benchmark::State& state)
{
    CNullView sink;
    ICameraView* view = &sink;
    benchmark::DoNotOptimize(view);
    // The player and the settings behind pointers the compiler cannot see
    // through: written and read in memory each frame, as the manager's
    // entity and camera settings are.
    TPlainPlayer playerData;
    TPlainSettings settingsData;
    TPlainPlayer* playerRef = &playerData;
    const TPlainSettings* settingsRef = &settingsData;
    benchmark::DoNotOptimize(playerRef);
    benchmark::DoNotOptimize(settingsRef);
    TPlainPlayer& player = *playerRef;
    const TPlainSettings& settings = *settingsRef;
    GVec3<float> eye{6.5f, 58.0f, 2.0f}, look{0.5f, 58.3f, 1.3f}, up{0.0f, 0.0f, 1.0f};
    GVec3<float> wantEye = eye, wantLook = look;
    float weight = 0.0f, fov = 0.6f;
    unsigned int fovCounter = 0, elapsed = 0;
    int shakeLeft = 0;
    bool lastRestart = false, lastChanged = false;
    unsigned int frame = 0;
    for (auto _ : state) {
        player.pos.y = 20.0f + static_cast<float>(frame++ % 64);
        player.heading = Turned(frame);
        const GVec3<float> eyeOffset = settings.eyeOffset, lookOffset = settings.lookOffset;
        const float maxY = settings.maxY, width = settings.width, length = settings.length;
        const bool changeFov = settings.changeFov, restart = settings.restart, changed = settings.changed;
        // The hand-over every second cuts the blend.
        if (static_cast<float>(elapsed) > 1000.0f) {
            elapsed = 0;
            weight = 0.0f;
        } else {
            elapsed += 50;
        }
        // A deke or a spin holds the view where it is.
        if (!(player.state >= 3 && player.state <= 6)) {
            const TQuatF& h = player.heading;
            const float q[4] = {h.x, h.y, h.z, h.w};
            const float m[9] = {1.0f - 2.0f * (q[1] * q[1] + q[2] * q[2]), 2.0f * (q[0] * q[1] - q[3] * q[2]),
                                2.0f * (q[0] * q[2] + q[3] * q[1]),        2.0f * (q[0] * q[1] + q[3] * q[2]),
                                1.0f - 2.0f * (q[0] * q[0] + q[2] * q[2]), 2.0f * (q[1] * q[2] - q[3] * q[0]),
                                2.0f * (q[0] * q[2] - q[3] * q[1]),        2.0f * (q[1] * q[2] + q[3] * q[0]),
                                1.0f - 2.0f * (q[0] * q[0] + q[1] * q[1])};
            const GVec3<float>& p = player.pos;
            const GVec3<float> te{p.x + m[0] * eyeOffset.x + m[1] * eyeOffset.y + m[2] * eyeOffset.z,
                                  p.y + m[3] * eyeOffset.x + m[4] * eyeOffset.y + m[5] * eyeOffset.z,
                                  p.z + m[6] * eyeOffset.x + m[7] * eyeOffset.y + m[8] * eyeOffset.z};
            const GVec3<float> tl{p.x + m[0] * lookOffset.x + m[1] * lookOffset.y + m[2] * lookOffset.z,
                                  p.y + m[3] * lookOffset.x + m[4] * lookOffset.y + m[5] * lookOffset.z,
                                  p.z + m[6] * lookOffset.x + m[7] * lookOffset.y + m[8] * lookOffset.z};
            // The eye kept inside the boards by 1 (the look-at shifted
            // alike), then under the height limit and by 0.5, as a following
            // camera does.
            GVec3<float> ce = te, cl = tl;
            for (const float margin : {1.0f, 0.5f}) {
                if (margin == 0.5f && maxY != -1.0f && ce.y > maxY) ce.y = maxY;
                const float x = std::min(std::max(ce.x, margin), width - margin);
                const float y = std::min(std::max(ce.y, margin), length - margin);
                if (margin == 1.0f) {
                    cl.x += x - ce.x;
                    cl.y += y - ce.y;
                }
                ce.x = x;
                ce.y = y;
            }
            wantEye = ce;
            wantLook = cl;
        }
        // The shake: nothing unless it was started.
        GVec3<float> shake{0.0f, 0.0f, 0.0f};
        if (shakeLeft > 0) {
            shake = {0.1f, 0.2f, 0.1f};
            shakeLeft -= 50;
        }
        if (changed != lastChanged) {
            weight = 0.0f;
            lastChanged = changed;
        }
        if (changeFov) {
            if (fovCounter < 20) ++fovCounter;
        } else if (fovCounter > 0) {
            --fovCounter;
        }
        if (restart != lastRestart) {
            weight = 0.0f;
            lastRestart = restart;
        }
        if (weight < 0.95f) weight += 50.0f * 0.02f * 0.01f;
        eye = {(1 - weight) * eye.x + weight * wantEye.x, (1 - weight) * eye.y + weight * wantEye.y,
               (1 - weight) * eye.z + weight * wantEye.z};
        look = {(1 - weight) * look.x + weight * wantLook.x, (1 - weight) * look.y + weight * wantLook.y,
                (1 - weight) * look.z + weight * wantLook.z};
        up = {(1 - weight) * up.x + weight * 0.0f, (1 - weight) * up.y, (1 - weight) * up.z + weight};
        fov = (1 - weight) * fov + weight * (0.6f - 0.005f * static_cast<float>(fovCounter));
        view->MakeCurrent();
        view->SetFOV(fov, true);
        view->SetToLookAt({eye.x + shake.x, eye.y + shake.y, eye.z + shake.z}, look, up, 50);
    }
}
BENCHMARK(BM_CameraPlainFrame);

constexpr int kRotations = 1024;

struct TRotationInput {
    TRotationInput()
    {
        sal::CRandom r(5u);
        for (int i = 0; i < kRotations; ++i) {
            const float a = static_cast<float>(r.Next() % 6283) * 0.001f;
            const float b = static_cast<float>(r.Next() % 6283) * 0.001f;
            q[i] = TQuatF(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f));
            p[i] = TQuatF(std::sin(b * 0.5f), 0.0f, 0.0f, std::cos(b * 0.5f));
            v[i] = GVec3<float>(static_cast<float>(i % 7), 1.0f + static_cast<float>(i % 5), 0.5f);
            angle[i] = a * 57.29578f;
        }
    }
    TQuatF q[kRotations], p[kRotations];
    GVec3<float> v[kRotations];
    float angle[kRotations];
};

// Per input: a quaternion product, a vector turned through the product's
// matrix, and the orbit rotation Rz·Rx applied to the up vector.
void BM_CameraRotations_Camera(benchmark::State& state)
{
    static const TRotationInput in;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kRotations; ++i) {
            const TQuatF r = QuatMul(in.q[i], in.p[i]);
            const GVec3<float> w = QuatRotate(r, in.v[i]);
            const GMat3x3<float> orbit = MulMat3(RotZ(in.angle[i] * lPiMultl180Inv), RotX(0.3f));
            const GVec3<float> up = MulMat3(orbit, GVec3<float>(0.0f, 0.0f, 1.0f));
            sum += w.x + w.y + w.z + up.x + up.y + up.z;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CameraRotations_Camera);

void BM_CameraRotations_Glm(benchmark::State& state)
{
    static const TRotationInput in;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kRotations; ++i) {
            const glm::quat a(in.q[i].w, in.q[i].x, in.q[i].y, in.q[i].z);
            const glm::quat b(in.p[i].w, in.p[i].x, in.p[i].y, in.p[i].z);
            const glm::vec3 w = glm::mat3_cast(a * b) * glm::vec3(in.v[i].x, in.v[i].y, in.v[i].z);
            const float z = in.angle[i] * lPiMultl180Inv, x = 0.3f;
            const glm::mat3 rz(std::cos(z), std::sin(z), 0.0f, -std::sin(z), std::cos(z), 0.0f, 0.0f, 0.0f, 1.0f);
            const glm::mat3 rx(1.0f, 0.0f, 0.0f, 0.0f, std::cos(x), std::sin(x), 0.0f, -std::sin(x), std::cos(x));
            const glm::vec3 up = (rz * rx) * glm::vec3(0.0f, 0.0f, 1.0f);
            sum += w.x + w.y + w.z + up.x + up.y + up.z;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CameraRotations_Glm);

} // namespace

BENCHMARK_MAIN();
