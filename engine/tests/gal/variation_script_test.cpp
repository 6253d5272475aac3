// The graphics commands of pass scripts: Get, GetGlobal, GetSemantics,
// HasTexture, HasSemantics and IsValid, compiled by a shader against its
// constants and evaluated on instances.
#include "shader_fixture.h"

#include "gal/script/VariationScript.h"

namespace shadertest {
namespace {

class VariationScript : public CShaderFixture {
protected:
    void SetUp() override
    {
        CShaderFixture::SetUp();
        // A skip or fatal failure in the base SetUp only ends that function, so it is tested here
        // before mManager is used.
        if (IsSkipped() || HasFatalFailure()) return;
        mShader = MakeShader("Script");
        // The order of these calls decides the slots: Geometry already has slot 0, so Texture gets
        // 1, BlendMode 2 and Tint 3. Tests below rely on those numbers.
        mShader->AddConstant(true, Name("Texture"), TTextureRef(), false);
        mShader->AddConstant(true, Name("BlendMode"), Name("None"), false);
        mShader->AddConstant(true, Name("Tint"), qor::GVec4<float>(0, 0, 0, 0), false);
        mShader->AddConstant(true, Name("Baked"), TBakedRef(), false);
        mShader->AddConstant(true, Name("Scale"), 1.5f, false);
        // The false first argument makes Quality a global, which scripts read with GetGlobal; the
        // others are read with Get.
        mShader->AddConstant(false, Name("Quality"), 3u, false);
        // The order matters: a script's returned number selects the variation, so these two are
        // the answers 0 and 1.
        mShader->AddVariation(CVariation(TPixelMode(), &mProgramA));
        mShader->AddVariation(CVariation(TPixelMode(), &mProgramB));
    }
    void TearDown() override
    {
        // The shader is released before the base class takes the fixture down.
        mShader.reset();
        CShaderFixture::TearDown();
    }

    // Compiles `condition` into "(If condition (Return +1) Else (Return +0))"
    // for a pass of its own; false when it does not compile.
    bool Compile(const std::string& condition)
    {
        // Each condition gets a fresh pass, so one shader can hold many. mPass changes even if
        // compiling fails, and then names the refused pass.
        mPass = qor::CreateStrId("Test%d", mCount++);
        return mShader->AddPass(mPass, ("(If " + condition + " (Return +1) Else (Return +0))").c_str());
    }
    // The condition's value on the instance of `params` (empty: defaults).
    bool Eval(const qor::CPropTable& params = qor::CPropTable())
    {
        const CRefPtrConst<CShaderInstance> instance = mShader->GetInstance(params);
        EXPECT_TRUE(instance);
        // A missing instance also returns false, but the failed expectation above keeps it from
        // passing as a real answer.
        if (!instance) return false;
        Update(instance, true, true); // a shared instance may predate the pass
        return instance->GetPassVariation(static_cast<std::uint32_t>(mManager->FindPass(mPass).mIndex)) == 1;
    }

    CRefPtr<CShader> mShader;
    qor::vyn::HashString<qor::vyn::CHStrMgrNS> mPass;
    int mCount = 0;
};

TEST_F(VariationScript, GetResolvesNamesAndTypesAtCompileTime)
{
    EXPECT_FALSE(Compile("(Eq (Get Missing) 1)")) << "no constant of that name";
    EXPECT_FALSE(Compile("(Get)"));
    EXPECT_FALSE(Compile("(Eq (Get \"BlendMode\") None)")) << "the name must be an id";

    EXPECT_FALSE(Compile("(Eq (Get Tint) 1)")) << "a four-component vector is not readable";
    // mPass still names the pass whose script was just refused; a further Compile in between would
    // move it on.
    const std::uint32_t p = static_cast<std::uint32_t>(mManager->FindPass(mPass).mIndex);
    ASSERT_EQ(1u, mShader->GetScriptParams(p)->size()) << "its slot is listed all the same";
    EXPECT_EQ(3u, (*mShader->GetScriptParams(p))[0]);

    // The lower-case get is accepted as a command name. BlendMode defaults to None, so the
    // condition holds only once an instance overrides it.
    ASSERT_TRUE(Compile("(NEq (get BlendMode) None)"));
    EXPECT_FALSE(Eval());
    EXPECT_TRUE(Eval(With(*mShader, "BlendMode", Name("Additive"))));

    // The default 1.5 reaches the bound of 1.0, the override 0.5 does not.
    ASSERT_TRUE(Compile("(GEq (Get Scale) 1.0)"));
    EXPECT_TRUE(Eval());
    EXPECT_FALSE(Eval(With(*mShader, "Scale", 0.5f)));

    ASSERT_TRUE(Compile("(Eq (GetGlobal Quality) 3)"));
    EXPECT_TRUE(Eval());
    EXPECT_FALSE(Compile("(Eq (GetGlobal Scale) 1.5)")) << "no global of that name";
}

TEST_F(VariationScript, TextureAndBakedTexturePresence)
{
    ASSERT_TRUE(Compile("(HasTexture (Get Texture))"));
    EXPECT_FALSE(Eval());
    EXPECT_TRUE(Eval(With(*mShader, "Texture", TTextureRef(mManager->GetWhiteTexture()))));
    // The argument's type is checked while compiling: Scale is a float, so the script is refused
    // instead of answering false.
    EXPECT_FALSE(Compile("(HasTexture (Get Scale))"));

    ASSERT_TRUE(Compile("(IsValid (Get Baked))"));
    EXPECT_FALSE(Eval());
    TBakedRef baked(mManager->CreateBakedTexture(Name("Baked"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
    ASSERT_TRUE(baked);
    // A reference to a baked texture is not enough for IsValid, its mBaked flag has to be set too.
    // Clearing the flag below turns the answer around with the reference unchanged.
    baked->mBaked = true;
    EXPECT_TRUE(Eval(With(*mShader, "Baked", baked)));
    baked->mBaked = false;
    EXPECT_FALSE(Eval(With(*mShader, "Baked", baked)));
    EXPECT_FALSE(Compile("(IsValid (Get Texture))"));
}

TEST_F(VariationScript, SemanticsOfTheGeometry)
{
    CRefPtr<qor::gal::CGeometry> full = MakeGeometry(0x2 | 0x4 | 0x40);
    CRefPtr<qor::gal::CGeometry> flat = MakeGeometry(0x2 | 0x40);
    const qor::CPropTable withFull = With(*mShader, "Geometry", TGeometryRef(full.get()));
    const qor::CPropTable withFlat = With(*mShader, "Geometry", TGeometryRef(flat.get()));

    // Position is 0x2 and Normal 0x4, so the number 6 asks for the same as the list of both. The
    // full geometry has 0x46, the flat one 0x42 and so no normal. An empty list asks for nothing,
    // yet is still false without a geometry, whose semantics read as 0.
    struct {
        const char* mCondition;
        bool mFull;
        bool mFlat;
        bool mNone;
    } const kCases[] = {
        {"(HasSemantics (Get Geometry) [ Position Normal ])", true, false, false},
        {"(HasSemantics (Get Geometry) 6)", true, false, false},
        {"(HasSemantics (Get Geometry) [ ])", true, true, false},
        {"(HasSemantics (Get Geometry) \"Position\")", true, true, false},
        {"(Eq (GetSemantics (Get Geometry)) 0x46)", true, false, false},
        {"(Eq (GetSemantics (Get Geometry)) 0)", false, false, true},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(Compile(c.mCondition)) << c.mCondition;
        EXPECT_EQ(c.mFull, Eval(withFull)) << c.mCondition;
        EXPECT_EQ(c.mFlat, Eval(withFlat)) << c.mCondition;
        EXPECT_EQ(c.mNone, Eval()) << c.mCondition;
    }
    // Indices has no stream bit, as the last line of this test shows, so a list naming it is
    // refused as a whole.
    EXPECT_FALSE(Compile("(HasSemantics (Get Geometry) [ Position Indices ])"));
    EXPECT_FALSE(Compile("(HasSemantics (Get Texture) [ Position ])"));
    EXPECT_FALSE(Compile("(HasSemantics (Get Geometry))"));
    EXPECT_FALSE(Compile("(Eq (GetSemantics (Get Texture)) 0)"));

    // The lookup ignores case, and a name without a stream gives 0 instead of an error.
    EXPECT_EQ(0x2u, qor::gal::GetStreamBit(Name("position")));
    EXPECT_EQ(0x400u, qor::gal::GetStreamBit(Name("SkinRot")));
    EXPECT_EQ(0u, qor::gal::GetStreamBit(Name("Indices")));
}

// Evaluation checks the slot against the table it is given: a table that
// holds another type there answers the default instead of being misread.
TEST_F(VariationScript, EvaluationNeverMisreadsATable)
{
    ASSERT_TRUE(Compile("(NEq (Get BlendMode) None)"));
    const std::uint32_t p = static_cast<std::uint32_t>(mManager->FindPass(mPass).mIndex);
    qor::CPropTable other;
    ASSERT_TRUE(other.MakeImp());
    // Added in the shader's slot order, so BlendMode is slot 2 here as well, but holds an unsigned
    // number where the script was compiled for a name.
    other.Add(Name("Geometry"), TGeometryRef());
    other.Add(Name("Texture"), TTextureRef());
    other.Add(Name("BlendMode"), 99u);
    CShaderInstance probe;
    probe.mShader = mShader.get();
    probe.GetParams().assign(*other.GetPTable());
    probe.GetParams().mRaw.entry(2)->mFlags = 1;
    // The mistyped slot reads as an empty name. That differs from None, so NEq is true and the
    // script returns 1.
    EXPECT_EQ(1, mShader->GetVariation(p, probe)) << "the empty name is not None";
    probe.mShader.reset();
}

} // namespace
} // namespace shadertest
