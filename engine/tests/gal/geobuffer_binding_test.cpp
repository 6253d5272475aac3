// Geometry buffers bound in the state cache: locking the bound data gives the
// stream of the buffer that bound it last and takes each buffer once; a
// refused lock leaves nothing locked. The vertex streams for attribute
// pointers come from the buffer object or, without one, from the CPU copy.

#include <gtest/gtest.h>

#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "gal/OpenGL_ES/GeometryBuffer.h"
#include "rendertarget_fixture.h"

namespace {

using qor::gal::CGeometryBuffer;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;

class GeoBufferBindingTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        ASSERT_TRUE(mStates.Init(nullptr));
        mA = CGeometryBuffer::Create(nullptr, 0x063, Buffer::Dynamic, 32);
        mB = CGeometryBuffer::Create(nullptr, 0x023, Buffer::Dynamic, 16);
        mA->AddRange(4, 6);
        mB->AddRange(4, 6);
    }
    qor::gal::GLES::CStateManager_GLES20 mStates;
    qor::dtl::CRefPtr<CGeometryBuffer> mA;
    qor::dtl::CRefPtr<CGeometryBuffer> mB;
};

TEST_F(GeoBufferBindingTest, LockedStreamsComeFromTheLastBinding)
{
    mStates.Bind(0x43, mA.get());
    mStates.Bind(0x20, mB.get());
    mStates.Bind(0x02, mA.get()); // the same buffer again: locked once
    qor::dtl::TBaseStrideIterator streams[Geometry::SlotCount];
    ASSERT_TRUE(mStates.LockBindedData(streams));
    EXPECT_EQ(mA->GetVertexData(), streams[Geometry::Position].mBegin);
    EXPECT_EQ(32u, streams[Geometry::Position].mStride);
    EXPECT_EQ(mB->GetVertexData() + 12, streams[Geometry::Color0].mBegin);
    EXPECT_EQ(16u, streams[Geometry::Color0].mStride);
    EXPECT_EQ(6u, streams[Geometry::Index].size());
    EXPECT_EQ(mA->GetVertexData() + 16, streams[Geometry::TexUV0].mBegin);
    EXPECT_TRUE(mStates.UnlockBindedData());
    EXPECT_EQ(0u, mA->GetVertexLock());
    EXPECT_EQ(0u, mA->GetIndexLock());
    EXPECT_EQ(0u, mB->GetVertexLock());
}

TEST_F(GeoBufferBindingTest, ARefusedLockLeavesNothingLocked)
{
    mStates.Bind(0x03, mA.get());
    mStates.Bind(0x20, mB.get());
    ASSERT_TRUE(mB->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots));
    qor::dtl::TBaseStrideIterator streams[Geometry::SlotCount];
    EXPECT_FALSE(mStates.LockBindedData(streams));
    EXPECT_EQ(0u, mA->GetVertexLock());
    EXPECT_EQ(0u, mA->GetIndexLock());
    mB->UnlockVertices();
}

TEST_F(GeoBufferBindingTest, VertexStreamsFromObjectOrCopy)
{
    qor::gal::GLES::TVertexStreams s;
    EXPECT_FALSE(qor::gal::GLES::GetVertexStreams(nullptr, 0x3, s));

    // No buffer object: the CPU copy, under a read lock until the release.
    ASSERT_TRUE(qor::gal::GLES::GetVertexStreams(mA.get(), 0x43, s));
    EXPECT_EQ(0u, s.mBufferObject);
    EXPECT_EQ(mA->GetVertexData() + 16, s.mData[Geometry::TexUV0]);
    EXPECT_EQ(nullptr, s.mData[Geometry::Color0]);
    EXPECT_EQ(Buffer::kRead, mA->GetVertexLock());
    qor::gal::GLES::TVertexStreams again;
    EXPECT_FALSE(qor::gal::GLES::GetVertexStreams(mA.get(), 0x43, again)) << "locks do not nest";
    qor::gal::GLES::ReleaseVertexStreams(mA.get(), s);
    EXPECT_EQ(0u, mA->GetVertexLock());

    // With a buffer object: byte offsets inside the vertex.
    auto* gles = static_cast<qor::gal::GLES::CGeometryBuffer*>(mA.get());
    gles->mVertexBuffer = 9; // recorded GL only: never sent
    ASSERT_TRUE(qor::gal::GLES::GetVertexStreams(mA.get(), 0x43, s));
    EXPECT_EQ(9u, s.mBufferObject);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(16), s.mData[Geometry::TexUV0]);
    EXPECT_EQ(32u, s.mStride[Geometry::TexUV0]);
    EXPECT_EQ(0u, mA->GetVertexLock());
    qor::gal::GLES::ReleaseVertexStreams(mA.get(), s);
    gles->mVertexBuffer = 0;
}

} // namespace
