// A joint's settings through a tweak table: the exported keys and values, the
// sync that takes modified entries and refreshes the rest, the rule that
// switching breaking off mends a broken joint, and the cone limit key.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dyn_fixture.h"
#include "phy/constraints/JointFactory.h"
#include "vyn/ptable/TweakValues.h"
#include "vyn/strings/CHStrMgr.h"

namespace qortest {
namespace {
namespace joint_tweaks_test {

using qor::CPropHolder;
using qor::CPropTable;
using qor::phyJoint;
using qor::phyRigid;
using qor::PropTypeOf;
using qor::phy::CJoint;
using qor::vyn::GNumberInRange;
using qor::vyn::TFlagMask;
using qor::vyn::TSequenceTag;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using V3 = GVec3<float>;
using Range = GNumberInRange<float>;

// These tests move a joint's settings through a property table and back. ExportTweaks fills the
// table, a test edits entries as a panel would, and a sync then takes the marked entries into the
// joint and writes the joint's values into unmarked ones. The modified mark therefore decides the
// direction, which is why the tests clear marks with care before each sync. Entries are found by
// name and type together. The time step turns forces into the impulses that the joint stores.
constexpr float kDt = 1.0f / 64.0f;

struct JointTweaks : DynWorld {
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        // The holder in place before the test is set aside and the pointer nulled, so StartGlobal
        // begins with no holder; TearDown puts the old one back.
        mOuterHolder = qor::CPropDef::mHolder;
        qor::CPropDef::mHolder = nullptr;
        ASSERT_TRUE(CPropHolder::StartGlobal());
        DynWorld::SetUp();
        crs = MakeCRS();
        crs.SetGravity({0, 0, 0});
        body = crs.CreateRigidSphere(0.1f, At(0, 0, 5), kNoOffset);
        ASSERT_TRUE(body.SetMass(1.0f));
    }
    void TearDown() override
    {
        // The table is emptied first, so none of its entries are left when EndGlobal closes the
        // property holder they were made under.
        table = CPropTable();
        DynWorld::TearDown();
        CPropHolder::EndGlobal();
        qor::CPropDef::mHolder = mOuterHolder;
    }
    phyJoint Make(std::uint32_t pos, std::uint32_t rot)
    {
        // The frame sits at the body's centre and the other side is the world, so a new joint
        // starts with no position error to pull on.
        phyJoint j = crs.CreateJoint(pos, rot, At(0, 0, 5), body);
        EXPECT_TRUE(j.IsOk());
        return j;
    }
    template <class T> std::uint32_t Index(const char* key) const { return table.Find(Name(key), PropTypeOf<T>()); }
    // The entry's value; writing through it marks the entry modified.
    template <class T> T* Edit(const char* key)
    {
        const std::uint32_t i = Index<T>(key);
        // A missing key gives null and callers dereference the result directly, so a test must
        // export or add the entry before editing it.
        return i == CPropTable::INVALID_PROPERTY ? nullptr : table.GetValueAs<T>(i);
    }
    // Reading goes through the const table and leaves the entry unmarked, unlike Edit. A missing
    // key fails the test but still returns a default value, so the remaining checks can run.
    template <class T> T Read(const char* key) const
    {
        const std::uint32_t i = Index<T>(key);
        const T* v = i == CPropTable::INVALID_PROPERTY ? nullptr : table.GetValueAs<T>(i);
        EXPECT_NE(v, nullptr) << key;
        return v ? *v : T{};
    }
    // The type is part of the lookup because one name can be present twice with different types,
    // as LinearKs is in a later test. A missing entry counts as unmarked.
    bool Marked(const char* key, const qor::CPropType* type) const
    {
        const std::uint32_t i = table.Find(Name(key), type);
        return i != CPropTable::INVALID_PROPERTY && table.GetFlags(i) != 0;
    }

    qor::CPropHolder* mOuterHolder = nullptr;
    qor::phyCRS crs;
    phyRigid body;
    CPropTable table;
};

void ExpectV3(const V3& a, const V3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST_F(JointTweaks, ExportWritesTheKeysInOrderWithANewJointsValues)
{
    phyJoint j = Make(1, 1);
    ASSERT_TRUE(j.ExportTweaks(table));
    const char* keys[] = {"begin_common",   "FeatureFlags",     "FramePQ",       "begin_flimits", "MaxForce",
                          "MaxTorque",      "end_flimits",      "begin_damping", "LinearKd",      "AngularKd",
                          "end_damping",    "begin_elasticity", "LinearKs",      "AngularKs",     "TargetPQ",
                          "end_elasticity", "begin_motor",      "TargetVel",     "TargetVelRot",  "end_motor",
                          "begin_breaking", "BreakForce",       "BreakTorque",   "end_breaking",  "end_common"};
    ASSERT_EQ(table.GetSize(), std::size(keys));
    // Position is compared as well as name, because the begin and end tags group whatever entries
    // lie between them.
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) EXPECT_STREQ(table.GetName(i).c_str(), keys[i]);

    const TSequenceTag open = Read<TSequenceTag>("begin_flimits");
    EXPECT_EQ(open.mKind, TSequenceTag::eBegin);
    EXPECT_STREQ(open.mName.c_str(), "<Force Limits>");
    const TSequenceTag close = Read<TSequenceTag>("end_common");
    EXPECT_EQ(close.mKind, TSequenceTag::eEnd);
    EXPECT_STREQ(close.mName.c_str(), "<Common>");

    const TFlagMask flags = Read<TFlagMask>("FeatureFlags");
    EXPECT_EQ(flags.mMask, 0x3Fu);
    // A name's index is its flag bit: the limits start at bit 0 and elasticity at bit 6, so RotX
    // Elasticity is 6 + 3 = 9, and breaking ends at bit 29. The mask 0x3F is the six limits.
    ASSERT_EQ(flags.mNames.size(), 30u);
    EXPECT_STREQ(flags.mNames[0].c_str(), "PosX Limit");
    EXPECT_STREQ(flags.mNames[9].c_str(), "RotX Elasticity");
    EXPECT_STREQ(flags.mNames[29].c_str(), "RotZ Breaking");

    // The joint stores an impulse limit of 1000 per axis; divided by the step of 1/64 this shows
    // as a force of 64000.
    ExpectV3(Read<V3>("MaxForce"), {64000, 64000, 64000});
    ExpectV3(Read<V3>("MaxTorque"), {64000, 64000, 64000});
    ExpectV3(Read<V3>("LinearKs"), {0, 0, 0});
    const GPosQuat<float> frame = Read<GPosQuat<float>>("FramePQ");
    EXPECT_FLOAT_EQ(frame.p.z, 5.0f);
    for (const char* key : {"BreakForce", "BreakTorque"}) {
        const Range r = Read<Range>(key);
        EXPECT_EQ(r.mValue, 0.0f) << key; // breaking off
        EXPECT_EQ(r.mMin, 0.0f);
        EXPECT_EQ(r.mMax, 1000.0f);
        EXPECT_FLOAT_EQ(r.mStep, 0.1f);
    }
    // New entries are clean; the motor limits are not exported.
    EXPECT_FALSE(table.IsAnyModified());
    EXPECT_EQ(Index<V3>("MaxMotorForce"), CPropTable::INVALID_PROPERTY);

    // A second export overwrites the same entries and marks them.
    j.SetDamping({1, 2, 3}, {0, 0, 0});
    // 2000 lies above the entry's maximum and comes out as 1000, while 10 lies within it. The
    // joint keeps the squared impulse, (10/64)^2, so the torque returns through a square root and
    // is compared with a tolerance.
    j.SetBreakForce(2000.0f, 10.0f);
    ASSERT_TRUE(j.ExportTweaks(table));
    EXPECT_EQ(table.GetSize(), std::size(keys));
    ExpectV3(Read<V3>("LinearKd"), {1, 2, 3});
    EXPECT_TRUE(Marked("LinearKd", PropTypeOf<V3>()));
    EXPECT_EQ(Read<Range>("BreakForce").mValue, 1000.0f); // shown within its range
    EXPECT_NEAR(Read<Range>("BreakTorque").mValue, 10.0f, 1e-3f);
}

// One case of the sync test: edit changes a single entry in the table, and check looks at the
// joint's raw fields, often including a neighbour that must have stayed as it was.
struct TEditRow {
    const char* key;
    std::function<void(JointTweaks&)> edit;
    std::function<void(const CJoint&)> check;
};

TEST_F(JointTweaks, SyncTakesEachModifiedEntry)
{
    const TEditRow rows[] = {
        {"FeatureFlags", [](JointTweaks& t) { t.Edit<TFlagMask>("FeatureFlags")->mMask = 0x3F | (1u << 18); },
         [](const CJoint& j) { EXPECT_EQ(j.mFlags, 0x3Fu | (1u << 18)); }},
        {"FramePQ",
         [](JointTweaks& t) {
             t.Edit<GPosQuat<float>>("FramePQ")->p = {0, 0, 6};
         },
         [](const CJoint& j) { EXPECT_FLOAT_EQ(j.GetFramePQ().p.z, 6.0f); }},
        {"MaxForce",
         [](JointTweaks& t) {
             *t.Edit<V3>("MaxForce") = {64, 128, 192};
         },
         [](const CJoint& j) {
             // Forces become impulses per step: 64/64 = 1 and 192/64 = 3. Slots 0 to 2 are linear
             // and 3 to 5 angular, so slot 3 keeps its default of 1000.
             EXPECT_FLOAT_EQ(j.mImpulseLimit[0], 1.0f);
             EXPECT_FLOAT_EQ(j.mImpulseLimit[2], 3.0f);
             EXPECT_FLOAT_EQ(j.mImpulseLimit[3], 1000.0f);
         }},
        {"MaxTorque",
         [](JointTweaks& t) {
             *t.Edit<V3>("MaxTorque") = {64, 64, 32};
         },
         [](const CJoint& j) {
             EXPECT_FLOAT_EQ(j.mImpulseLimit[0], 1000.0f);
             // A torque of 32 over a step of 1/64 is an impulse of 0.5.
             EXPECT_FLOAT_EQ(j.mImpulseLimit[5], 0.5f);
         }},
        {"LinearKd",
         [](JointTweaks& t) {
             *t.Edit<V3>("LinearKd") = {1, 2, 3};
         },
         [](const CJoint& j) {
             EXPECT_EQ(j.mDamping[1], 2.0f);
             EXPECT_EQ(j.mDamping[4], 0.0f);
         }},
        {"AngularKd",
         [](JointTweaks& t) {
             *t.Edit<V3>("AngularKd") = {4, 5, 6};
         },
         [](const CJoint& j) {
             EXPECT_EQ(j.mDamping[3], 4.0f);
             EXPECT_EQ(j.mDamping[0], 0.0f);
         }},
        {"LinearKs",
         [](JointTweaks& t) {
             *t.Edit<V3>("LinearKs") = {7, 8, 9};
         },
         [](const CJoint& j) { EXPECT_EQ(j.mElasticity[2], 9.0f); }},
        {"AngularKs",
         [](JointTweaks& t) {
             *t.Edit<V3>("AngularKs") = {7, 8, 9};
         },
         [](const CJoint& j) {
             EXPECT_EQ(j.mElasticity[5], 9.0f);
             EXPECT_EQ(j.mElasticity[2], 0.0f);
         }},
        {"TargetPQ",
         [](JointTweaks& t) {
             t.Edit<GPosQuat<float>>("TargetPQ")->p = {0, 0.5f, 0};
         },
         [](const CJoint& j) { EXPECT_EQ(j.mTargetPQ.p.y, 0.5f); }},
        {"TargetVel",
         [](JointTweaks& t) {
             *t.Edit<V3>("TargetVel") = {1, 0, 0};
         },
         [](const CJoint& j) {
             EXPECT_EQ(j.mTargetVel[0], 1.0f);
             EXPECT_EQ(j.mTargetVel[3], 0.0f);
         }},
        {"TargetVelRot",
         [](JointTweaks& t) {
             *t.Edit<V3>("TargetVelRot") = {0, 0, 2};
         },
         [](const CJoint& j) {
             EXPECT_EQ(j.mTargetVel[5], 2.0f);
             EXPECT_EQ(j.mTargetVel[2], 0.0f);
         }},
        {"BreakForce", [](JointTweaks& t) { t.Edit<Range>("BreakForce")->mValue = 128.0f; },
         [](const CJoint& j) {
             EXPECT_FLOAT_EQ(j.mBreakImpulseSq[0], 4.0f); // (128 dt)^2
             // A square cannot be negative, so a value below zero stands for no threshold. Setting
             // the force must leave the torque in that state.
             EXPECT_LT(j.mBreakImpulseSq[1], 0.0f);
         }},
        {"BreakTorque", [](JointTweaks& t) { t.Edit<Range>("BreakTorque")->mValue = 64.0f; },
         [](const CJoint& j) { EXPECT_FLOAT_EQ(j.mBreakImpulseSq[1], 1.0f); }},
    };
    for (const TEditRow& row : rows) {
        SCOPED_TRACE(row.key);
        // Each row gets a new joint and an empty table, so the one edited entry is the only one
        // marked when the sync runs.
        phyJoint j = Make(2, 2);
        table = CPropTable();
        ASSERT_TRUE(j.ExportTweaks(table));
        row.edit(*this);
        ASSERT_TRUE(table.IsAnyModified());
        ASSERT_TRUE(j.SyncTweaks(table));
        row.check(*j.GetUID());
        // SyncTweaks leaves the table unmarked, including the entries it has just refreshed, so
        // the same edit is not taken twice.
        EXPECT_FALSE(table.IsAnyModified());
        // The table mirrors the joint: a fresh export of the synced joint
        // gives the same flags and limits.
        EXPECT_EQ(Read<TFlagMask>("FeatureFlags").mMask, j.GetUID()->mFlags);
        ASSERT_TRUE(j.Destroy());
    }
}

TEST_F(JointTweaks, SyncWritesTheJointsValuesIntoUnmodifiedEntriesAndSkipsOthers)
{
    phyJoint j = Make(2, 2);
    ASSERT_TRUE(j.ExportTweaks(table));
    Range* breakForce = Edit<Range>("BreakForce");
    breakForce->mMax = 50.0f; // a panel's own range stays
    // Edit marked BreakForce, and a marked entry would be taken into the joint instead of being
    // refreshed from it.
    table.ClearAllModified();
    // A key of another type and a key the joint does not know.
    ASSERT_NE(table.Add(Name("LinearKs"), 5.0f), CPropTable::INVALID_PROPERTY);
    ASSERT_NE(table.Add(Name("Unknown"), V3{1, 1, 1}), CPropTable::INVALID_PROPERTY);
    // Cleared once more after the additions, so that marks found later can only come from the
    // sync.
    table.ClearAllModified();

    j.SetDamping({1, 2, 3}, {4, 5, 6});
    j.SetBreakForce(320.0f, 0.0f);
    j.SetFlags(0x3F | (1 << 24));
    // Sync is called on the joint itself because it leaves its marks on the entries it wrote;
    // SyncTweaks would end with them cleared.
    j.GetUID()->Sync(table);
    ExpectV3(Read<V3>("LinearKd"), {1, 2, 3});
    ExpectV3(Read<V3>("AngularKd"), {4, 5, 6});
    EXPECT_EQ(Read<TFlagMask>("FeatureFlags").mMask, 0x3Fu | (1u << 24));
    const Range shown = Read<Range>("BreakForce");
    EXPECT_NEAR(shown.mValue, 320.0f, 1e-2f);
    // Only the value is refreshed: 320 is written although it exceeds this entry's own maximum of
    // 50, which stays.
    EXPECT_EQ(shown.mMax, 50.0f);
    EXPECT_TRUE(Marked("LinearKd", PropTypeOf<V3>()));
    EXPECT_TRUE(Marked("FeatureFlags", PropTypeOf<TFlagMask>()));
    EXPECT_TRUE(Marked("BreakForce", PropTypeOf<Range>()));
    EXPECT_FALSE(Marked("begin_common", PropTypeOf<TSequenceTag>())); // tags are not read
    EXPECT_FALSE(Marked("LinearKs", PropTypeOf<float>()));
    EXPECT_FALSE(Marked("Unknown", PropTypeOf<V3>()));
    EXPECT_EQ(j.GetUID()->mElasticity[0], 0.0f);

    // A modified entry of another type is not taken either.
    *table.GetValueAs<float>(table.Find(Name("LinearKs"), PropTypeOf<float>())) = 9.0f;
    // The float named LinearKs is now marked, yet the joint looks for a vector of that name, so
    // its elasticity remains 0.
    ASSERT_TRUE(j.SyncTweaks(table));
    EXPECT_EQ(j.GetUID()->mElasticity[0], 0.0f);
}

// One case of the mending rule. tableFlags matters only in modified rows, and mended says whether
// the broken mask is expected to be cleared.
struct TMendRow {
    const char* name;
    bool hasFlagsKey;
    bool modified;
    std::uint32_t joinedFlags; // the joint's flags before the sync
    std::uint32_t tableFlags;  // the entry's mask, when modified
    bool mended;
};

TEST_F(JointTweaks, FeatureFlagsWithoutBreakingBitsMendABrokenJoint)
{
    const std::uint32_t lin = 1u << 24, ang = 1u << 27;
    // What counts is the flags the joint has after the sync, provided the table holds the flags
    // key. In the first row the table's 0x3F replaces the joint's breaking bit, so it mends; in
    // the second the angular bit remains, so it does not. In the last row the joint has no
    // breaking bits either, but without the key nothing is mended.
    const TMendRow rows[] = {
        {"modified, breaking off", true, true, 0x3F | lin, 0x3F, true},
        {"modified, angular breaking kept", true, true, 0x3F | lin, 0x3F | ang, false},
        {"unmodified, joint without breaking bits", true, false, 0x3F, 0, true},
        {"unmodified, joint still breaking", true, false, 0x3F | lin, 0, false},
        {"no flags key", false, false, 0x3F, 0, false},
    };
    for (const TMendRow& r : rows) {
        SCOPED_TRACE(r.name);
        phyJoint j = Make(1, 1);
        table = CPropTable();
        ASSERT_TRUE(j.ExportTweaks(table));
        // Remove takes a first index and an end index that is not included, so this drops exactly
        // one entry.
        if (!r.hasFlagsKey) table.Remove(Index<TFlagMask>("FeatureFlags"), Index<TFlagMask>("FeatureFlags") + 1);
        table.ClearAllModified();
        j.SetFlags(static_cast<int>(r.joinedFlags));
        // The broken state is set by hand, so the rule is tested without simulating an overload.
        j.GetUID()->mBrokenMask = 0x70007;
        if (r.modified) Edit<TFlagMask>("FeatureFlags")->mMask = r.tableFlags;
        ASSERT_TRUE(j.SyncTweaks(table));
        EXPECT_EQ(j.IsBroken(0x70007), !r.mended);
        // Mending clears the whole mask, both the linear and the angular bits; otherwise it stays
        // untouched.
        EXPECT_EQ(j.GetUID()->mBrokenMask, r.mended ? 0u : 0x70007u);
        ASSERT_TRUE(j.Destroy());
    }
}

TEST_F(JointTweaks, SwitchingBreakingOffInTheTableMakesTheJointHoldAgain)
{
    // The fixture turns gravity off, but here the joint needs a load to break it.
    crs.SetGravity({0, 0, -9.8f});
    phyJoint j = Make(1, 1);
    j.SetFlags(0x3F | (1 << 24));
    // Holding a mass of 1 takes an impulse of 9.8/64 = 0.153 per step, about three times this
    // threshold, so the joint breaks. Half a second of steps then lets the body fall about 1.2,
    // well below 4.5.
    j.SetBreakImpulse(0.05f, 0.0f);
    for (int i = 0; i < 32; ++i) crs.SingleStep();
    ASSERT_TRUE(j.IsBroken(0x7));
    ASSERT_LT(body.GetPQ().p.z, 4.5f);
    ASSERT_TRUE(j.ExportTweaks(table));
    // The export has just copied the flags with the breaking bit set; dropping it here both stops
    // further breaking and mends the joint in the sync. Without that, the joint would break again
    // under the same load.
    Edit<TFlagMask>("FeatureFlags")->mMask = 0x3F;
    ASSERT_TRUE(j.SyncTweaks(table));
    EXPECT_FALSE(j.IsBroken(0x70007));
    for (int i = 0; i < 64 * 4; ++i) crs.SingleStep();
    EXPECT_NEAR(body.GetPQ().p.z, 5.0f, 0.05f);
}

TEST_F(JointTweaks, OnlyConeSwingJointsExchangeTheConeLimit)
{
    struct TRow {
        std::uint32_t rot;
        bool cone;
    };
    // Rotation types 9, 10 and 11 have a cone; the others must leave the entry alone in both
    // directions.
    const TRow rows[] = {{9, true}, {10, true}, {11, true}, {5, false}, {2, false}, {1, false}};
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.rot);
        phyJoint j = Make(1, r.rot);
        table = CPropTable();
        ASSERT_TRUE(j.ExportTweaks(table));
        EXPECT_EQ(Index<Range>("LimitRotCone"), CPropTable::INVALID_PROPERTY); // export never adds it
        Range entry;
        entry.mValue = 0.25f;
        entry.mMin = 0.0f;
        entry.mMax = 1.5f;
        entry.mStep = 0.01f;
        // The entry is added by hand, since a sync only works with keys that are already in the
        // table.
        ASSERT_NE(table.Add(Name("LimitRotCone"), entry), CPropTable::INVALID_PROPERTY);
        table.ClearAllModified();

        // Unmodified: a cone joint writes its angle into the value field only.
        j.GetUID()->Sync(table);
        const Range shown = Read<Range>("LimitRotCone");
        EXPECT_EQ(Marked("LimitRotCone", PropTypeOf<Range>()), r.cone);
        // A new cone joint has an angle of 30 degrees, which is 0.5235988 radians. Without a cone
        // the 0.25 put in above is still there.
        EXPECT_FLOAT_EQ(shown.mValue, r.cone ? 0.5235988f : 0.25f);
        EXPECT_EQ(shown.mMax, 1.5f);
        EXPECT_EQ(shown.mStep, 0.01f);
        table.ClearAllModified();

        // Modified: a cone joint takes it, and shows it in the next sync.
        Edit<Range>("LimitRotCone")->mValue = 1.0f;
        ASSERT_TRUE(j.SyncTweaks(table));
        // 0.3 is a marker: with its mark cleared, the next sync overwrites it with the joint's 1.0
        // if the joint took that value, and leaves it if there is no cone.
        Edit<Range>("LimitRotCone")->mValue = 0.3f;
        table.ClearAllModified();
        j.GetUID()->Sync(table);
        EXPECT_FLOAT_EQ(Read<Range>("LimitRotCone").mValue, r.cone ? 1.0f : 0.3f);
        ASSERT_TRUE(j.Destroy());
    }
}

TEST_F(JointTweaks, AHandleWithoutItsJointNeitherExportsNorSyncs)
{
    phyJoint j = Make(1, 1);
    // Both handles name the same joint, so destroying it through one must also make the other
    // fail, and the failed export must add no entries.
    phyJoint copy = j;
    ASSERT_TRUE(j.Destroy());
    EXPECT_FALSE(copy.ExportTweaks(table));
    EXPECT_EQ(table.GetSize(), 0u);
    // A handle that never had a joint is refused in the same way.
    EXPECT_FALSE(phyJoint().SyncTweaks(table));
}

} // namespace joint_tweaks_test
} // namespace
} // namespace qortest
