// Reading particle-system dictionaries: the kinds each key accepts, the
// defaults, and the checks that refuse a dictionary whose counts, arrays or
// indices the system would read past.
#include "cps_fixture.h"

#include "phy/res/CPSDescriptor.h"
#include "res/BinArray.h"

using namespace qortest;
using qor::phy::CCPS_Descriptor;
using qor::res::EditResRef;

namespace {
// A fresh deformer dictionary in place of the written one.
EditResRef NewGD(EditResRef& d, int topology)
{
    (void)d.ErasePair(HStrNS("GD_Descriptor"));
    EditResRef gd = d.AddPair(HStrNS("GD_Descriptor"), qor::res::Dict()).mVal;
    SetKey(gd, "topology_type", topology);
    return gd;
}
} // namespace

TEST(CPSDescriptor, ReadsWhatTheCookerWritesForARope)
{
    cook::TRopeOptions o;
    o.mParticles = 5;
    o.mLength = 2.0f;
    TCPSDoc doc(cook::MakeRope(o));
    CCPS_Descriptor d;
    ASSERT_TRUE(d.Init(doc.Dict())) << d.GetError();
    EXPECT_EQ(d.mNumericProfile, 3);
    EXPECT_EQ(d.mNumParticles, 5);
    EXPECT_EQ(d.mNumKP, 1);
    EXPECT_EQ(d.mNumDP, 4);
    EXPECT_FLOAT_EQ(d.mTotalMass, 1.0f);
    EXPECT_FLOAT_EQ(d.mRigidity, 1.0f);
    EXPECT_EQ(d.mTopologyType, 3);
    ASSERT_EQ(d.mNumDCS, 2);
    EXPECT_EQ(d.mDCS[0].mCount, 4);
    EXPECT_EQ(d.mDCS[1].mCount, 3);
    EXPECT_FLOAT_EQ(d.mDCS[0].mConstraints[0].mRestLength, 0.5f);
    EXPECT_FLOAT_EQ(d.mDCS[0].mConstraints[0].mWeight, 0.0f); // the kinematic end stays
    EXPECT_FLOAT_EQ(d.mDCS[0].mConstraints[1].mWeight, 0.5f);
    EXPECT_FLOAT_EQ(d.mParticleData[4].mPos[2], -2.0f);
    EXPECT_EQ(d.mCRIter, 8);
    EXPECT_EQ(d.mCDMethod, 1);
    EXPECT_EQ(d.mNumBones, 5);
    ASSERT_EQ(d.GetNumBoneNames(), 5);
    EXPECT_EQ(d.GetBoneName(3), HStrNS("rope_03"));
    EXPECT_EQ(d.GetBoneName(5), HStrNS()); // past the list: the null name
    EXPECT_NE(d.mBone2Particle, nullptr);
}

TEST(CPSDescriptor, ClothLayoutKeepsBranchesAndItsElementMap)
{
    cook::TClothOptions o;
    o.mColumns = 3;
    o.mRows = 4;
    TCPSDoc doc(cook::MakeCloth(o));
    CCPS_Descriptor d;
    ASSERT_TRUE(d.Init(doc.Dict())) << d.GetError();
    EXPECT_EQ(d.mTopologyType, 1);
    EXPECT_EQ(d.mNumKP, 3);
    EXPECT_EQ(d.mNumBranches, 3);
    EXPECT_EQ(d.mNumBonesPerBranch, 4);
    ASSERT_EQ(d.mNumDCS, 3);
    // Branch 1 is column 1, top to bottom.
    EXPECT_EQ(d.mParticleIdxE2I[1 + 4], 1);
    EXPECT_EQ(d.mParticleIdxE2I[1 + 4 + 3], 10);
}

// Keys of another kind read as their defaults; the values that matter are
// then refused or kept as the table says.
TEST(CPSDescriptor, KeyKindsAndDefaults)
{
    struct Case {
        const char* name;
        std::function<void(EditResRef&)> edit;
        std::function<void(const CCPS_Descriptor&)> check;
    };
    const Case cases[] = {
        {"profile absent reads 3", [](EditResRef& d) { (void)d.ErasePair(HStrNS("numeric_profile")); },
         [](const CCPS_Descriptor& d) { EXPECT_EQ(d.mNumericProfile, 3); }},
        {"mass as an integer reads 0", [](EditResRef& d) { SetKey(d, "total_mass", 5); },
         [](const CCPS_Descriptor& d) { EXPECT_EQ(d.mTotalMass, 0.0f); }},
        {"drag as an unsigned reads 0", [](EditResRef& d) { SetKey(d, "air_drag_coeff", 2u); },
         [](const CCPS_Descriptor& d) { EXPECT_EQ(d.mAirDragCoeff, 0.0f); }},
        {"iterations as a float read 0", [](EditResRef& d) { SetKey(d, "cr_iter", 4.0f); },
         [](const CCPS_Descriptor& d) { EXPECT_EQ(d.mCRIter, 0); }},
        {"a set without records relaxes nothing",
         [](EditResRef& d) {
             (void)d.ErasePair(HStrNS("vec_dcs"));
             EditResRef list = d.AddPair(HStrNS("vec_dcs"), qor::res::Array()).mVal;
             EditResRef set = list.Add(qor::res::Dict()).mRef;
             EXPECT_TRUE(set.AddPair(HStrNS("intensity"), 1.0f));
         },
         [](const CCPS_Descriptor& d) {
             ASSERT_EQ(d.mNumDCS, 1);
             EXPECT_EQ(d.mDCS[0].mCount, 0);
             EXPECT_EQ(d.mDCS[0].mConstraints, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCPSDoc doc(cook::MakeRope({}), c.edit);
        CCPS_Descriptor d;
        ASSERT_TRUE(d.Init(doc.Dict())) << d.GetError();
        c.check(d);
    }
}

TEST(CPSDescriptor, DeformerKeysReplaceTheTopLevelTopology)
{
    TCPSDoc doc(cook::MakeRope({}), [](EditResRef& d) { SetKey(d, "topology_type", 1); });
    CCPS_Descriptor d;
    ASSERT_TRUE(d.Init(doc.Dict())) << d.GetError();
    EXPECT_EQ(d.mTopologyType, 3);

    TCPSDoc bare(cook::MakeRope({}), [](EditResRef& d) { (void)d.ErasePair(HStrNS("GD_Descriptor")); });
    CCPS_Descriptor b;
    ASSERT_TRUE(b.Init(bare.Dict())) << b.GetError();
    EXPECT_EQ(b.mTopologyType, 3); // the top-level value stays
    EXPECT_EQ(b.mNumBones, 0);
    EXPECT_EQ(b.GetNumBoneNames(), 0);
}

// Every dictionary here would make the system read or write outside its
// arrays, divide by a zero length or never end a step: all are refused.
TEST(CPSDescriptor, RefusesWhatTheSystemCouldNotUse)
{
    using qor::res::BinArray;
    static const std::int16_t kShortMap[] = {0, 1};
    static const float kBadRecord[3] = {0, 0, 0};
    struct Case {
        const char* name;
        std::function<void(EditResRef&)> edit;
    };
    const Case cases[] = {
        {"profile 0", [](EditResRef& d) { SetKey(d, "numeric_profile", 0); }},
        {"counts that do not add up", [](EditResRef& d) { SetKey(d, "num_dp", 3); }},
        {"no dynamic particle",
         [](EditResRef& d) {
             SetKey(d, "num_kp", 16);
             SetKey(d, "num_dp", 0);
         }},
        {"more particles than records",
         [](EditResRef& d) {
             SetKey(d, "num_particles", 17);
             SetKey(d, "num_dp", 16);
         }},
        {"no particle records", [](EditResRef& d) { (void)d.ErasePair(HStrNS("vec_particle_data")); }},
        {"records of another size", [](EditResRef& d) { SetKey(d, "vec_particle_data", BinArray(kBadRecord, 12, 1)); }},
        {"relaxation iterations past the bound", [](EditResRef& d) { SetKey(d, "cr_iter", 1 << 30); }},
        {"negative collision iterations", [](EditResRef& d) { SetKey(d, "cd_iter", -1); }},
        {"a curve with more bones than particles",
         [](EditResRef& d) {
             EditResRef gd = NewGD(d, 3);
             SetKey(gd, "num_bones", 40);
         }},
        {"a surface whose element map is short",
         [](EditResRef& d) {
             EditResRef gd = NewGD(d, 1);
             SetKey(gd, "num_branches", 2);
             SetKey(gd, "num_bones_per_branch", 2);
             SetKey(d, "map_particle_idx_e2i", BinArray(kShortMap, 2, 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCPSDoc doc(cook::MakeRope({}), c.edit);
        CCPS_Descriptor d;
        EXPECT_FALSE(d.Init(doc.Dict()));
        EXPECT_FALSE(d.IsValid());
        EXPECT_NE(d.GetError(), nullptr);
    }
}

// Constraint records are checked one by one: an index past the particles,
// a negative one, a rest length of 0 or one whose square overflows, a
// weight that is not a share.
TEST(CPSDescriptor, RefusesConstraintRecordsOutOfRange)
{
    const cook::TDistance bad[] = {{0, 2, 1.0f, 0.5f},  {-1, 1, 1.0f, 0.5f}, {0, 1, 0.0f, 0.5f},
                                   {0, 1, 1e30f, 0.5f}, {0, 1, 1.0f, 1.5f},  {0, 1, 1.0f, -0.5f}};
    for (const cook::TDistance& c : bad) {
        cook::TCPSLayout l = TwoParticles();
        l.mSets[0].mConstraints.push_back(c);
        TCPSDoc doc(l);
        CCPS_Descriptor d;
        EXPECT_FALSE(d.Init(doc.Dict())) << c.mA << " " << c.mB << " " << c.mRest;
    }
    CCPS_Descriptor empty;
    EXPECT_FALSE(empty.Init(qor::res::CResLock()));
    EXPECT_FALSE(empty.mOk);
}
