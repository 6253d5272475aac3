// The texture base and the public texture handle.
#include <gtest/gtest.h>

#include "gal/RenderAPI.h"
#include "gal/api/galTexture.h"
#include "gal/base/TextureBase.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using qor::galTexture;
using qor::gal::CTextureBase;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// A texture that records its deletion instead of freeing itself.
class CTestTexture : public CTextureBase {
public:
    // Without a counter the deletion goes unrecorded, which suits tests that do not look at it.
    explicit CTestTexture(int* deleted = nullptr)
        : CTextureBase(HStr("TestTexture"), nullptr, qor::gal::CRenderAPI::NextDetachedSerial()), mDeleted(deleted)
    {}
    // The textures in these tests live on the stack, so losing the last reference may only be
    // counted; freeing the memory would be an error.
    void DeleteMe() override
    {
        if (mDeleted) ++*mDeleted;
    }
    bool Init2D(unsigned w, unsigned h, unsigned mips, const HStr& format, qor::gal::EFilterType, qor::gal::EFilterType,
                qor::gal::EWrapType, qor::gal::EWrapType, const qor::dtl::TBaseStrideIterator*) override
    {
        mWidth = w;
        mHeight = h;
        mMips = mips;
        mFormat = format;
        // Four bytes per pixel for the top level alone: 8 by 4 gives 128, whatever the number of
        // mips.
        mMemSize = w * h * 4;
        mHasAlpha = true;
        return CTextureBase::Init();
    }
    bool InitCUBE(unsigned, unsigned, const HStr&, qor::gal::EFilterType, qor::gal::EFilterType,
                  const qor::dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool Init(const qor::res::CResLock&) override { return false; }

    int* mDeleted;
};

class TextureBaseTest : public ::testing::Test {
protected:
    // Texture names and formats are hash strings, so the string manager is set up before a test
    // body creates one.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
};

TEST_F(TextureBaseTest, StartsEmptyAndEndResetsEveryField)
{
    CTestTexture t;
    EXPECT_EQ(t.GetKind(), 0u);
    EXPECT_FALSE(t.IsLoaded());
    EXPECT_EQ(t.mWidth, 0u);
    EXPECT_TRUE(t.mFormat.IsEmpty());
    EXPECT_TRUE(t.mHasAlpha);

    ASSERT_TRUE(t.Init2D(8, 4, 1, HStr("R8G8B8A8"), qor::gal::Linear, qor::gal::Nearest, qor::gal::Repeat,
                         qor::gal::Clamp, nullptr));
    // Init2D leaves depth and type alone, so they are set by hand. Alpha is set to false because
    // its starting value is true, and otherwise its reset in End could not be seen.
    t.mDepth = 2;
    t.mType = CTextureBase::eTypeCube;
    t.mHasAlpha = false;
    EXPECT_TRUE(t.IsLoaded());

    t.End();
    EXPECT_EQ(t.mWidth, 0u);
    EXPECT_EQ(t.mHeight, 0u);
    EXPECT_EQ(t.mDepth, 0u);
    EXPECT_EQ(t.mMemSize, 0u);
    EXPECT_EQ(t.mType, 0u);
    EXPECT_TRUE(t.mFormat.IsEmpty());
    EXPECT_EQ(t.mMips, 0u);
    EXPECT_TRUE(t.mHasAlpha);
    EXPECT_FALSE(t.IsLoaded());
}

TEST_F(TextureBaseTest, HandlesCountReferences)
{
    int deleted = 0;
    CTestTexture t(&deleted);
    {
        // The texture itself is not const; the cast is what selects the read-only constructor.
        galTexture readOnly(static_cast<const CTextureBase*>(&t));
        EXPECT_TRUE(readOnly.IsReadOnly());
        EXPECT_EQ(readOnly.GetWritable(), nullptr);
        EXPECT_EQ(readOnly.Get(), &t);
        galTexture writable(&t);
        EXPECT_FALSE(writable.IsReadOnly());
        EXPECT_EQ(writable.GetWritable(), &t);
        EXPECT_EQ(t.GetRefCount(), 2);
        galTexture copy(readOnly);
        EXPECT_TRUE(copy.IsReadOnly());
        EXPECT_EQ(t.GetRefCount(), 3);
        // Assignment carries over the writable state as well as the pointer. Both handles refer to
        // t, so one reference is taken and one given back, and the count stays at 3.
        copy = writable;
        EXPECT_FALSE(copy.IsReadOnly());
        EXPECT_EQ(t.GetRefCount(), 3);
    }
    // The three handles are gone at the end of the scope, and only the last one to go triggers
    // DeleteMe.
    EXPECT_EQ(t.GetRefCount(), 0);
    EXPECT_EQ(deleted, 1);

    // The cast picks the writable constructor, since a bare nullptr would fit both pointer types.
    galTexture none(static_cast<CTextureBase*>(nullptr));
    EXPECT_TRUE(none.IsEmpty());
}

// The new reference is taken before the old one goes: a handle assigned to
// itself (or to another handle on the same, last-referenced texture) keeps
// the texture alive.
TEST_F(TextureBaseTest, SelfAssignmentKeepsTheTexture)
{
    int deleted = 0;
    CTestTexture t(&deleted);
    CTestTexture other(&deleted);
    {
        galTexture h(&t);
        galTexture& alias = h;
        h = alias;
        // Releasing first would have taken the count from 1 to 0 and already counted a deletion
        // here.
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(t.GetRefCount(), 1);
        EXPECT_EQ(h.Get(), &t);

        galTexture o(&other);
        h = o; // the first texture's last reference goes
        EXPECT_EQ(deleted, 1);
        // Held by both o and h.
        EXPECT_EQ(other.GetRefCount(), 2);
    }
    // Both handles release the second texture, 2 to 0, which adds one deletion to the first
    // texture's.
    EXPECT_EQ(deleted, 2);
}

} // namespace
