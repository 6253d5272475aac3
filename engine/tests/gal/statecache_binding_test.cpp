// What the state manager records of bound geometry buffers and programs, and
// the GL calls its binding sends (recorded, not sent).

#include <string>
#include <vector>

#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/base/ProgramBase.h"
#include "rendertarget_fixture.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"

namespace {
namespace statecache_binding_test {

using qor::gal::CGeometryBuffer;
using qor::gal::GLES::CStateManager_GLES20;

// Buffers are only identities to the bindings: never dereferenced.
const CGeometryBuffer* Buffer(std::uintptr_t n) { return reinterpret_cast<const CGeometryBuffer*>(n * 64); }

// A program that needs the given streams and counts its constant loads.
class CStreamsProgram : public qor::gal::CProgramBase {
public:
    explicit CStreamsProgram(std::uint32_t streams) { mStreams = streams; }
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase* states) const override
    {
        ++mLoads;
        mStates = states;
        return true;
    }
    bool Draw(int, int, const qor::GMat3x4<float>*, const qor::GMat3x4<float>*, const qor::GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<qor::GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        return false;
    }
    mutable int mLoads = 0;
    mutable qor::gal::CStateManagerBase* mStates = nullptr;
};

class StateBindingTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        ASSERT_TRUE(mStates.Init(nullptr));
        mRec.Clear();
    }
    CStateManager_GLES20 mStates;
};

TEST_F(StateBindingTest, ABindingReplacesTheBindingsWhollyInsideIt)
{
    mStates.Bind(0x3, Buffer(1));
    mStates.Bind(0x7, Buffer(2));
    ASSERT_EQ(1u, mStates.mBoundBuffers.size());
    EXPECT_EQ(Buffer(2), mStates.mBoundBuffers[0].second);
    EXPECT_EQ(0x7u, mStates.mBoundStreams);

    mStates.Clear();
    mStates.Bind(0x3, Buffer(1));
    mStates.Bind(0x6, Buffer(3)); // bit 0 of A is not within 0x6: A stays
    ASSERT_EQ(2u, mStates.mBoundBuffers.size());
    EXPECT_EQ(Buffer(1), mStates.mBoundBuffers[0].second);
    EXPECT_EQ(Buffer(3), mStates.mBoundBuffers[1].second);
    EXPECT_EQ(0x7u, mStates.mBoundStreams);

    mStates.Unbind(Buffer(3));
    ASSERT_EQ(1u, mStates.mBoundBuffers.size());
    EXPECT_EQ(0x3u, mStates.mBoundStreams);
    EXPECT_TRUE(mRec.Calls().empty()); // bindings only record
}

TEST_F(StateBindingTest, ClearKeepsTheProgram)
{
    CStreamsProgram program(0x2);
    qor::ptable empty;
    ASSERT_TRUE(mStates.Bind(&program, empty, qor::dtl::typed_buffer::const_iterator()));
    mStates.Bind(0x3, Buffer(1));
    mStates.Clear();
    EXPECT_TRUE(mStates.mBoundBuffers.empty());
    EXPECT_EQ(0u, mStates.mBoundStreams);
    EXPECT_EQ(nullptr, mStates.mGeometry);
    EXPECT_EQ(&program, mStates.GetProgram());
}

TEST_F(StateBindingTest, ProgramBindTakesTheStreamsBothHavePlusIndex)
{
    qor::gal::CGeometry geometry(g2test::Name("Quad"), nullptr);
    geometry.AddRef(); // a stack object: no reference may delete it
    geometry.mVertexFormat = 0x62;
    qor::ptable params;
    const qor::dtl::CRefPtrConst<qor::gal::CGeometry> ref(&geometry);
    ASSERT_NE(nullptr, params.push_back(qor::CPropDef(g2test::Name("Geometry"),
                                                      qor::PropTypeOf<qor::dtl::CRefPtrConst<qor::gal::CGeometry>>()),
                                        &ref));

    CStreamsProgram program(0x262);
    mStates.Bind(0x400, Buffer(7));
    EXPECT_TRUE(mStates.Bind(&program, params, qor::dtl::typed_buffer::const_iterator()));
    EXPECT_EQ(0x63u, mStates.mBoundStreams); // bones and weights only when the geometry has them
    ASSERT_EQ(1u, mStates.mBoundBuffers.size());
    EXPECT_EQ(0x63u, mStates.mBoundBuffers[0].first);
    EXPECT_EQ(&geometry, mStates.mGeometry);
    EXPECT_EQ(1, program.mLoads);
    EXPECT_EQ(&mStates, program.mStates);
    params.clear();
}

TEST_F(StateBindingTest, StreamsNeedABoundGeometry)
{
    const CStateManager_GLES20::TAttribute table[] = {{0u, qor::gal::Geometry::Position}};
    EXPECT_FALSE(mStates.BindStreams(table, 1));
    EXPECT_TRUE(mRec.Calls().empty());
}

TEST_F(StateBindingTest, TextureUnitsAreMirrored)
{
    // Without a render manager a missing texture binds name 0, which every
    // unit already has after the defaults: nothing to send.
    mStates.SetTexture(nullptr);
    EXPECT_TRUE(mRec.Calls().empty());
    // A unit's mirror forgets a deleted name.
    mStates.mTextures[2].mName = 11;
    qor::gal::GLES::CStateManager::ForgetTextureNameEverywhere(11);
    EXPECT_EQ(0u, mStates.mTextures[2].mName);
}

TEST_F(StateBindingTest, ObjectsWithoutAGLObjectBindNoName)
{
    // Neither class has a GL object behind it: a bind of either sends name 0
    // (and a texture goes to the 2D target), whatever the object holds.
    CStreamsProgram program(0x2);
    program.mProgramID = 5;
    EXPECT_EQ(0u, qor::gal::GLES::ProgramName(&program));
    EXPECT_EQ(0u, qor::gal::GLES::ProgramName(nullptr));
    const auto texture = g2test::MakeSizedTexture(4, 4);
    texture->mType = qor::gal::CTextureBase::eTypeCube;
    EXPECT_EQ(0u, qor::gal::GLES::TextureName(texture.get()));
    EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE_2D), qor::gal::GLES::TextureTarget(texture.get()));
    EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE_2D), qor::gal::GLES::TextureTarget(nullptr));

    mStates.mTextures[0].mName = 9;
    mStates.SetTexture(texture.get());
    mStates.SetTexture(texture.get());
    const std::vector<std::string> binds = {"BindTexture(3553, 0)"};
    EXPECT_EQ(binds, mRec.Of("BindTexture"));
    const qor::ptable empty;
    ASSERT_TRUE(mStates.Bind(&program, empty, qor::dtl::typed_buffer::const_iterator()));
    for (const auto& call : mRec.Of("UseProgram")) EXPECT_EQ("UseProgram(0)", call);
}

} // namespace statecache_binding_test
} // namespace
