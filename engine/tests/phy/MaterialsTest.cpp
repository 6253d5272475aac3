/*
 * Checks the material manager through its handles: the default entry at index 0, look-up by name,
 * the limit of 32 entries, the debug colour and the tie between static and dynamic friction. Each
 * test wraps its own CMaterialManager in a phyMaterialManager, takes an index from it and reads or
 * writes through the phyMaterial at that index. Handles refer to the stored entry, so a write
 * through one shows in a later handle to the same index.
 */
#include "phy/base/Materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
namespace materials_test {

using namespace qor;
using qor::phy::CMaterialManager;
using qor::phy::TPhyName;

namespace {

class Materials : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no name is built after a failed
    // Init.
    void SetUp() override { ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init()); }
};

} // namespace

TEST_F(Materials, DefaultMaterialAndNames)
{
    CMaterialManager mgr;
    phyMaterialManager h(&mgr);
    ASSERT_EQ(h.GetNumMaterials(), 1);
    const phyMaterial def = h.GetMaterial(0);
    ASSERT_TRUE(def.IsValid());
    EXPECT_EQ(def.GetName(), TPhyName("phyMtl_Default"));
    EXPECT_EQ(def.GetFlags(), 1);
    EXPECT_EQ(def.GetRestitutionCoeff(), 0.0f);
    EXPECT_EQ(def.GetDynamicFrictionCoeff(), 0.75f);
    EXPECT_EQ(def.GetStaticFrictionCoeff(), 1.0f);
    EXPECT_EQ(def.GetUserData(), nullptr);
    EXPECT_EQ(def.GetDebugColor(), (GVec4<float>{1.0f, 0.5f, 0.5f, 1.0f}));

    // Names ignore letter case; creating an existing name adds nothing.
    EXPECT_EQ(h.CreateMaterial(TPhyName("PHYMTL_DEFAULT")), 0);
    const int ice = h.CreateMaterial(TPhyName("Ice"));
    EXPECT_EQ(ice, 1);
    EXPECT_EQ(h.CreateMaterial(TPhyName("ice")), 1);
    EXPECT_EQ(h.GetNumMaterials(), 2);
    EXPECT_EQ(h.FindMaterial(TPhyName("ICE")), 1);
    EXPECT_EQ(h.FindMaterial(TPhyName("Rubber")), -1);
    EXPECT_FALSE(h.GetMaterial(TPhyName("Rubber")).IsValid());

    // Out-of-range indices give an empty handle, which reads zeros and ignores writes.
    for (int bad : {-1, 2, 31, 32, 1000}) {
        // With two materials present, 2 is the first unused index, while 31 and 32 lie on either
        // side of the capacity limit.
        const phyMaterial none = h.GetMaterial(bad);
        EXPECT_FALSE(none.IsValid()) << bad;
        none.SetRestitutionCoeff(5.0f);
        EXPECT_EQ(none.GetRestitutionCoeff(), 0.0f);
    }
}

TEST_F(Materials, NewMaterialsCopyTheDefaultAsItIsNow)
{
    CMaterialManager mgr;
    phyMaterialManager h(&mgr);
    const int before = h.CreateMaterial(TPhyName("before"));
    h.GetMaterial(0).SetRestitutionCoeff(0.5f);
    const int after = h.CreateMaterial(TPhyName("after"));
    // Creation takes a snapshot: "before" was copied while the default still held 0, so the later
    // 0.5 reaches "after" alone.
    EXPECT_EQ(h.GetMaterial(before).GetRestitutionCoeff(), 0.0f);
    EXPECT_EQ(h.GetMaterial(after).GetRestitutionCoeff(), 0.5f);
    EXPECT_EQ(h.GetMaterial(after).GetFlags(), 1);
}

TEST_F(Materials, CapacityOfThirtyTwo)
{
    CMaterialManager mgr;
    phyMaterialManager h(&mgr);
    // The default holds index 0, so 31 creations fill the 32 entries.
    for (int i = 1; i < 32; ++i) ASSERT_EQ(h.CreateMaterial(TPhyName(("m" + std::to_string(i)).c_str())), i);
    EXPECT_EQ(h.GetNumMaterials(), 32);
    EXPECT_EQ(h.CreateMaterial(TPhyName("one too many")), -1);
    EXPECT_EQ(h.GetNumMaterials(), 32);
    EXPECT_EQ(h.CreateMaterial(TPhyName("M7")), 7) << "a present name still answers";
}

TEST_F(Materials, DebugColourFromTheName)
{
    CMaterialManager mgr;
    phyMaterialManager h(&mgr);
    const TPhyName name("Boards");
    const phyMaterial m = h.GetMaterial(h.CreateMaterial(name));
    // Three bytes of the sum, from bits 2, 10 and 18 up, become red, green and blue. A sum of 1028
    // would give 1/256, 1/256 and 0. Dividing by 256 is exact in float, so the colours can be
    // compared for equality.
    const unsigned s = name.GetCRC() + name.GetLength();
    const GVec4<float> want{float((s >> 2) & 255u) / 256.0f, float((s >> 10) & 255u) / 256.0f,
                            float((s >> 18) & 255u) / 256.0f, 1.0f};
    EXPECT_EQ(m.GetDebugColor(), want);
    // The same name in other letters is the same material, so the same colour.
    EXPECT_EQ(h.GetMaterial(TPhyName("BOARDS")).GetDebugColor(), want);
}

TEST_F(Materials, StaticFrictionNeverBelowDynamic)
{
    CMaterialManager mgr;
    const phyMaterial m = phyMaterialManager(&mgr).GetMaterial(0);
    struct Step {
        const char* what;
        float setStatic;
        float wantStatic;
    } steps[] = {
        {"below the dynamic 0.75 stores 0.75", 0.5f, 0.75f},
        {"above is kept", 2.0f, 2.0f},
        {"NaN stores the dynamic", std::nanf(""), 0.75f},
    };
    // The order matters: NaN comes after 2.0, so reading 0.75 shows that it replaced the stored
    // value and was not just ignored.
    for (const Step& s : steps) {
        m.SetStaticFrictionCoeff(s.setStatic);
        EXPECT_EQ(m.GetStaticFrictionCoeff(), s.wantStatic) << s.what;
    }
    // The limit acts when the static value is set, not when the dynamic one is, so the order of
    // the two setters affects the result.
    m.SetStaticFrictionCoeff(2.0f);
    m.SetDynamicFrictionCoeff(3.0f);
    EXPECT_EQ(m.GetStaticFrictionCoeff(), 2.0f) << "raising the dynamic leaves the static alone";
    int data = 0;
    m.SetUserData(&data);
    EXPECT_EQ(m.GetUserData(), &data);
}

} // namespace materials_test
} // namespace
