// Render primitives: identity of a draw's matrices and palette, binding the
// variation's pixel mode and program, and refusing geometry that lacks a
// stream the program needs. GL calls are recorded, none sent.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gal/Geometry.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/RenderAPI.h"
#include "gal/Variation.h"
#include "gal/RenderPrimitive.h"
#include "gal/base/StateManagerBase.h"
#include "rendertarget_fixture.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"

namespace {

using qor::GMat3x4;
using qor::GMat4x4;
using qor::gal::CGeometry;
using qor::gal::CRenderAPI;
using qor::gal::CRenderPrimitive;
using qor::gal::CVariation;
using qor::gal::TPixelMode;
using qor::gal::GLES::CRenderTarget;
using Skin = qor::dtl::TStrideConstIterator<GMat3x4<float>>;

// A program needing `streams` that records what each draw hands it. It lives
// on the stack: its own reference keeps the variations' from deleting it.
class CRecordingProgram : public qor::gal::CProgramBase {
public:
    explicit CRecordingProgram(std::uint32_t streams)
    {
        mStreams = streams;
        AddRef();
    }
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase*) const override
    {
        return true;
    }
    bool Draw(int first, int last, const GMat3x4<float>* object, const GMat3x4<float>* world2cam,
              const GMat4x4<float>* cam2view, Skin skin, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        mDraws.push_back({first, last});
        mObject = object;
        mWorld2Cam = world2cam;
        mCam2View = cam2view;
        mSkin = skin;
        return mAnswer;
    }
    bool mAnswer = true;
    mutable std::vector<std::pair<int, int>> mDraws;
    mutable const GMat3x4<float>* mObject = nullptr;
    mutable const GMat3x4<float>* mWorld2Cam = nullptr;
    mutable const GMat4x4<float>* mCam2View = nullptr;
    mutable Skin mSkin;
};

// A state manager that counts the pixel modes it is asked to make current.
class CCountingStates : public qor::gal::CStateManagerBase {
public:
    void _SetPixelMode(const TPixelMode& mode) override
    {
        ++mModeChanges;
        mPixelMode = mode;
    }
    int mModeChanges = 0;
};

class RenderPrimitiveTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        mGeometry.AddRef(); // a member: no reference may delete it
        mTarget = qor::vyn::mem::New<CRenderTarget>(nullptr);
        ASSERT_NE(nullptr, mTarget);
        CRenderAPI::mError.clear();
    }
    void TearDown() override
    {
        mParams.clear();
        qor::vyn::mem::Delete(mTarget);
        CRenderAPI::mError.clear();
    }
    // The shader's parameter table: the geometry first.
    void UseGeometry(std::uint32_t vertexFormat)
    {
        mGeometry.mVertexFormat = vertexFormat;
        const qor::dtl::CRefPtrConst<CGeometry> ref(&mGeometry);
        ASSERT_NE(nullptr, mParams.push_back(qor::CPropDef(g2test::Name("Geometry"),
                                                           qor::PropTypeOf<qor::dtl::CRefPtrConst<CGeometry>>()),
                                             &ref));
    }
    CRenderPrimitive Primitive(const CVariation& variation, qor::dtl::TBaseStrideIterator skin = {},
                               const GMat3x4<float>* object = nullptr)
    {
        return CRenderPrimitive(mParams, qor::dtl::typed_buffer::const_iterator(), variation, object, &mWorld2Cam,
                                &mCam2View, skin, 0, nullptr);
    }
    qor::gal::CStateManagerBase* States() { return mTarget->GetStateManager(); }

    CGeometry mGeometry{g2test::Name("Mesh"), nullptr};
    qor::ptable mParams;
    CRenderTarget* mTarget = nullptr;
    GMat3x4<float> mObject{};
    GMat3x4<float> mWorld2Cam{};
    GMat4x4<float> mCam2View{};
    GMat3x4<float> mSkinMatrices[4]{};
};

TEST_F(RenderPrimitiveTest, TakesTheGeometryFromTheFirstParameter)
{
    CRecordingProgram program(0x3);
    const CVariation variation(TPixelMode(), &program);
    EXPECT_EQ(Primitive(variation).mGeometry, nullptr); // an empty table
    UseGeometry(0x3);
    EXPECT_EQ(Primitive(variation).mGeometry, &mGeometry);
}

TEST_F(RenderPrimitiveTest, EmptyRangeDrawsNothing)
{
    CRecordingProgram program(0x3);
    const CVariation variation(TPixelMode(), &program);
    UseGeometry(0x3);
    const CRenderPrimitive p = Primitive(variation);
    ASSERT_TRUE(p.Bind(States()));
    mRec.Clear();
    EXPECT_TRUE(p.Draw(5, 5, mTarget));
    EXPECT_TRUE(program.mDraws.empty());
    EXPECT_TRUE(mRec.Calls().empty());
}

TEST_F(RenderPrimitiveTest, DrawHandsTheProgramItsMatricesAndSkin)
{
    CRecordingProgram program(0x43);
    const CVariation variation(TPixelMode(), &program);
    UseGeometry(0x63);
    const Skin skin(mSkinMatrices, 4);
    const CRenderPrimitive p = Primitive(variation, skin, &mObject);
    ASSERT_TRUE(p.Bind(States()));
    EXPECT_TRUE(p.Draw(0, 2, mTarget));
    ASSERT_EQ(program.mDraws.size(), 1u);
    EXPECT_EQ(program.mDraws[0], (std::pair<int, int>(0, 2)));
    EXPECT_EQ(program.mObject, &mObject);
    EXPECT_EQ(program.mWorld2Cam, &mWorld2Cam);
    EXPECT_EQ(program.mCam2View, &mCam2View);
    EXPECT_EQ(program.mSkin.size(), 4u);
    EXPECT_EQ(program.mSkin.mBegin, reinterpret_cast<unsigned char*>(mSkinMatrices));

    program.mAnswer = false; // the program's answer is the draw's
    EXPECT_FALSE(p.Draw(0, 2, mTarget));
    EXPECT_TRUE(CRenderAPI::mError.empty());
}

// A skin of another element type reaches the program empty, but still counts
// in the identity and the layout key.
TEST_F(RenderPrimitiveTest, SkinOfAnotherTypeIsPassedEmpty)
{
    CRecordingProgram program(0x3);
    const CVariation variation(TPixelMode(), &program);
    UseGeometry(0x3);
    float floats[12] = {};
    const qor::dtl::TStrideConstIterator<float> wrong(floats, 3, 16);
    const CRenderPrimitive p = Primitive(variation, wrong);
    ASSERT_TRUE(p.Bind(States()));
    ASSERT_TRUE(p.Draw(0, 1, mTarget));
    EXPECT_TRUE(program.mSkin.empty());
    EXPECT_EQ(p.mLayoutKey, 3u * 256u);
    EXPECT_NE(p.mID, Primitive(variation).mID);
}

TEST_F(RenderPrimitiveTest, IdentityFollowsSkinStartMatricesAndPalette)
{
    CRecordingProgram program(0x3);
    const CVariation variation(TPixelMode(), &program);
    const Skin skin(mSkinMatrices, 4);
    const Skin shorter(mSkinMatrices, 2);
    const Skin later(mSkinMatrices + 1, 3);
    GMat3x4<float> otherObject{};

    const CRenderPrimitive base = Primitive(variation, skin, &mObject);
    EXPECT_EQ(base.mID, Primitive(variation, skin, &mObject).mID);
    EXPECT_EQ(base.mID, Primitive(variation, shorter, &mObject).mID); // only the start counts
    EXPECT_NE(base.mID, Primitive(variation, later, &mObject).mID);
    EXPECT_NE(base.mID, Primitive(variation, skin, &otherObject).mID);
    EXPECT_NE(base.mID, Primitive(variation, skin, nullptr).mID);

    EXPECT_EQ(base.mLayoutKey, 4u * 256u);
    EXPECT_EQ(Primitive(variation).mLayoutKey, 0u);
    EXPECT_TRUE(base.GetPalette().empty());
    EXPECT_EQ(base.GetPalette().mBegin, nullptr);
}

// The batcher draws records of one identity with the first one's matrices: a
// key shared by two objects would draw one where the other stands. Draws of
// neighbouring objects (one pool of matrices) or of one object with
// neighbouring skin starts all get keys of their own, and equal records
// equal keys.
TEST_F(RenderPrimitiveTest, NeighbouringMatricesNeverShareAnIdentity)
{
    CRecordingProgram program(0x3);
    const CVariation variation(TPixelMode(), &program);
    std::vector<GMat3x4<float>> pool(4096);
    std::unordered_set<std::uint32_t> objects;
    std::unordered_set<std::uint32_t> skins;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const CRenderPrimitive p = Primitive(variation, {}, &pool[i]);
        EXPECT_EQ(p.mID, Primitive(variation, {}, &pool[i]).mID);
        objects.insert(p.mID);
        skins.insert(Primitive(variation, Skin(&pool[i], 1), &mObject).mID);
    }
    EXPECT_EQ(objects.size(), pool.size());
    EXPECT_EQ(skins.size(), pool.size());
}

TEST_F(RenderPrimitiveTest, MissingStreamsAreReported)
{
    CRecordingProgram needsNormalsAndUVs(0x47); // index, position, normal, texture coordinates 0
    const CVariation variation(TPixelMode(), &needsNormalsAndUVs);
    UseGeometry(0x23); // index, position, colour 0
    const CRenderPrimitive p = Primitive(variation);
    ASSERT_TRUE(p.Bind(States()));
    mRec.Clear();
    EXPECT_FALSE(p.Draw(0, 2, mTarget));
    EXPECT_TRUE(needsNormalsAndUVs.mDraws.empty());
    EXPECT_TRUE(mRec.Calls().empty());
    EXPECT_STREQ(CRenderAPI::mError.c_str(), "Mesh doesn't have required streams!!\nMissing [ Normal TexUV0 ]\n");

    // A later refused draw replaces the report.
    CRecordingProgram needsSkin(0x703);
    const CVariation skinned(TPixelMode(), &needsSkin);
    const CRenderPrimitive q = Primitive(skinned);
    ASSERT_TRUE(q.Bind(States()));
    EXPECT_FALSE(q.Draw(0, 1, mTarget));
    EXPECT_STREQ(CRenderAPI::mError.c_str(), "Mesh doesn't have required streams!!\nMissing [ Bone Weight SkinRot ]\n");
}

TEST_F(RenderPrimitiveTest, ReportNamesEveryStream)
{
    char text[256];
    qor::gal::FormatMissingStreams(text, sizeof text, 0x7FF, 0);
    EXPECT_STREQ(text, "Mesh doesn't have required streams!!\nMissing [ Index Position Normal Tangent BiTangent Color0 "
                       "TexUV0 TexUV1 Bone Weight SkinRot ]\n");
    char small[8];
    EXPECT_EQ(qor::gal::FormatMissingStreams(small, sizeof small, 0x7FF, 0), 7u); // cut, terminated
    EXPECT_STREQ(small, "Mesh do");
    EXPECT_EQ(qor::gal::GetStreamReportName(11), nullptr);
}

TEST_F(RenderPrimitiveTest, BindSendsThePixelModeOnlyWhenItDiffers)
{
    CCountingStates states;
    ASSERT_TRUE(states.Init(nullptr));
    CRecordingProgram program(0x3);
    const CVariation same(TPixelMode(), &program);
    TPixelMode additive;
    additive.mBlendMode = TPixelMode::Additive;
    additive.ComputeID();
    const CVariation blended(additive, &program);
    UseGeometry(0x3);

    EXPECT_TRUE(Primitive(same).Bind(&states));
    EXPECT_EQ(states.mModeChanges, 0);
    EXPECT_EQ(states.GetProgram(), &program);
    EXPECT_EQ(states.mGeometry, &mGeometry);
    EXPECT_TRUE(Primitive(blended).Bind(&states));
    EXPECT_EQ(states.mModeChanges, 1);
    EXPECT_EQ(states.GetPixelMode().mID, additive.mID);
    EXPECT_TRUE(Primitive(blended).Bind(&states));
    EXPECT_EQ(states.mModeChanges, 1);
}

// A variation without a program: Bind answers false and the state manager
// keeps its program; a draw with nothing bound is refused, not crashed.
TEST_F(RenderPrimitiveTest, VariationWithoutProgram)
{
    const CVariation empty(TPixelMode(), nullptr);
    UseGeometry(0x3);
    const CRenderPrimitive p = Primitive(empty);
    EXPECT_FALSE(p.Bind(States()));
    EXPECT_EQ(States()->GetProgram(), nullptr);
    EXPECT_FALSE(p.Draw(0, 3, mTarget));
    EXPECT_FALSE(p.Draw(0, 3, nullptr));

    CRecordingProgram program(0x3);
    const CVariation with(TPixelMode(), &program);
    ASSERT_TRUE(Primitive(with).Bind(States()));
    EXPECT_FALSE(p.Bind(States()));
    EXPECT_EQ(States()->GetProgram(), &program);
}

} // namespace
