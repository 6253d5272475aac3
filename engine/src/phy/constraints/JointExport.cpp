// A joint's settings as tweak entries of a property table, and back: the
// export lays them out in tagged groups; the sync takes what a panel changed
// and refreshes what it did not, so the table ends up mirroring the joint.
#include <algorithm>
#include <cmath>

#include "phy/constraints/JointParts.h"
#include "vyn/ptable/TweakValues.h"

namespace qor::phy {

namespace {

using vyn::CHStrMgrNS;
using vyn::GNumberInRange;
using vyn::StaticHashString;
using vyn::TFlagMask;
using vyn::TSequenceTag;
using TName = StaticHashString<CHStrMgrNS>;

// Moves joint settings between members and table entries that are found by key and type, so Export
// and Sync must agree on both. Limits and break thresholds are held as impulses but cross the
// table as forces, divided by the step on the way out and multiplied on the way back. Each entry
// goes one way per Sync: a non-zero flag sends it to the joint, a zero flag overwrites it from the
// joint. Flags are exchanged first, and missing keys are skipped, so a partial table works.
TName gid_FeatureFlags("FeatureFlags");
TName gid_FramePQ("FramePQ");
TName gid_MaxForce("MaxForce");
TName gid_MaxTorque("MaxTorque");
TName gid_LinearKd("LinearKd");
TName gid_AngularKd("AngularKd");
TName gid_LinearKs("LinearKs");
TName gid_AngularKs("AngularKs");
TName gid_TargetPQ("TargetPQ");
TName gid_TargetVel("TargetVel");
TName gid_TargetVelRot("TargetVelRot");
TName gid_BreakForce("BreakForce");
TName gid_BreakTorque("BreakTorque");
TName gid_LimitRotCone("LimitRotCone");

// Begin and end tags need keys of their own because every entry is added as unique; the pair is
// matched by the label it shares.
TName gid_begin_common("begin_common");
TName gid_end_common("end_common");
TName gid_begin_flimits("begin_flimits");
TName gid_end_flimits("end_flimits");
TName gid_begin_damping("begin_damping");
TName gid_end_damping("end_damping");
TName gid_begin_elasticity("begin_elasticity");
TName gid_end_elasticity("end_elasticity");
TName gid_begin_motor("begin_motor");
TName gid_end_motor("end_motor");
TName gid_begin_breaking("begin_breaking");
TName gid_end_breaking("end_breaking");

TName gid_Common("<Common>");
TName gid_ForceLimits("<Force Limits>");
TName gid_Damping("<Damping>");
TName gid_Elasticity("<Elasticity>");
TName gid_Motor("<Motor>");
TName gid_Breaking("<Breaking>");

// The feature bits in bit order: six-bit groups of PosX to RotZ.
TName gFeatureBitNames[30] = {
    TName("PosX Limit"),      TName("PosY Limit"),      TName("PosZ Limit"),      TName("RotX Limit"),
    TName("RotY Limit"),      TName("RotZ Limit"),      TName("PosX Elasticity"), TName("PosY Elasticity"),
    TName("PosZ Elasticity"), TName("RotX Elasticity"), TName("RotY Elasticity"), TName("RotZ Elasticity"),
    TName("PosX Damping"),    TName("PosY Damping"),    TName("PosZ Damping"),    TName("RotX Damping"),
    TName("RotY Damping"),    TName("RotZ Damping"),    TName("PosX Motor"),      TName("PosY Motor"),
    TName("PosZ Motor"),      TName("RotX Motor"),      TName("RotY Motor"),      TName("RotZ Motor"),
    TName("PosX Breaking"),   TName("PosY Breaking"),   TName("PosZ Breaking"),   TName("RotX Breaking"),
    TName("RotY Breaking"),   TName("RotZ Breaking"),
};

// Caps what is displayed, not what the joint can hold: a threshold of 5000 shows as 1000.
constexpr float kBreakShown = 1000.0f;

TFlagMask FlagMaskOf(std::uint32_t flags)
{
    TFlagMask m;
    m.mMask = flags;
    // A name's position is its bit number, so reordering the array would relabel the flags. Index
    // 6, for one, is bit 0 of the second group, PosX Elasticity.
    for (const TName& name : gFeatureBitNames) (void)m.mNames.push_back(name);
    return m;
}

// What a panel shows of a breaking force (the joint answers 0 while
// breaking is off): kept within the panel's range.
float BreakShown(float force) { return std::clamp(force, 0.0f, kBreakShown); }

GNumberInRange<float> BreakEntry(float force)
{
    // Only the value depends on the joint; range and step are fixed here at export and left alone
    // by later syncs.
    GNumberInRange<float> n;
    n.mValue = BreakShown(force);
    n.mMin = 0.0f;
    n.mMax = kBreakShown;
    n.mStep = 0.1f;
    return n;
}

void Tag(CPropTable& table, const TName& key, std::int32_t kind, const TName& label)
{
    TSequenceTag tag;
    tag.mKind = kind;
    tag.mName = label;
    (void)table.AddUnique(key, tag, true);
}

// T is deduced from the value and becomes part of the lookup: Exchange finds the entry only under
// the same type.
template <class T> void Put(CPropTable& table, const TName& key, const T& value)
{
    (void)table.AddUnique(key, value, true);
}

// Six-float arrays hold the linear half in 0 to 2 and the angular half in 3 to 5. Each helper
// touches its own half, so setting one leaves the other as it was.
jnt::V3 Lin(const float (&v)[6]) { return {v[0], v[1], v[2]}; }
jnt::V3 Ang(const float (&v)[6]) { return {v[3], v[4], v[5]}; }
void SetLin(float (&v)[6], const jnt::V3& x) { v[0] = x.x, v[1] = x.y, v[2] = x.z; }
void SetAng(float (&v)[6], const jnt::V3& x) { v[3] = x.x, v[4] = x.y, v[5] = x.z; }

// One key of a sync: present with the type of T, the entry either gives its
// value to `take` (modified) or receives `current` and is marked.
template <class T, class Take> void Exchange(CPropTable& table, const TName& key, const T& current, Take&& take)
{
    // An entry with the right key but another type counts as missing, and neither side changes.
    const std::uint32_t i = table.Find(key, PropTypeOf<T>());
    if (i == CPropTable::INVALID_PROPERTY) return;
    // Any non-zero flag counts as an edit. The flag is not cleared here, so a second sync would
    // take the same value again.
    if (table.GetFlags(i) != 0) {
        // The cast to the const table picks the read-only access; the mutable one is left to the
        // refresh branch, which marks the entry.
        if (const T* v = static_cast<const CPropTableConst&>(table).GetValueAs<T>(i)) take(*v);
    } else if (T* v = table.GetValueAs<T>(i)) {
        *v = current;
    }
}

// A number-in-range key exchanges only the value field of its record: its
// range and step stay as the table has them.
template <class Take> void ExchangeValueField(CPropTable& table, const TName& key, float current, Take&& take)
{
    // The lookup asks for the ranged type, so a plain float under the same key is ignored.
    const std::uint32_t i = table.Find(key, PropTypeOf<GNumberInRange<float>>());
    if (i == CPropTable::INVALID_PROPERTY) return;
    if (table.GetFlags(i) != 0) {
        if (const auto* v = static_cast<const CPropTableConst&>(table).GetValueAs<GNumberInRange<float>>(i))
            take(v->mValue);
    } else if (auto* v = table.GetValueAs<GNumberInRange<float>>(i)) {
        v->mValue = current;
    }
}

void ExchangeBreak(CPropTable& table, const TName& key, float force, float dt, float& impulseSq)
{
    // The clamped number goes only into the table. An unedited entry therefore never lowers the
    // joint's real threshold, while an edited one is stored as (force * dt) squared: 128 at 1/64
    // gives 2, kept as 4.
    ExchangeValueField(table, key, BreakShown(force),
                       [dt, &impulseSq](float force) { impulseSq = (force * dt) * (force * dt); });
}

} // namespace

void CJoint::Export(CPropTable& table) const
{
    // Opened first and closed last, so the common group encloses all the others. Entries are added
    // in the order in which the groups nest, and each must stay between its own begin and end tag.
    Tag(table, gid_begin_common, TSequenceTag::eBegin, gid_Common);
    Put(table, gid_FeatureFlags, FlagMaskOf(mFlags));
    Put(table, gid_FramePQ, GetFramePQ());
    Tag(table, gid_begin_flimits, TSequenceTag::eBegin, gid_ForceLimits);
    // Shown as a force: the stored impulse limit divided by the current step.
    Put(table, gid_MaxForce, GetForceLimit());
    Put(table, gid_MaxTorque, GetTorqueLimit());
    Tag(table, gid_end_flimits, TSequenceTag::eEnd, gid_ForceLimits);
    Tag(table, gid_begin_damping, TSequenceTag::eBegin, gid_Damping);
    Put(table, gid_LinearKd, Lin(mDamping));
    Put(table, gid_AngularKd, Ang(mDamping));
    Tag(table, gid_end_damping, TSequenceTag::eEnd, gid_Damping);
    Tag(table, gid_begin_elasticity, TSequenceTag::eBegin, gid_Elasticity);
    Put(table, gid_LinearKs, Lin(mElasticity));
    Put(table, gid_AngularKs, Ang(mElasticity));
    Put(table, gid_TargetPQ, mTargetPQ);
    Tag(table, gid_end_elasticity, TSequenceTag::eEnd, gid_Elasticity);
    Tag(table, gid_begin_motor, TSequenceTag::eBegin, gid_Motor);
    // The motor group carries target velocities only; the motor's impulse limits are not exported.
    Put(table, gid_TargetVel, Lin(mTargetVel));
    Put(table, gid_TargetVelRot, Ang(mTargetVel));
    Tag(table, gid_end_motor, TSequenceTag::eEnd, gid_Motor);
    Tag(table, gid_begin_breaking, TSequenceTag::eBegin, gid_Breaking);
    Put(table, gid_BreakForce, BreakEntry(GetBreakForce()));
    Put(table, gid_BreakTorque, BreakEntry(GetBreakTorque()));
    Tag(table, gid_end_breaking, TSequenceTag::eEnd, gid_Breaking);
    Tag(table, gid_end_common, TSequenceTag::eEnd, gid_Common);
}

void CJoint::Sync(CPropTable& table)
{
    const float dt = Dt();
    // The outer check keeps the mending below from running for a table that has no flags entry.
    if (table.Find(gid_FeatureFlags, PropTypeOf<TFlagMask>()) != CPropTable::INVALID_PROPERTY) {
        Exchange(table, gid_FeatureFlags, FlagMaskOf(mFlags),
                 [this](const TFlagMask& m) { SetFlags(static_cast<int>(m.mMask)); });
        // Runs after the exchange so that it sees edited flags: switching off the last breaking
        // bit in a panel restores a broken joint.
        MendUnlessBreaking();
    }
    // An edited frame resets both local frames through SetFramePQ, which also removes any drift
    // between them. An unedited entry just receives the current frame of body 1's side.
    Exchange(table, gid_FramePQ, GetFramePQ(), [this](const GPosQuat<float>& f) { SetFramePQ(f); });
    // GetForceLimit divided by the step, so an edit is multiplied back: 100 at 1/64 is stored as
    // 1.5625. SetLin leaves the torque half alone.
    Exchange(table, gid_MaxForce, GetForceLimit(),
             [this, dt](const jnt::V3& f) { SetLin(mImpulseLimit, jnt::Scale(f, dt)); });
    Exchange(table, gid_MaxTorque, GetTorqueLimit(),
             [this, dt](const jnt::V3& t) { SetAng(mImpulseLimit, jnt::Scale(t, dt)); });
    Exchange(table, gid_LinearKd, Lin(mDamping), [this](const jnt::V3& v) { SetLin(mDamping, v); });
    Exchange(table, gid_AngularKd, Ang(mDamping), [this](const jnt::V3& v) { SetAng(mDamping, v); });
    Exchange(table, gid_LinearKs, Lin(mElasticity), [this](const jnt::V3& v) { SetLin(mElasticity, v); });
    Exchange(table, gid_AngularKs, Ang(mElasticity), [this](const jnt::V3& v) { SetAng(mElasticity, v); });
    Exchange(table, gid_TargetPQ, mTargetPQ, [this](const GPosQuat<float>& p) { mTargetPQ = p; });
    Exchange(table, gid_TargetVel, Lin(mTargetVel), [this](const jnt::V3& v) { SetLin(mTargetVel, v); });
    Exchange(table, gid_TargetVelRot, Ang(mTargetVel), [this](const jnt::V3& v) { SetAng(mTargetVel, v); });
    // The threshold is passed by reference and written already squared, in the form that the break
    // test reads.
    ExchangeBreak(table, gid_BreakForce, GetBreakForce(), dt, mBreakImpulseSq[0]);
    ExchangeBreak(table, gid_BreakTorque, GetBreakTorque(), dt, mBreakImpulseSq[1]);
}

// Exchanges the cone angle alone. An edited angle is stored as given, with no clamp to the entry's
// range, and a table without the key changes nothing.
void CConeSwingJointImp::Sync(CPropTable& table)
{
    ExchangeValueField(table, gid_LimitRotCone, mConeAngle, [this](float angle) { mConeAngle = angle; });
}

} // namespace qor::phy
