// Baked textures: their size from the resource, a pooled render target, and
// the users told when the texture is baked or its target replaced, also
// across a loss of the graphics context.
#include "rendermanager_fixture.h"

#include <string>
#include <vector>

#include "gal/BakedTexture.h"
#include "res/CRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "BinDoc.h"

namespace {

using namespace qortest;
using qor::gal::CBakedTexture;
using qor::gal::CTexture;
using qor::gal::CTextureBase;

using CDoc = qortest::CBinDoc;

// The graphics module's loader, reduced to what it does with a loaded document.
bool LoadBaked(qor::gal::CResource* resource, const qor::dtl::any& arg)
{
    // The any holds a pointer to the document, so get gives a pointer to that pointer, or null if
    // something else was stored; then the load fails.
    CDoc* const* doc = arg.get<CDoc*>();
    if (!doc) return false;
    // The cast is unchecked, so this loader may be given only to resources created as baked
    // textures, as Make does.
    return static_cast<CBakedTexture*>(resource)->Init(qor::res::CResLock(*doc));
}

// A user of baked textures: records every call.
struct CUser {
    // Borrowed from the test, so several users can write to one log and show the order in which
    // they are told.
    std::vector<std::string>* mLog = nullptr;
    std::string mName;
    CBakedTexture* mRemoveOnCall = nullptr;

    void OnBakedTextureInvalid(const CBakedTexture* baked)
    {
        // The callback does not say why it was called; the texture's state at that moment tells
        // the two cases apart.
        mLog->push_back(mName + (baked->IsBaked() ? ":baked" : ":replaced"));
        if (mRemoveOnCall) mRemoveOnCall->RemoveCallback(Callback());
    }
    // Built anew each time, so removal depends on two delegates for the same object and method
    // comparing equal. The user must stay at its address while it is registered.
    CBakedTexture::TCallback Callback() { return CBakedTexture::TCallback(this, &CUser::OnBakedTextureInvalid); }
};

class BakedTexture : public CRenderFixture {
protected:
    void SetUp() override
    {
        CRenderFixture::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(Load("{ .SizeX 256 .SizeY 128 .Other 7 }", mDoc));
    }

    static bool Load(const std::string& text, CDoc& doc)
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        return qor::res::CTextParser::Load(&in, doc);
    }

    // A baked texture of `doc` made by the render manager, with one reference held.
    qor::dtl::CRefPtr<CBakedTexture> Make(CDoc* doc)
    {
        // Only the document's address goes into the any, so the document must outlive any use of
        // the loader.
        CBakedTexture* baked = mManager->CreateBakedTexture(
            Name("Mirror"), qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&), &LoadBaked>(),
            qor::dtl::any(doc), true);
        return qor::dtl::CRefPtr<CBakedTexture>(baked);
    }

    bool InUse(const CTextureBase* target) const
    {
        // Compares addresses without looking into the target, so it can also be asked about one
        // already given back.
        for (const auto& entry : mManager->mTargetsInUse)
            if (entry.second.get() == target) return true;
        return false;
    }

    // The usual document of 256 by 128; its .Other entry is one the size must not be affected by.
    CDoc mDoc;
};

} // namespace

TEST_F(BakedTexture, TakesAPooledTargetOfTheResourceSize)
{
    auto baked = Make(&mDoc);
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->GetKind(), qor::gal::eResourceBakedTexture);
    EXPECT_TRUE(baked->IsLoaded());
    EXPECT_FALSE(baked->IsBaked());
    const CTextureBase* target = baked->GetTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->mWidth, 256u);
    EXPECT_EQ(target->mHeight, 128u);
    EXPECT_EQ(target->mFormat, Name("R8G8B8A8"));
    EXPECT_TRUE(InUse(target));

    // Linear filters and clamped wraps, and it can be drawn into.
    const auto& gl = qor::sal::gles::GL();
    const GLuint name = static_cast<const CTexture*>(target)->GetGLName();
    ASSERT_NE(name, 0u);
    // The parameter queries below act on the bound texture, so it is bound first and unbound at
    // the end to leave no state behind.
    gl.BindTexture(GL_TEXTURE_2D, name);
    GLint value = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(BakedTexture, SizesOfAnotherNodeTypeCountAsZero)
{
    CDoc doc;
    // One size is a float and the other a negative number. Neither is converted, so 64.0 does not
    // become 64, and the texture still loads with a target of 0 by 0.
    ASSERT_TRUE(Load("{ .SizeX 64.0 .SizeY -2 }", doc));
    auto baked = Make(&doc);
    ASSERT_TRUE(baked);
    ASSERT_NE(baked->GetTarget(), nullptr);
    EXPECT_EQ(baked->GetTarget()->mWidth, 0u);
    EXPECT_EQ(baked->GetTarget()->mHeight, 0u);
}

TEST_F(BakedTexture, UsersAreToldOnceWhenBakedAndWhenTheTargetIsReplaced)
{
    auto baked = Make(&mDoc);
    ASSERT_TRUE(baked);
    std::vector<std::string> log;
    CUser first{&log, "first"}, second{&log, "second"};
    // An empty callback is refused, so telling the users never meets one.
    EXPECT_FALSE(baked->AddCallback(CBakedTexture::TCallback()));
    ASSERT_TRUE(baked->AddCallback(first.Callback()));
    ASSERT_TRUE(baked->AddCallback(second.Callback()));

    baked->NotifyBaked();
    // The texture is already baked, so this second call tells nobody and the log keeps one entry
    // for each user.
    baked->NotifyBaked();
    EXPECT_TRUE(baked->IsBaked());
    EXPECT_EQ(log, (std::vector<std::string>{"first:baked", "second:baked"}));

    // A new Init gives the target back first, so an equal request gets it
    // again; users hear that the texture is not baked any more.
    log.clear();
    const CTextureBase* before = baked->GetTarget();
    ASSERT_TRUE(baked->Init(qor::res::CResLock(&mDoc)));
    EXPECT_EQ(baked->GetTarget(), before);
    EXPECT_FALSE(baked->IsBaked());
    EXPECT_EQ(log, (std::vector<std::string>{"first:replaced", "second:replaced"}));
    // Still one target in use: the old one was not left behind beside the new.
    EXPECT_EQ(mManager->mTargetsInUse.size(), 1u);

    // A user that leaves while being told; the others still hear it.
    log.clear();
    // The Init above cleared the baked state, so the next NotifyBaked calls the users again. The
    // first then removes itself while the list is being walked, which must not make the walk skip
    // the second.
    first.mRemoveOnCall = baked.get();
    baked->NotifyBaked();
    EXPECT_EQ(log, (std::vector<std::string>{"first:baked", "second:baked"}));
    EXPECT_EQ(baked->mCallbacks.size(), 1u);
    EXPECT_TRUE(baked->RemoveCallback(second.Callback()));
    // The callback is already gone, so there is nothing left to remove.
    EXPECT_FALSE(baked->RemoveCallback(second.Callback()));
}

TEST_F(BakedTexture, TheLastReferenceGivesTheTargetBack)
{
    // Declared outside the block so that the address outlives the texture; from then on it is only
    // compared, not followed.
    const CTextureBase* target = nullptr;
    {
        auto baked = Make(&mDoc);
        ASSERT_TRUE(baked);
        target = baked->GetTarget();
        ASSERT_TRUE(InUse(target));
    }
    EXPECT_FALSE(InUse(target));
    // An equal request gets the same target again, which shows that it went back to the pool and
    // was not destroyed.
    EXPECT_EQ(mManager->GetTarget(256, 128, Name("R8G8B8A8"), qor::gal::Linear, qor::gal::Linear, qor::gal::Clamp,
                                  qor::gal::Clamp),
              target);
    // This request was made by hand, with no baked texture to give the target back.
    mManager->ReleaseTarget(target);
}

TEST_F(BakedTexture, AContextLossRebuildsTheTargetAndTellsTheUsers)
{
    auto baked = Make(&mDoc);
    ASSERT_TRUE(baked);
    std::vector<std::string> log;
    CUser user{&log, "material"};
    ASSERT_TRUE(baked->AddCallback(user.Callback()));
    baked->NotifyBaked();
    // Drops the entry from the first bake, so the log below holds only what the context loss
    // causes.
    log.clear();

    ASSERT_TRUE(mApi->EndContext());
    EXPECT_FALSE(baked->IsLoaded());
    // The texture is loaded again under the reference already held, without another Make, but what
    // was drawn is lost, so it comes back unbaked.
    ASSERT_TRUE(mApi->InitContext());
    EXPECT_TRUE(baked->IsLoaded());
    EXPECT_FALSE(baked->IsBaked());
    ASSERT_NE(baked->GetTarget(), nullptr);
    EXPECT_EQ(baked->GetTarget()->mWidth, 256u);
    EXPECT_NE(static_cast<const CTexture*>(baked->GetTarget())->GetGLName(), 0u);
    // Losing and rebuilding the context together give one message, not one for each step.
    EXPECT_EQ(log, (std::vector<std::string>{"material:replaced"}));
    EXPECT_EQ(mManager->mTargetsInUse.size(), 1u);
}
