// Render API: construction with its hints, failures that leave it empty, and
// the giving up and taking back of the graphics context with every resource
// rebuilt by its loader.
#include "rendermanager_fixture.h"

#include "GLRecorder.h"
#include "gal/Geometry.h"
#include "gal/base/RenderTargetBase.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/bindings.h"
#include "vyn/ptable/CPropTable.h"

namespace {

using namespace qortest;
using qor::dtl::CRefPtr;
using qor::gal::CRenderAPI;
using qor::gal::CTextureBase;

using CRenderAPIContext = CRenderFixture;

// Fixture whose test makes the render API itself.
class CRenderAPIMade : public CRenderFixture {
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which reads it to decide whether to make the API. A
        // test then assigns mApi itself, and TearDown deletes whatever is left there.
        mMakeApi = false;
        CRenderFixture::SetUp();
    }
};

// The value type selects the template instance, so the caller must name the type under which the
// hint is kept.
unsigned int HintId(const char* group, const char* name, bool isBool)
{
    return isBool ? qor::vyn::Stats_FindOrCreate<bool>(Name(group), Name(name))
                  : qor::vyn::Stats_FindOrCreate<int>(Name(group), Name(name));
}

TEST_F(CRenderAPIMade, ConstructionWritesEveryHintDefaultEachTime)
{
    struct THint {
        const char* mGroup;
        const char* mName;
        bool mBool;
        int mDefault;
    };
    // Boolean defaults are stored as 0 or 1, so one int comparison serves both kinds of hint.
    const THint hints[] = {
        {"gal_Hints", "DrawCall", false, -1},
        {"gal_Hints", "ForceLines", true, 0},
        {"gal_Hints", "DelaySwap", true, 0},
        {"gal_Hints", "BatchMaxSize", false, 1000},
        {"gal_Debug_Hints", "Force1x1Textures", true, 0},
        {"gal_Debug_Hints", "Render2Texture", true, 0},
        {"gal_Debug_Hints", "Render2Texture_Scale", false, 1},
        {"gal_Debug_Hints", "ForceSimplePS", true, 0},
    };
    // The second round is the real check. The first leaves changed values behind, such as 1005 for
    // BatchMaxSize and true for ForceLines, and a constructor that only filled in missing hints
    // would keep them.
    for (int round = 0; round < 2; ++round) {
        mApi = qor::vyn::mem::New<CRenderAPI>(mDisplay);
        ASSERT_TRUE(mApi->IsValid());
        for (const THint& h : hints) {
            const unsigned int id = HintId(h.mGroup, h.mName, h.mBool);
            ASSERT_NE(qor::vyn::kStatInvalid, id) << h.mName;
            const int value = h.mBool ? int(qor::vyn::Stats_Get<bool>(id)) : qor::vyn::Stats_Get<int>(id);
            EXPECT_EQ(h.mDefault, value) << h.mName << " in round " << round;
            // Changed from the debug desktop in between: the next render API
            // writes the default again.
            if (h.mBool)
                qor::vyn::Stats_Set<bool>(id, !h.mDefault);
            else
                qor::vyn::Stats_Set<int>(id, h.mDefault + 5);
        }
        for (const char* group : {"gal", "gal_Hints", "gal_Debug_Hints"}) {
            const unsigned int id = qor::vyn::Stats_GetGroupId(Name(group));
            ASSERT_NE(qor::vyn::kStatInvalid, id) << group;
            // The upper 16 bits of a statistic's id select its group, so the shift turns the id
            // into an index into the manager.
            EXPECT_TRUE((*qor::vyn::sStatManager)[id >> 16].mHold) << group;
        }
        qor::vyn::mem::Delete(mApi);
        // Cleared because TearDown deletes mApi again.
        mApi = nullptr;
    }
}

TEST_F(CRenderAPIMade, ADisplayWithoutOpenGLLeavesTheAPIEmptyWithoutAnyGLCall)
{
    // Has to run before the construction, so that the bindings checked below can be registered.
    ASSERT_TRUE(qor::vyn::Bindings_Init());
    CNoticeRecorder notices;
    mDisplay->mRefuseGL = true;
    {
        CGLRecorder recorder(/*forward=*/true);
        mApi = qor::vyn::mem::New<CRenderAPI>(mDisplay);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(recorder.Calls().empty()) << recorder.Calls().front();
    }
    // The object itself exists, but its getters all answer null, and callers have to ask IsValid
    // first.
    EXPECT_FALSE(mApi->IsValid());
    EXPECT_EQ(nullptr, mApi->GetDisplay());
    EXPECT_EQ(nullptr, mApi->GetRenderManager());
    EXPECT_EQ(nullptr, mApi->GetRenderTarget());
    EXPECT_EQ(1, notices.sCount) << "the failure is reported";
    // The bindings are registered all the same.
    qor::CPropTable props;
    EXPECT_TRUE(qor::vyn::GetProperties(qor::dtl::TypeId<CRenderAPI>(), props, mApi));
    EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY,
              props.Find(Name("RenderManager"), qor::PropTypeOf<qor::vynBindedObj>()));
    EXPECT_FALSE(mApi->InitContext()) << "nothing to take back";
    EXPECT_FALSE(mApi->EndContext());
    // Deleted here and not in TearDown, so that the API is gone before the bindings end.
    qor::vyn::mem::Delete(mApi);
    mApi = nullptr;
    qor::vyn::Bindings_End();
}

TEST_F(CRenderAPIMade, ADisplayWithoutAModeOfItsOwnSizeLeavesTheAPIEmpty)
{
    // InitGL still succeeds and only the search for a mode answers -1, so construction fails after
    // the context was opened. That is why a release is expected here.
    mDisplay->mNoModes = true;
    mApi = qor::vyn::mem::New<CRenderAPI>(mDisplay);
    EXPECT_FALSE(mApi->IsValid());
    EXPECT_EQ(nullptr, mApi->GetDisplay());
    EXPECT_EQ(nullptr, mApi->GetRenderTarget());
    EXPECT_EQ(1, mDisplay->mReleaseCalls) << "the context it had opened is given back";
}

TEST_F(CRenderAPIContext, InitContextWithARenderTargetDoesNothing)
{
    qor::gal::CRenderTargetBase* target = mApi->GetRenderTarget();
    ASSERT_NE(nullptr, target);
    // Construction has already called InitGL, so the check compares with this count and not with
    // zero.
    const int inits = mDisplay->mInitCalls;
    EXPECT_TRUE(mApi->InitContext());
    EXPECT_EQ(target, mApi->GetRenderTarget());
    EXPECT_EQ(inits, mDisplay->mInitCalls);
}

TEST_F(CRenderAPIContext, AContextLossRebuildsEveryResourceWithIdenticalTexels)
{
    CCountingLoader loader;
    CRefPtr<CTextureBase> texture(
        mManager->CreateTexture(Name("Pattern"), loader.Delegate(), qor::dtl::any(91u), true));
    ASSERT_TRUE(texture);
    // The loader turns seed 91 into the bytes 91, 128, 165, 202 for the first texel and wraps past
    // 255 further on, so swapped or missing texels would show in the comparison.
    const auto pattern = ReadTexture(texture.get(), 2, 2);
    const auto white = ReadTexture(mManager->GetWhiteTexture(), 1, 1);
    const auto noise = ReadTexture(mManager->GetErrorTexture(), 16, 16);
    CTextureBase* target =
        mManager->GetTarget(8, 8, Name("R8G8B8A8"), qor::gal::EFilterType(0), qor::gal::EFilterType(0),
                            qor::gal::EWrapType(0), qor::gal::EWrapType(0));
    ASSERT_NE(nullptr, target);
    // Kept to compare identity afterwards: the loss must empty the resources, not replace the
    // manager that owns them.
    qor::gal::CRenderManager* manager = mManager;

    ASSERT_TRUE(mApi->EndContext());
    EXPECT_EQ(nullptr, mApi->GetRenderTarget());
    EXPECT_FALSE(texture->IsLoaded());
    EXPECT_FALSE(mManager->GetWhiteTexture()->IsLoaded());
    EXPECT_FALSE(target->IsLoaded());

    ASSERT_TRUE(mApi->InitContext());
    EXPECT_NE(nullptr, mApi->GetRenderTarget());
    EXPECT_EQ(manager, mApi->GetRenderManager()) << "the manager survives a context loss";
    // One run when the texture was created and one for the rebuild.
    EXPECT_EQ(2, loader.mCalls);
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_EQ(pattern, ReadTexture(texture.get(), 2, 2));
    EXPECT_EQ(white, ReadTexture(mManager->GetWhiteTexture(), 1, 1));
    // The noise is seeded by the record, which stays where it was.
    EXPECT_EQ(noise, ReadTexture(mManager->GetErrorTexture(), 16, 16));
    // A render target comes back with its size; its texels are not compared.
    EXPECT_TRUE(target->IsLoaded());
    EXPECT_EQ(8u, target->mWidth);
}

TEST_F(CRenderAPIContext, EndContextKeepsTheTargetWhileASharedBufferCannotGo)
{
    CRefPtr<qor::gal::CGeometry> geometry(mManager->CreateGeometry(Name("Built"), {}, qor::dtl::any(), false));
    std::uint32_t range = 0;
    // The geometry has no loader and now holds a reference to a shared buffer, which blocks the
    // unload.
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(qor::gal::CGeometryDesc(qor::gal::Geometry::TriangleList, 0x2), 3, 3,
                                                  range, geometry->mBuffer));
    qor::gal::CRenderTargetBase* target = mApi->GetRenderTarget();
    // A refused call must leave the API usable, so the target has to be the same object as before.
    EXPECT_FALSE(mApi->EndContext());
    EXPECT_EQ(target, mApi->GetRenderTarget());
    // Dropping the last reference to the geometry releases its hold on the buffer, and the same
    // call then succeeds.
    geometry.reset();
    EXPECT_TRUE(mApi->EndContext());
    EXPECT_EQ(nullptr, mApi->GetRenderTarget());
    EXPECT_TRUE(mApi->InitContext());
}

TEST_F(CRenderAPIContext, AFailedInitGLMakesNoTargetAndALaterCallRetries)
{
    ASSERT_TRUE(mApi->EndContext());
    CNoticeRecorder notices;
    // Set after the context was given up, so only the taking back fails.
    mDisplay->mRefuseGL = true;
    {
        CGLRecorder recorder(/*forward=*/true);
        EXPECT_FALSE(mApi->InitContext());
        EXPECT_TRUE(recorder.Calls().empty()) << "no GL call without a context: " << recorder.Calls().front();
    }
    EXPECT_EQ(nullptr, mApi->GetRenderTarget());
    EXPECT_EQ(1, notices.sCount);

    mDisplay->mRefuseGL = false;
    EXPECT_TRUE(mApi->InitContext());
    EXPECT_NE(nullptr, mApi->GetRenderTarget());
    EXPECT_TRUE(mManager->GetWhiteTexture()->IsLoaded());
    // Checks the texels and not just the flag, which shows that the retry really ran the loader of
    // the white texture.
    EXPECT_EQ((std::vector<std::uint8_t>{255, 255, 255, 255}), ReadTexture(mManager->GetWhiteTexture(), 1, 1));
}

TEST_F(CRenderAPIContext, DestructionAfterEndContextReleasesTheDisplaysGLAndEmptiesTheError)
{
    // The error text is static and outlives an API object. Text is put in first, so that the
    // destructor has something to empty.
    CRenderAPI::mError.append("Mesh doesn't have required streams!!\n");
    ASSERT_TRUE(mApi->EndContext());
    // Read after EndContext, so that the difference of one belongs to the destructor alone.
    const int releases = mDisplay->mReleaseCalls;
    qor::vyn::mem::Delete(mApi);
    mApi = nullptr;
    EXPECT_EQ(releases + 1, mDisplay->mReleaseCalls);
    EXPECT_TRUE(CRenderAPI::mError.empty());
    // A capacity of zero means the storage was given back as well; clearing the text would only
    // reset its length.
    EXPECT_EQ(0u, CRenderAPI::mError.capacity());
}

} // namespace
