// Shader instances: ids, the variation of each pass and when it is chosen
// again, the cache segments, cloning and the invalidation of baked textures.
#include "shader_fixture.h"

#include "vyn/strings/crc32.h"

namespace shadertest {
namespace {

// Exercises shader instances from creation through repeated updates. A test builds a shader with
// constants, variations and a script for each pass, takes an instance from it, then alternates Set
// and Update and reads the chosen variation, the pass mask, the ids and the cache. Set alone
// changes nothing that is drawn: the choice is made again in Update, which also clears the
// modified flags. Constants have to be in the shader before GetInstance, since the instance's
// values start from them.
class InstanceCore : public CShaderFixture {
protected:
    // The index serves both as the argument of GetPassVariation and as the bit number in the pass
    // mask.
    std::uint32_t Pass(const char* name) { return static_cast<std::uint32_t>(mManager->AddPass(Name(name)).mIndex); }
};

TEST_F(InstanceCore, WithoutVariationsNoPassIsDrawn)
{
    CRefPtr<CShader> shader = MakeShader("Bare");
    // The script asks for variation 0, but the shader has none, so the pass stays undrawn:
    // variation -1, a clear mask bit and both ids at their unset value.
    ASSERT_TRUE(shader->AddPass(Name("Bare0"), "(Return +0)"));
    const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(qor::CPropTable());
    ASSERT_TRUE(instance);
    EXPECT_EQ(0u, instance->GetPassMask());
    EXPECT_EQ(0u, instance->GetCache().size());
    for (std::uint32_t i = 0; i < CShaderInstance::kMaxPasses; ++i) {
        EXPECT_EQ(-1, instance->GetPassVariation(i));
        EXPECT_EQ(0xFFFFFFFFu, instance->GetPassIDs(i).first);
        EXPECT_EQ(0xFFFFFFFFu, instance->GetPassIDs(i).second);
    }
}

TEST_F(InstanceCore, PassChoicesAndCacheSegments)
{
    CRefPtr<CShader> shader = MakeShader("Three");
    // The default 2 makes the first choice variation 2 without a Set.
    shader->AddConstant(true, Name("Mode"), 2u, false);
    shader->AddVariation(CVariation(TPixelMode(), &mProgramA));
    shader->AddVariation(CVariation(TPixelMode(), &mProgramB));
    shader->AddVariation(CVariation(TPixelMode(), &mProgramC));
    const std::uint32_t p = Pass("Choice");
    // Modes 0, 2 and 7 return their own number and the rest -1, which means not drawn. Variation 7
    // does not exist here and is used at the end.
    ASSERT_TRUE(
        shader->AddPass(Name("Choice"), "(Switch (Get Mode) 0 (Return +0) 2 (Return +2) 7 (Return +7) (Return -1))"));
    const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(qor::CPropTable());
    ASSERT_TRUE(instance);
    EXPECT_EQ(2, instance->GetPassVariation(p));
    EXPECT_EQ(1u << p, instance->GetPassMask());
    // The cache begins with one offset per variation, three in all. 0xFFFF marks a variation not
    // chosen so far. Offset 3 equals the size, so that segment is empty and sits right behind the
    // table.
    ASSERT_EQ(3u, instance->GetCache().size());
    EXPECT_EQ(0xFFFF, *instance->GetCache().get<unsigned short>(0));
    EXPECT_EQ(0xFFFF, *instance->GetCache().get<unsigned short>(1));
    EXPECT_EQ(3, *instance->GetCache().get<unsigned short>(2)) << "variation 2's segment begins at element 3";
    EXPECT_EQ(shader->GetVariationAt(2).GetID(), instance->GetPassIDs(p).first);

    // Nothing the script reads changed: the choice stands without a run.
    const int updates = mProgramC.mUpdates;
    Update(instance);
    EXPECT_EQ(2, instance->GetPassVariation(p));
    EXPECT_EQ(updates + 1, mProgramC.mUpdates) << "the cache of the kept variation is refreshed";

    // Changed without reselection: the stored choice is used.
    ASSERT_TRUE(Set(instance, "Mode", 0u));
    Update(instance, false, false);
    EXPECT_EQ(2, instance->GetPassVariation(p));
    // With the flag gone, a later update has no sign that Mode was changed, although the choice
    // still belongs to the old value.
    EXPECT_EQ(0u, instance->GetParams().mRaw.entry(1)->mFlags) << "every modified flag is cleared";

    // The same value is set again on purpose: it marks Mode as modified once more, and the
    // following update then runs the script and picks variation 0.
    ASSERT_TRUE(Set(instance, "Mode", 0u));
    Update(instance);
    EXPECT_EQ(0, instance->GetPassVariation(p));
    EXPECT_EQ(3, *instance->GetCache().get<unsigned short>(0))
        << "segments of programs without cache elements are empty";

    // No case matches 5, so the script returns -1 and the bit of the pass is cleared.
    ASSERT_TRUE(Set(instance, "Mode", 5u));
    Update(instance);
    EXPECT_EQ(-1, instance->GetPassVariation(p));
    EXPECT_EQ(0u, instance->GetPassMask());

    // An index the shader does not have leaves the instance out of the pass.
    ASSERT_TRUE(Set(instance, "Mode", 7u));
    Update(instance);
    EXPECT_EQ(-1, instance->GetPassVariation(p));
    EXPECT_EQ(0u, instance->GetPassMask());
}

TEST_F(InstanceCore, IdsFollowTheValuesAndTheShader)
{
    CRefPtr<CShader> first = MakeShader("First");
    CRefPtr<CShader> second = MakeShader("Second");
    // Both shaders get the same constant and value, so a difference between the instance ids can
    // come only from the shaders.
    for (CShader* s : {first.get(), second.get()}) s->AddConstant(true, Name("Value"), 4u, false);
    const CRefPtrConst<CShaderInstance> a = first->GetInstance(qor::CPropTable());
    const CRefPtrConst<CShaderInstance> b = second->GetInstance(qor::CPropTable());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->GetID(), b->GetID());

    const qor::ptable& params = a->GetParams();
    const std::uint32_t data = params.mRaw.compute_data_crc32();
    const std::uint32_t id = first->GetID();
    // The shader id is split low byte first by shifts, which gives the same four bytes on hosts of
    // either byte order.
    const unsigned char bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    // The instance id is the CRC of the values continued over the shader id: the finished CRC is
    // inverted back to its running state, fed four more bytes and inverted again.
    EXPECT_EQ(~qor::vyn::UpdateCRC32(~data, bytes, 4), a->GetID());
    EXPECT_EQ(a->GetID(), CShaderInstance::ComputeInstanceID(params, first.get()));

    const CRefPtrConst<CShaderInstance> clone = a->Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(a, clone);
    EXPECT_EQ(a->GetID(), clone->GetID());
    EXPECT_EQ(1u, first->GetInstanceCount()) << "a clone is not on the shader's list";
    // An instance that was not initialised has no shader to clone for and gives a null reference.
    EXPECT_FALSE(CShaderInstance().Clone());
}

TEST_F(InstanceCore, FindTakesTheFirstSlotOfADefinition)
{
    CRefPtr<CShader> shader = MakeShader("Find");
    shader->AddConstant(true, Name("Twice"), 1u, false);
    qor::CPropTable table = shader->GetConstants().Clone();
    // Add appends a second slot of the same name instead of replacing the first, so the table
    // holds "Twice" with 1 and with 2; Find must return the earlier slot.
    table.Add(Name("Twice"), 2u);
    CShaderInstance instance;
    ASSERT_TRUE(instance.Init(*table.GetPTable(), shader.get()));
    EXPECT_EQ(1, instance.Find(qor::CPropDef(Name("Twice"), qor::PropTypeOf<std::uint32_t>())));
    EXPECT_EQ(-1, instance.Find(qor::CPropDef(Name("Absent"), qor::PropTypeOf<std::uint32_t>())));
    instance.mShader.reset();
}

// Bound by address to the callback of the texture, so one call stands for one invalidation.
struct TCallbackCount {
    int mCalls = 0;
    void Called(const qor::gal::CBakedTexture*) { ++mCalls; }
};

TEST_F(InstanceCore, BakedPassInvalidatesItsTextureOnceWhenItsIdsChange)
{
    CRefPtr<CShader> shader = MakeShader("Baking");
    qor::res::CUnmanagedRes doc;
    ASSERT_TRUE(ParseText("{ .Reflection [ BakedTexture2D 1 Mirror ] .Mode [ Unsigned 1 0 ] }", doc));
    ASSERT_TRUE(shader->_AddConstants(qor::res::CResLock(&doc)));
    const std::uint32_t mirror = static_cast<std::uint32_t>(mManager->FindPass(Name("Mirror")).mIndex);
    // The constant's declaration alone marks Mirror as a baked pass, before the shader has a
    // script for it; the slot is the place of Reflection among the constants.
    EXPECT_EQ(1u << mirror, shader->mBakedPasses);
    EXPECT_EQ(1, shader->mBakedSlots[mirror]);
    shader->AddVariation(CVariation(TPixelMode(), &mProgramA));
    // Same program, different pixel mode: the switch between the two has to show in the ids of the
    // pass, not in the program.
    shader->AddVariation(CVariation(TPixelMode(false), &mProgramA));
    ASSERT_TRUE(shader->AddPass(Name("Mirror"), "(Switch (Get Mode) 0 (Return +0) (Return +1))"));

    TBakedRef baked(mManager->CreateBakedTexture(Name("Baked"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
    ASSERT_TRUE(baked);
    TCallbackCount count;
    ASSERT_TRUE(baked->AddCallback(qor::gal::CBakedTexture::TCallback(&count, &TCallbackCount::Called)));
    // Set by hand in place of a real bake, since an invalidation is reported only for a texture
    // that is baked.
    baked->mBaked = true;

    const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(With(*shader, "Reflection", baked));
    ASSERT_TRUE(instance);
    EXPECT_EQ(1, count.mCalls) << "the stored ids start unset, so the first update invalidates";
    EXPECT_FALSE(baked->mBaked);

    baked->mBaked = true;
    Update(instance, false, true);
    EXPECT_EQ(1, count.mCalls) << "unchanged ids leave the texture alone";
    EXPECT_TRUE(baked->mBaked);

    ASSERT_TRUE(Set(instance, "Mode", 1u));
    Update(instance);
    EXPECT_EQ(2, count.mCalls) << "another variation";
    EXPECT_FALSE(baked->mBaked);

    // The ids change again, back to variation 0, but the flag is still false from the last
    // invalidation, so the count stays at 2.
    Set(instance, "Mode", 0u);
    Update(instance);
    EXPECT_EQ(2, count.mCalls) << "a texture that is not baked is not told again";
}

} // namespace
} // namespace shadertest
