// The debug skeleton and its handle.
#include "gut/anm/dbg/DebugSkeleton.h"

#include <cmath>

#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/TransformMath.h"
#include "gut/app/Engine.h"
#include "numeric/matrix.h"
#include "numeric/vecmath.h"
#include "vyn/GuiDebug.h"

namespace qor {

namespace {

using gfx::TAffinef;
using gfx::TQuatf;
using TMat3 = GMat3x3<float>;

// The float four units in the last place above the one nearest sqrt(1/2).
constexpr float kQuarter = 0.70710700f;

// Row-by-column product: applied to a column vector, as Render does, the result turns by b first
// and then by a. The order of the arguments therefore matters.
TMat3 MulMat(const TMat3& a, const TMat3& b)
{
    TMat3 out;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
    return out;
}

// The inverse of m; the transpose when m is singular (a rotation's inverse).
TMat3 Inverse(const TMat3& m)
{
    TMat3 inv;
    // These nine terms are the transposed cofactors, not yet divided by the determinant. For a
    // diagonal matrix 2, 4, 5 they give 20, 10 and 8 on the diagonal.
    inv(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    inv(0, 1) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    inv(0, 2) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    inv(1, 0) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    inv(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    inv(1, 2) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    inv(2, 0) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    inv(2, 1) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    inv(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    // Expands along row 0, reusing the cofactors already held in column 0 of inv. With the
    // diagonal 2, 4, 5 this is 2 * 20 = 40, and the division below leaves 0.5, 0.25 and 0.2.
    const float det = m(0, 0) * inv(0, 0) + m(0, 1) * inv(1, 0) + m(0, 2) * inv(2, 0);
    // A root scaled to zero along an axis lands here; without the branch the division would fill
    // the matrix with infinities or NaNs.
    if (det == 0.0f) {
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) inv(r, c) = m(c, r);
        return inv;
    }
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) inv(r, c) /= det;
    return inv;
}

// A zero quaternion has no direction to keep and becomes the identity. So does one holding a NaN,
// because the comparison with zero is then false.
TQuatf Normalized(const TQuatf& q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return n > 0.0f ? TQuatf{q.x / n, q.y / n, q.z / n, q.w / n} : gfx::kIdentityQuat;
}

GMat3x4<float> ToFrame(const TQuatf& q, const GVec3<float>& pos)
{
    return gfx::ToMat3x4(TAffinef{gfx::QuatToMatrix(q), pos});
}

} // namespace

const GVec4<float> CDebugSkeleton::sDefaultColor{0.0f, 0.0f, 1.0f, 1.0f};
// Indexed by the up convention, so the order must follow that enumeration. Components run x, y, z,
// w: the identity first, then a quarter turn about X and one about Y, each with the sine and
// cosine of the half angle, 45 degrees.
const numeric::TQuaternion<float> CDebugSkeleton::sConventionRot[eUpConventionCount] = {
    {0.0f, 0.0f, 0.0f, 1.0f}, {kQuarter, 0.0f, 0.0f, kQuarter}, {0.0f, kQuarter, 0.0f, kQuarter}};

CDebugSkeleton::CDebugSkeleton(gfx::CScnObj* object) : mObject(object)
{
    if (mObject) mObject->AddRef();
}

CDebugSkeleton::~CDebugSkeleton()
{
    if (mObject) mObject->Release();
    mObject = nullptr;
}

// The new object gains its reference before the old one loses its own, so registering the same
// object again cannot destroy it in between. Null simply detaches the skeleton, and Render then
// draws nothing.
void CDebugSkeleton::RegisterObj(gfx::CScnObj* object)
{
    if (object) object->AddRef();
    if (mObject) mObject->Release();
    mObject = object;
}

void CDebugSkeleton::Render()
{
    if (!mObject) return;
    gfx::CHierarchyNode* root = mObject->GetNode();
    if (!root) return;
    // An out-of-range convention falls back to eUpZ, which keeps the table lookup below within
    // bounds.
    const int convention = mUpConvention >= 0 && mUpConvention < eUpConventionCount ? mUpConvention : eUpZ;
    const TQuatf turn = sConventionRot[convention];

    // The drawing turns the hierarchy by `turn` about the root's own origin
    // and axes: every drawn global transform is D * G, with
    // D = G_root * turn * G_root^-1, worked out here instead of writing the
    // turn into the root (which would move the object for anyone reading it
    // meanwhile, and round its rotation on the way back).
    const TAffinef rootGlobal = root->GetGlobal();
    const TMat3 dRot = MulMat(MulMat(rootGlobal.mRot, gfx::QuatToMatrix(turn)), Inverse(rootGlobal.mRot));
    // Chosen so that the root's own position maps to itself. With the root at (1, 0, 0) and dRot a
    // quarter turn about Z, the rotated position is (0, 1, 0), dPos is (1, -1, 0), and their sum
    // is (1, 0, 0) again.
    const GVec3<float> dPos = numeric::Sub(rootGlobal.mPos, gfx::MulVec(dRot, rootGlobal.mPos));
    auto drawnPos = [&](const gfx::CHierarchyNode* node) {
        return numeric::Add(gfx::MulVec(dRot, node->GetGlobal().mPos), dPos);
    };

    const GVec4<float> boxLine{0.0f, 0.0f, 1.0f, 1.0f};
    const GVec4<float> sphereLine{0.0f, 1.0f, 0.0f, 1.0f};
    const GVec4<float> noFill{0.0f, 0.0f, 0.0f, 0.0f};
    const gfx::CHierarchyNode* end = root->End();
    for (const gfx::CHierarchyNode* node = root; node && node != end; node = gfx::CHierarchyNode::Next(node)) {
        const gfx::CHierarchyNode* parent = node->GetParent();
        // A bone joins a node to its parent, so a node without a parent in the same hierarchy has
        // nothing to draw.
        if (!parent || parent->GetRoot() != node->GetRoot()) continue;
        // The turn is about the object's root, so a parent above it keeps
        // its place.
        const bool above = node == root;
        const TAffinef parentGlobal = parent->GetGlobal();
        const GVec3<float> pc = drawnPos(node);
        const GVec3<float> pp = above ? parentGlobal.mPos : numeric::Add(gfx::MulVec(dRot, parentGlobal.mPos), dPos);
        vyn::dbg::IGuiDebugObj* draw = nullptr;
        if (mShowType != eShowBones) {
            if ((draw = vyn::dbg::GetFirstGuiDebugObj())) draw->DrawLine(pc, pp, mColor);
            continue;
        }
        const TMat3 parentRot = above ? parentGlobal.mRot : MulMat(dRot, parentGlobal.mRot);
        // This starting orientation mostly settles the box's roll, since its X axis is swung onto
        // the bone below. For a bone too short to have a direction it is used as it stands.
        TQuatf q = Normalized(gfx::QuatMul(turn, gfx::MatrixToQuat(parentRot)));
        const GVec3<float> d = numeric::Sub(pc, pp);
        const float length = numeric::Length(d);
        const GVec3<float> mid = numeric::Scale(numeric::Add(pc, pp), 0.5f);
        if (length > 0.001f) {
            const GVec3<float> u = numeric::Scale(d, 1.0f / length);
            const TMat3 m = gfx::QuatToMatrix(q);
            const GVec3<float> x = numeric::Normalize(GVec3<float>(m(0, 0), m(1, 0), m(2, 0)));
            const float c = numeric::Dot(x, u);
            // When the axis already lies along the bone, either way round, the cross product is
            // too close to zero to give a rotation axis. A reversed X axis needs no turn, because
            // the box is centred on the midpoint. The margin, about 2.6 degrees, also keeps
            // rounding from handing acos a value beyond 1.
            if (std::fabs(c - 1.0f) > 0.001f && std::fabs(c + 1.0f) > 0.001f) {
                // Turn the box's X axis onto the bone.
                const GVec3<float> axis = numeric::Normalize(numeric::Cross(x, u));
                const float angle = std::acos(c);
                const float s = std::sin(angle * 0.5f);
                // Multiplied on the left, so the correction acts in global axes after q. If x is
                // (1, 0, 0) and u is (0, 1, 0), the axis is Z, the angle 90 degrees, and the
                // correction about (0, 0, 0.707, 0.707).
                q = Normalized(gfx::QuatMul(TQuatf{axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)}, q));
            }
        }
        if ((draw = vyn::dbg::GetFirstGuiDebugObj()))
            draw->DrawBox(ToFrame(q, mid), GVec3<float>(length * 0.5f, 0.01f, 0.01f), boxLine, mColor);
        if ((draw = vyn::dbg::GetFirstGuiDebugObj())) draw->DrawSphere(pc, 0.01f, 4, 4, sphereLine, noFill);
    }
}

// ---- The handle -----------------------------------------------------------------

gutDebugSkeleton::gutDebugSkeleton(const gutDebugSkeleton& other) : mSkeleton(other.mSkeleton)
{
    if (mSkeleton) mSkeleton->AddRef();
}

gutDebugSkeleton::gutDebugSkeleton(gfx::CScnObj* object) : mSkeleton(dtl::NewRefCounted<CDebugSkeleton>(object))
{
    if (mSkeleton) mSkeleton->AddRef();
}

gutDebugSkeleton gutDebugSkeleton::FromSkeleton(CDebugSkeleton* skeleton)
{
    // The handle takes a reference of its own and leaves the caller's alone. A null skeleton gives
    // an empty handle.
    gutDebugSkeleton handle;
    handle.mSkeleton = skeleton;
    if (skeleton) skeleton->AddRef();
    return handle;
}

gutDebugSkeleton& gutDebugSkeleton::operator=(const gutDebugSkeleton& other)
{
    // Taken before the own one is dropped, so that self-assignment is safe.
    if (other.mSkeleton) other.mSkeleton->AddRef();
    if (mSkeleton) mSkeleton->Release();
    mSkeleton = other.mSkeleton;
    return *this;
}

gutDebugSkeleton::~gutDebugSkeleton()
{
    if (mSkeleton) mSkeleton->Release();
    mSkeleton = nullptr;
}

void gutDebugSkeleton::RegisterObj(gfx::CScnObj* object)
{
    // An existing skeleton is kept and only its object changes, so copies of this handle and a
    // registered callback follow along.
    if (mSkeleton)
        mSkeleton->RegisterObj(object);
    else
        *this = gutDebugSkeleton(object);
}

gutDebugSkeleton::TCallback gutDebugSkeleton::GetRenderCallback()
{
    // A callback needs a skeleton to call, so an empty handle makes one without an object. Its
    // Render returns at once until RegisterObj supplies the object.
    if (!mSkeleton) *this = gutDebugSkeleton(nullptr);
    if (!mSkeleton) return TCallback();
    return TCallback(mSkeleton, &CDebugSkeleton::RenderFromEngine);
}

void gutDebugSkeleton::RegisterRenderCallback(CEngine& engine)
{
    // Must come first, because it may create the skeleton that the following lines use.
    const TCallback callback = GetRenderCallback();
    if (!mSkeleton) return;
    // Registering twice with one engine changes nothing; otherwise the skeleton would be called
    // twice and hold a second reference that nobody drops.
    if (mSkeleton->mCallbackEngine == &engine) return;
    UnRegisterRenderCallback();
    engine.RegisterOnPreRenderCallback(callback);
    mSkeleton->mCallbackEngine = &engine;
    // This reference belongs to the registration and keeps the skeleton alive for the engine even
    // after the last handle is gone. It is paired with a non-null mCallbackEngine, and
    // UnRegisterRenderCallback gives it back.
    mSkeleton->AddRef();
}

void gutDebugSkeleton::UnRegisterRenderCallback()
{
    if (!mSkeleton || !mSkeleton->mCallbackEngine) return;
    // The callback is rebuilt from the same skeleton and method that were registered. As the
    // engine is remembered in the skeleton, a copy of the handle can unregister too.
    mSkeleton->mCallbackEngine->UnRegisterOnPreRenderCallback(TCallback(mSkeleton, &CDebugSkeleton::RenderFromEngine));
    mSkeleton->mCallbackEngine = nullptr;
    // This handle still holds its own reference, so the skeleton outlives
    // the release.
    mSkeleton->Release();
}

} // namespace qor
