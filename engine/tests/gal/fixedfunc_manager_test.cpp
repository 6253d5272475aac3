// Programs of fixed-function descriptions made through the render manager:
// the shader receives the samplers' constants, the program is cached under
// the description's key and drawn from the generated GLSL.
#include "rendermanager_fixture.h"

#include "gal/FPProgramDesc.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/ProgramCache.h"
#include "gal/Shader.h"

namespace {

using namespace qor::gal;
using qor::dtl::CRefPtr;
using qor::dtl::CRefPtrConst;
using qortest::Name;
using CSampler = CFPProgramDesc::CSampler;
using TPart = TCombiner::TPartialCombiner;

// A one-stage description is handed to the render manager together with a shader, and the tests
// look at what that leaves behind: constants in the shader's own table or in the global one, and
// an entry in the program cache. Local constants go to the shader, the others to the globals.
// Because the key depends on what those tables hold, it is computed both before and after the
// program is made. The second test follows descriptions that are refused and must not add to the
// cache.
class FixedFuncManager : public qortest::CRenderFixture {
protected:
    void TearDown() override
    {
        // The reference is released before the base fixture takes down its own state, so the
        // shader is not held beyond that point by this class.
        mShader = nullptr;
        qortest::CRenderFixture::TearDown();
    }
    // The fixture keeps the reference and returns a plain pointer, so callers must not use it
    // after another call or after `TearDown`.
    CShader* MakeShader(const char* name)
    {
        mShader = mManager->CreateShader(Name(name), TResourceLoader(), qor::dtl::any(), false);
        return mShader.get();
    }
    // The texture and the offset are local, the tint is not, so one description fills both tables.
    static CFPProgramDesc Desc()
    {
        CSampler s;
        TCombiner c;
        c.SetRGB(TPart(TCombiner::Modulate, TCombiner::Texture, TCombiner::Constant));
        c.SetAlpha(TPart(TCombiner::Replace, TCombiner::Texture));
        s.SetCombiner(c);
        s.mTexture.mName = Name("FFDiffuse");
        s.mTexture.mLocal = true;
        s.mTexCoordSlot = 6;
        // The slot and its flag bit are set together by hand, as no `Load` derives them here.
        s.mFlags |= 1u << 6;
        s.mConstant.mName = Name("FFTint");
        s.mConstant.mLocal = false;
        s.mConstant.mValue = TColor(0.5f, 0.25f, 1.0f, 1.0f);
        s.mUOffset.mName = Name("FFScroll");
        s.mUOffset.mLocal = true;
        s.mUOffset.mValue = 0.125f;
        CFPProgramDesc d;
        EXPECT_TRUE(d.GetSamplers().push_back(s));
        return d;
    }

    CRefPtr<CShader> mShader;
};

} // namespace

TEST_F(FixedFuncManager, TheShaderGetsTheConstantsAndTheProgramIsCached)
{
    CShader* shader = MakeShader("FixedFunc");
    const CFPProgramDesc desc = Desc();
    // Taken while the tables do not yet hold the constants, for comparison with the key after
    // `GetProgram`.
    const auto before = desc.ComputeID(shader);
    CProgramCache& cache = mManager->GetProgramCache();
    const std::uint32_t programs = cache.GetProgramCount();

    const CRefPtrConst<CProgramBase> program = mManager->GetProgram(shader, desc);
    ASSERT_TRUE(program);
    EXPECT_EQ(cache.GetProgramCount(), programs + 1);
    const CProgram* p = static_cast<const CProgram*>(program.get());
    EXPECT_NE(p->GetProgramName(), 0u);
    // Mask 0x40 is bit 6, the slot the description gives its texture.
    EXPECT_EQ(p->GetStreams() & 0x40u, 0x40u); // texture coordinates 0

    const qor::CPropTable& local = shader->GetConstants();
    EXPECT_NE(local.Find(Name("FFDiffuse"), CFPProgramDesc::GetTexturePropType()),
              qor::CPropTableConst::INVALID_PROPERTY);
    const std::uint32_t scroll = local.Find(Name("FFScroll"), CFPProgramDesc::GetFloatPropType());
    ASSERT_NE(scroll, qor::CPropTableConst::INVALID_PROPERTY);
    // The description's default becomes the stored value when the constant is added to the table.
    EXPECT_EQ(*local.GetValueAs<float>(scroll), 0.125f);
    const qor::CPropTable& globals = mManager->GetGlobals();
    const std::uint32_t tint = globals.Find(Name("FFTint"), CFPProgramDesc::GetColorPropType());
    ASSERT_NE(tint, qor::CPropTableConst::INVALID_PROPERTY);
    EXPECT_EQ(*globals.GetValueAs<TColor>(tint), TColor(0.5f, 0.25f, 1.0f, 1.0f));

    // The key now finds the constants in the tables; asked again, the same
    // program comes back, also for a description differing only in defaults.
    EXPECT_FALSE(desc.ComputeID(shader) == before);
    CFPProgramDesc other = Desc();
    // Only the default colour differs, and defaults are not part of the key, so the lookup must
    // hit the existing entry and leave the count unchanged.
    other.GetSamplers()[0].mConstant.mValue = TColor();
    EXPECT_EQ(other.ComputeID(shader), desc.ComputeID(shader));
    EXPECT_EQ(mManager->GetProgram(shader, other).get(), program.get());
    EXPECT_EQ(cache.GetProgramCount(), programs + 1);
}

TEST_F(FixedFuncManager, DescriptionsThatGenerateNoProgramGiveNone)
{
    CShader* shader = MakeShader("FixedFuncBad");
    CProgramCache& cache = mManager->GetProgramCache();
    const std::uint32_t programs = cache.GetProgramCount();

    CFPProgramDesc tooMany = Desc();
    // Two copies added to the first make three samplers, which is more than a program accepts.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(tooMany.GetSamplers().push_back(tooMany.GetSamplers()[0]));
    EXPECT_FALSE(mManager->GetProgram(shader, tooMany));

    CFPProgramDesc colourSlot = Desc();
    colourSlot.GetSamplers()[0].mTexCoordSlot = 5;
    EXPECT_FALSE(mManager->GetProgram(shader, colourSlot));
    EXPECT_EQ(cache.GetProgramCount(), programs); // refused before the cache

    // A Dot3 alpha combiner has no GLSL form: refused by the generation,
    // before anything is compiled.
    CFPProgramDesc dot3 = Desc();
    TCombiner c = dot3.GetSamplers()[0].mCombiner;
    c.SetAlpha(TPart(TCombiner::Dot3, TCombiner::Texture, TCombiner::Constant));
    // The combiner is assigned directly, leaving the flags as they were; neither version names
    // PrimaryColor.
    dot3.GetSamplers()[0].mCombiner = c;
    EXPECT_FALSE(mManager->GetProgram(shader, dot3));
    EXPECT_EQ(cache.GetProgramCount(), programs);

    CProgram direct;
    // Bypassing the manager shows that the program itself also refuses three samplers, and that a
    // failed `Init` leaves no GL program name behind.
    EXPECT_FALSE(direct.Init(3, mManager, shader->GetConstants(), tooMany));
    EXPECT_EQ(direct.GetProgramName(), 0u);
}
