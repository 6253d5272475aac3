// Render-target pool: textures lent out by key and given back for reuse.
#include "rendermanager_fixture.h"

namespace {

using namespace qortest;
using qor::gal::CTextureBase;
using qor::gal::EFilterType;
using qor::gal::EWrapType;

using CTargetPool = CRenderFixture;

// Built on the first call, from inside a running test, and not while the program's static objects
// are set up.
const Name& Rgba()
{
    static const Name sName("R8G8B8A8");
    return sName;
}

// Takes plain ints so that a test can vary one enum value of the key at a time. The format is
// fixed, and the defaults give the zero value of each enum.
CTextureBase* Get(qor::gal::CRenderManager& m, std::uint32_t w, std::uint32_t h, int minF = 0, int magF = 0, int ws = 0,
                  int wt = 0)
{
    return m.GetTarget(w, h, Rgba(), EFilterType(minF), EFilterType(magF), EWrapType(ws), EWrapType(wt));
}

TEST_F(CTargetPool, TargetsAreLentOnceAndReusedAfterRelease)
{
    CTextureBase* a = Get(*mManager, 32, 16);
    CTextureBase* b = Get(*mManager, 32, 16);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b) << "a target in use is never lent twice";
    EXPECT_EQ(Name("CRenderManager::Target"), a->GetName());
    EXPECT_EQ(32u, a->mWidth);
    EXPECT_EQ(16u, a->mHeight);
    EXPECT_EQ(Rgba(), a->mFormat);

    mManager->ReleaseTarget(a);
    mManager->ReleaseTarget(a); // not in use any more: ignored
    // Only b is still lent. Had the second release counted, a could sit in the free list twice and
    // go to two callers.
    EXPECT_EQ(1u, mManager->mTargetsInUse.size());
    EXPECT_EQ(1u, mManager->mFreeTargets.size());
    // The key matches, so a moves back from the free list and no new texture is made.
    EXPECT_EQ(a, Get(*mManager, 32, 16));
    EXPECT_TRUE(mManager->mFreeTargets.empty());

    mManager->ReleaseTarget(mManager->GetWhiteTexture()); // never lent: ignored
    EXPECT_EQ(2u, mManager->mTargetsInUse.size());
}

TEST_F(CTargetPool, KeysDifferingInAnyValueNeverShareATexture)
{
    struct TRequest {
        const char* mWhat;
        std::uint32_t mW, mH;
        int mMin, mMag, mWrapS, mWrapT;
    };
    // Each differs from the first in one value; sizes 2048 apart are folded
    // to the same 11 bits of the packed word but are different keys.
    const TRequest requests[] = {
        {"base", 64, 32, 0, 0, 0, 0},
        {"min filter", 64, 32, 1, 0, 0, 0},
        {"mag filter", 64, 32, 0, 1, 0, 0},
        {"wrap s", 64, 32, 0, 0, 1, 0},
        {"wrap t", 64, 32, 0, 0, 0, 2},
        {"width + 2048", 64 + 2048, 32, 0, 0, 0, 0},
        {"height + 2048", 64, 32 + 2048, 0, 0, 0, 0},
    };
    std::vector<CTextureBase*> lent;
    for (const TRequest& r : requests) {
        CTextureBase* t = Get(*mManager, r.mW, r.mH, r.mMin, r.mMag, r.mWrapS, r.mWrapT);
        ASSERT_NE(nullptr, t) << r.mWhat;
        lent.push_back(t);
    }
    // A lent texture is not handed out again, so the loop above cannot show two keys being mixed
    // up. Only with all seven free at once does a lookup have a wrong texture to pick.
    for (CTextureBase* t : lent) mManager->ReleaseTarget(t);
    // Every request now finds exactly its own texture again.
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        const TRequest& r = requests[i];
        EXPECT_EQ(lent[i], Get(*mManager, r.mW, r.mH, r.mMin, r.mMag, r.mWrapS, r.mWrapT)) << r.mWhat;
    }
    EXPECT_TRUE(mManager->mFreeTargets.empty());
    // Index 5 is the "width + 2048" row, so this depends on the order of the table. 2112 and 64
    // share their low 11 bits, yet the texture must be 2112 wide.
    EXPECT_EQ(64u + 2048u, lent[5]->mWidth) << "the texture has its real size";
}

TEST_F(CTargetPool, ForEachTargetVisitsTargetsInUseThenFreeOnes)
{
    CTextureBase* a = Get(*mManager, 8, 8);
    CTextureBase* b = Get(*mManager, 16, 16);
    CTextureBase* c = Get(*mManager, 4, 4);
    // With b released, the expected order a, c, b differs from the order of creation.
    mManager->ReleaseTarget(b);
    struct TVisitor {
        std::vector<const CTextureBase*> mSeen;
        bool Visit(const CTextureBase* t)
        {
            mSeen.push_back(t);
            // False on the first visit only: the walk must still reach the other two, and their
            // true must not hide the first false in the result.
            return mSeen.size() != 1;
        }
    } visitor;
    EXPECT_FALSE(mManager->ForEachTarget(qor::dtl::delegate<bool(const CTextureBase*)>(&visitor, &TVisitor::Visit)));
    const std::vector<const CTextureBase*> expected = {a, c, b};
    EXPECT_EQ(expected, visitor.mSeen);
}

TEST_F(CTargetPool, ATargetThatCannotBeMadeIsNotListed)
{
    // A format the device does not know: the texture's loader fails.
    EXPECT_EQ(nullptr, mManager->GetTarget(16, 16, Name("NoSuchFormat"), EFilterType(0), EFilterType(0), EWrapType(0),
                                           EWrapType(0)));
    EXPECT_TRUE(mManager->mTargetsInUse.empty());
    EXPECT_TRUE(mManager->mFreeTargets.empty());
}

} // namespace
