// Render manager: the built-in textures, resource creation with loaders,
// shader numbers and the shader registry, iteration, and the unload and
// reload passes.
#include "rendermanager_fixture.h"

#include <algorithm>

#include "gal/Geometry.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "vyn/script/CCompareOperators.h"

namespace {

using namespace qortest;
using qor::dtl::CRefPtr;
using qor::dtl::CRefPtrConst;
using qor::gal::CGeometry;
using qor::gal::CResource;
using qor::gal::CShader;
using qor::gal::CTexture;
using qor::gal::CTextureBase;

using CRenderManagerResources = CRenderFixture;

TEST_F(CRenderManagerResources, BuiltInTexturesHoldTheirTexels)
{
    // One row per texture. mSize serves as both width and height.
    struct TCase {
        CTextureBase* mTexture;
        const char* mName;
        std::uint32_t mSize;
        std::array<std::uint8_t, 4> mTexel; // checked for 1 x 1 textures only
    };
    const TCase cases[] = {
        {mManager->GetWhiteTexture(), "WhiteTexture", 1, {255, 255, 255, 255}},
        {mManager->GetBlackTexture(), "BlackTexture", 1, {0, 0, 0, 0}},
        {mManager->GetErrorTexture(), "ErrorTexture", 16, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // Fatal, because the lines below go through the pointer.
        ASSERT_NE(nullptr, c.mTexture);
        EXPECT_EQ(Name(c.mName), c.mTexture->GetName());
        EXPECT_TRUE(c.mTexture->IsLoaded());
        EXPECT_TRUE(c.mTexture->HasLoader()) << "built-in textures come back after a context loss";
        EXPECT_EQ(c.mSize, c.mTexture->mWidth);
        EXPECT_EQ(c.mSize, c.mTexture->mHeight);
        if (c.mSize == 1) {
            const auto px = ReadTexture(c.mTexture, 1, 1);
            EXPECT_EQ(std::vector<std::uint8_t>(c.mTexel.begin(), c.mTexel.end()), px);
        }
    }
    // The error texture is noise, not a flat colour.
    const auto noise = ReadTexture(mManager->GetErrorTexture(), 16, 16);
    int differing = 0;
    // Steps through the pixels four bytes at a time and compares the first channel of each with
    // that of the first texel. A 16 x 16 texture gives 255 comparisons, of which more than 100
    // must differ, so chance matches do no harm.
    for (std::size_t i = 4; i < noise.size(); i += 4) differing += noise[i] != noise[0];
    EXPECT_GT(differing, 100);
}

TEST_F(CRenderManagerResources, CreateLoadsOnlyWhenAskedAndALoaderExists)
{
    struct TCase {
        const char* mWhat;
        bool mLoad;
        bool mWithLoader;
        int mCalls;
        bool mLoaded;
    };
    // mCalls counts runs per resource. A loader runs only if loading was asked for and a loader
    // was given, so only the last row expects one.
    const TCase cases[] = {
        {"load off", false, true, 0, false},
        {"no loader", true, false, 0, false},
        {"load on", true, true, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        // Made anew for each case, so its count starts at zero. It is declared before the
        // references and therefore outlives them, which matters because the resources hold
        // delegates that point at it.
        CCountingLoader loader;
        const qor::gal::TResourceLoader fn = c.mWithLoader ? loader.Delegate() : qor::gal::TResourceLoader();
        CRefPtr<CTextureBase> texture(mManager->CreateTexture(Name("T"), fn, qor::dtl::any(7u), c.mLoad));
        CRefPtr<CGeometry> geometry(mManager->CreateGeometry(Name("G"), fn, qor::dtl::any(), c.mLoad));
        ASSERT_TRUE(texture);
        ASSERT_TRUE(geometry);
        // Texture and geometry share the loader, so each expected run counts twice.
        EXPECT_EQ(2 * c.mCalls, loader.mCalls);
        EXPECT_EQ(c.mLoaded, texture->IsLoaded());
        EXPECT_EQ(c.mLoaded, geometry->IsLoaded());
        // The argument is the resource's own copy.
        ASSERT_NE(nullptr, texture->GetLoaderArg().get<std::uint32_t>());
        // The argument passed in was a temporary that is gone by now, so the value must live in
        // the resource.
        EXPECT_EQ(7u, *texture->GetLoaderArg().get<std::uint32_t>());
    }
}

// The number the next shader will get (the render API's built-in shaders
// have taken some already).
std::uint32_t NextShaderId(const qor::gal::CRenderManager& manager)
{
    // The first entry is the next number never used, and freed numbers are stacked behind it.
    // After n and n + 2 are freed from n to n + 2, the list is n + 3, n, n + 2, and the last entry
    // is handed out next.
    const auto& ids = manager.mFreeShaderIds;
    return ids.size() == 1 ? ids[0] : ids.back();
}

TEST_F(CRenderManagerResources, AFailedLoaderLeavesNoRecordBehind)
{
    CCountingLoader loader;
    loader.mSucceed = false;
    // The pools already hold built-in resources, so the checks compare with these counts instead
    // of zero.
    const std::uint32_t textures = mManager->mTextures.GetLiveCount();
    const std::uint32_t geometries = mManager->mGeometries.GetLiveCount();
    const std::uint32_t shaders = mManager->mShaders.GetLiveCount();
    // Has to be read before the failing calls, since the shader among them takes this number for a
    // while.
    const std::uint32_t nextId = NextShaderId(*mManager);
    EXPECT_EQ(nullptr, mManager->CreateTexture(Name("Bad"), loader.Delegate(), qor::dtl::any(), true));
    EXPECT_EQ(nullptr, mManager->CreateGeometry(Name("Bad"), loader.Delegate(), qor::dtl::any(), true));
    EXPECT_EQ(nullptr, mManager->CreateShader(Name("Bad"), loader.Delegate(), qor::dtl::any(), true));
    // Each of the three calls reached its loader, so the empty results come from failed loads and
    // not from an earlier refusal.
    EXPECT_EQ(3, loader.mCalls);
    EXPECT_EQ(textures, mManager->mTextures.GetLiveCount());
    EXPECT_EQ(geometries, mManager->mGeometries.GetLiveCount());
    EXPECT_EQ(shaders, mManager->mShaders.GetLiveCount());
    // The failed shader gave its number back.
    CRefPtr<CShader> shader(mManager->CreateShader(Name("Good"), {}, qor::dtl::any(), false));
    EXPECT_EQ(nextId, shader->GetID());
}

TEST_F(CRenderManagerResources, ShaderNumbersAreReusedLastFreedFirst)
{
    // With a freed number in the list, a, b and c would not get consecutive numbers and the sums
    // below would not hold.
    ASSERT_EQ(1u, mManager->mFreeShaderIds.size()) << "no freed number yet";
    const std::uint32_t n = NextShaderId(*mManager);
    const std::uint32_t live = mManager->mShaders.GetLiveCount();
    CRefPtr<CShader> a(mManager->CreateShader(Name("A"), {}, qor::dtl::any(), false));
    CRefPtr<CShader> b(mManager->CreateShader(Name("B"), {}, qor::dtl::any(), false));
    CRefPtr<CShader> c(mManager->CreateShader(Name("C"), {}, qor::dtl::any(), false));
    EXPECT_EQ(n, a->GetID());
    EXPECT_EQ(n + 1, b->GetID());
    EXPECT_EQ(n + 2, c->GetID());
    a.reset(); // number n freed, record back in the pool
    // Dropping the last reference returns the record at once; no collection pass is needed.
    EXPECT_EQ(live + 2, mManager->mShaders.GetLiveCount());
    c.reset(); // then number n + 2
    CRefPtr<CShader> d(mManager->CreateShader(Name("D"), {}, qor::dtl::any(), false));
    CRefPtr<CShader> e(mManager->CreateShader(Name("E"), {}, qor::dtl::any(), false));
    CRefPtr<CShader> f(mManager->CreateShader(Name("F"), {}, qor::dtl::any(), false));
    // The freed numbers come back in reverse order: n + 2 was freed last and goes to d, then n
    // goes to e. With none left, f gets the unused n + 3.
    EXPECT_EQ(n + 2, d->GetID());
    EXPECT_EQ(n, e->GetID());
    EXPECT_EQ(n + 3, f->GetID());
}

TEST_F(CRenderManagerResources, RegistryAddsReplacesAndFallsBackToTexture)
{
    CRefPtrConst<CShader> first(mManager->CreateShader(Name("S1"), {}, qor::dtl::any(), false));
    CRefPtrConst<CShader> second(mManager->CreateShader(Name("S2"), {}, qor::dtl::any(), false));
    CRefPtrConst<CShader> texture(mManager->CreateShader(Name("T"), {}, qor::dtl::any(), false));

    // Asks for replacement as well, so it is the empty reference that is refused.
    EXPECT_FALSE(mManager->AddShader(Name("TestSimple"), CRefPtrConst<CShader>(), true)) << "an empty shader";
    // Must come before "Texture" is registered below, because from then on an unknown name yields
    // that shader.
    EXPECT_FALSE(mManager->GetShader(Name("Unknown"))) << "no name and no \"Texture\": empty";

    EXPECT_TRUE(mManager->AddShader(Name("TestSimple"), first, false));
    // The name differs only in case and so meets the existing entry. Without permission to
    // replace, the call fails and the first shader stays, as the next lookup shows.
    EXPECT_FALSE(mManager->AddShader(Name("TESTSIMPLE"), second, false));
    EXPECT_EQ(first.get(), mManager->GetShader(Name("testsimple")).get());
    EXPECT_TRUE(mManager->AddShader(Name("TestSimple"), second, true));
    EXPECT_EQ(second.get(), mManager->GetShader(Name("TestSimple")).get());
    // The one reference left is the local variable's.
    EXPECT_EQ(1, first->GetRefCount()) << "the replaced shader lost the registry's reference";

    EXPECT_TRUE(mManager->AddShader(Name("Texture"), texture, false));
    EXPECT_EQ(texture.get(), mManager->GetShader(Name("Unknown")).get());
}

TEST_F(CRenderManagerResources, ForEachVisitsEveryRecordAndReportsAnyFalse)
{
    // The render API's built-in shaders are visited as well.
    const std::size_t before = mManager->mShaders.GetLiveCount();
    // The references keep the five shaders alive during both walks. All share one name, so the
    // visits go by record and not by name.
    CRefPtr<CShader> shaders[5];
    for (int i = 0; i < 5; ++i) shaders[i] = mManager->CreateShader(Name("S"), {}, qor::dtl::any(), false);

    struct TVisitor {
        std::vector<const CShader*> mSeen;
        const CShader* mRefuse = nullptr;
        bool Visit(const CShader* shader)
        {
            mSeen.push_back(shader);
            return shader != mRefuse;
        }
    } visitor;
    // The delegate points at the visitor, so clearing mSeen or setting mRefuse between the walks
    // takes effect without binding it again.
    const qor::dtl::delegate<bool(const CShader*)> fn(&visitor, &TVisitor::Visit);
    EXPECT_TRUE(mManager->ForEachShader(fn));
    ASSERT_EQ(before + 5, visitor.mSeen.size());
    for (const auto& shader : shaders)
        EXPECT_NE(visitor.mSeen.end(), std::find(visitor.mSeen.begin(), visitor.mSeen.end(), shader.get()));
    // Refuses the very first shader visited. A walk that stopped at a false answer would then
    // record one shader instead of all of them. The pointer is read before mSeen is cleared.
    visitor.mRefuse = visitor.mSeen[0];
    visitor.mSeen.clear();
    EXPECT_FALSE(mManager->ForEachShader(fn));
    EXPECT_EQ(before + 5, visitor.mSeen.size()) << "a false answer does not stop the walk";

    struct TCounter {
        int mCount = 0;
        bool Visit(const CGeometry*) { return ++mCount, true; }
    } counter;
    // An empty pool answers true, since no visit returned false.
    EXPECT_TRUE(mManager->ForEachGeometry(qor::dtl::delegate<bool(const CGeometry*)>(&counter, &TCounter::Visit)));
    EXPECT_EQ(0, counter.mCount) << "an empty pool";
}

TEST_F(CRenderManagerResources, UnloadKeepsResourcesWithoutLoaderAndReloadRunsEveryLoader)
{
    CCountingLoader loader;
    CRefPtr<CGeometry> withLoader(mManager->CreateGeometry(Name("L"), loader.Delegate(), qor::dtl::any(), true));
    CRefPtr<CGeometry> without(mManager->CreateGeometry(Name("N"), {}, qor::dtl::any(), false));
    // Marks the geometry loaded without any loader, so there is something the unload pass has to
    // leave alone.
    without->Init();
    ASSERT_TRUE(withLoader->IsLoaded());
    // Added after the first load, so the listener counts reloads only.
    ASSERT_TRUE(withLoader->AddListener(loader.Listener()));

    EXPECT_FALSE(without->Unload()) << "nothing could rebuild it";
    // The pass succeeds although one resource refused to unload: a loaded geometry without a
    // loader does not make it fail when it holds no shared buffer.
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_FALSE(withLoader->IsLoaded());
    EXPECT_TRUE(without->IsLoaded());

    EXPECT_TRUE(mManager->ReloadResources());
    EXPECT_TRUE(withLoader->IsLoaded());
    // The first run came from creation, the second from the reload. The geometry without a loader
    // adds none.
    EXPECT_EQ(2, loader.mCalls);
    EXPECT_EQ(1, loader.mListenerCalls);

    // A resource that is still loaded is loaded again all the same, and its
    // listeners hear of a failed load too.
    loader.mSucceed = false;
    EXPECT_TRUE(mManager->ReloadResources()) << "failures are not collected";
    EXPECT_EQ(3, loader.mCalls);
    // The flag was still set when the loader ran, so a loader must cope with a resource that
    // already has content.
    EXPECT_TRUE(loader.mWasLoaded.back());
    EXPECT_EQ(2, loader.mListenerCalls);
}

TEST_F(CRenderManagerResources, ASharedBufferHeldByAGeometryWithoutLoaderKeepsTheContext)
{
    CRefPtr<CGeometry> geometry(mManager->CreateGeometry(Name("Built"), {}, qor::dtl::any(), false));
    std::uint32_t range = 0;
    // Gives the geometry a reference to a shared buffer. With no loader, nothing could fill that
    // buffer again after a loss.
    ASSERT_TRUE(mManager->GetSharedGeometryBuffer(qor::gal::CGeometryDesc(qor::gal::Geometry::TriangleList, 0x62), 4, 6,
                                                  range, geometry->mBuffer));
    // Unlike a plain geometry without a loader, a shared buffer still in use makes the whole pass
    // report false, and the buffer stays in the list.
    EXPECT_FALSE(mManager->UnloadResources());
    EXPECT_EQ(1u, mManager->mSharedBuffers.size());
    geometry.reset();
    // With the geometry gone nothing uses the buffer, so the pass can drop it and empty the list.
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_TRUE(mManager->mSharedBuffers.empty());
}

TEST_F(CRenderManagerResources, InstancesComeFromThePoolAndAreUpdatedAroundAContextLoss)
{
    const unsigned int count = qor::vyn::Stats_FindOrCreate<int>(Name("gal"), Name("ShaderInstanceCount"));
    const unsigned int size = qor::vyn::Stats_FindOrCreate<int>(Name("gal"), Name("ShaderInstanceSize"));
    // Taken as a base, because instances made earlier may already be counted.
    const int count0 = qor::vyn::Stats_Get<int>(count);
    const int size0 = qor::vyn::Stats_Get<int>(size);

    qor::gal::CShaderInstance* a = mManager->CreateInstance();
    qor::gal::CShaderInstance* b = mManager->CreateInstance();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(count0 + 2, qor::vyn::Stats_Get<int>(count));
    // The size statistic grows by the size of the instance object itself, once for each instance.
    EXPECT_EQ(size0 + 2 * static_cast<int>(sizeof(qor::gal::CShaderInstance)), qor::vyn::Stats_Get<int>(size));

    const std::uint32_t live = mManager->mShaderInstances.GetLiveCount();
    // An update leaves an instance clean: marked dirty before each pass,
    // both instances are clean after it.
    a->mDirty = b->mDirty = true;
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_FALSE(a->mDirty);
    EXPECT_FALSE(b->mDirty);
    // Set again because the unload pass has just cleaned both flags; otherwise the check after the
    // reload would pass without any update.
    a->mDirty = b->mDirty = true;
    mManager->ReloadResources();
    EXPECT_FALSE(a->mDirty);
    EXPECT_FALSE(b->mDirty);

    mManager->FreeInstance(a);
    mManager->FreeInstance(b);
    // Freeing null is allowed and must not touch the statistics, which the next two checks would
    // reveal.
    mManager->FreeInstance(nullptr);
    EXPECT_EQ(count0, qor::vyn::Stats_Get<int>(count));
    EXPECT_EQ(size0, qor::vyn::Stats_Get<int>(size));
    // The live count was taken with both instances present, so it has to fall by two.
    EXPECT_EQ(live - 2, mManager->mShaderInstances.GetLiveCount());
}

} // namespace

namespace {

// Uses no fixture, since it needs neither a display nor a context, only the string manager for the
// names.
TEST(CRenderManagerUnset, AManagerWithoutARenderAPIStaysEmptyAndRegistersNothing)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    const auto* eq = qor::vyn::CEq::mOperators.Find(qor::dtl::TypeId<unsigned int>());
    // The entry's second value counts users of the operators for this type. A missing entry counts
    // as zero, so the test works whether or not something registered them earlier.
    const std::uint32_t users = eq ? eq->second : 0u;
    {
        qor::gal::CRenderManager manager(nullptr);
        EXPECT_FALSE(manager.IsReady());
        EXPECT_EQ(nullptr, manager.GetWhiteTexture());
        EXPECT_EQ(nullptr, manager.GetErrorTexture());
        // Creation has to answer null rather than fail hard, also for shaders and instances.
        EXPECT_EQ(nullptr, manager.CreateTexture(qortest::Name("T"), {}, qor::dtl::any(), false));
        EXPECT_EQ(nullptr, manager.CreateShader(qortest::Name("S"), {}, qor::dtl::any(), false));
        EXPECT_EQ(nullptr, manager.CreateInstance());
        EXPECT_EQ(nullptr, manager.mCompiler.GetFn(qortest::Name("If")));
        // Looked up again instead of reusing eq, since an entry that was missing before could have
        // been added by the constructor.
        const auto* now = qor::vyn::CEq::mOperators.Find(qor::dtl::TypeId<unsigned int>());
        EXPECT_EQ(users, now ? now->second : 0u);
    }
}

} // namespace
