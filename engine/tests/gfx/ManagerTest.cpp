// The graphics root and its resource manager: passes and presets, shared
// resources keyed by content (loose files by path), remembered failures,
// garbage collection, visual factories and colour animation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anm/api/anmAPI.h"
#include "anm/util/CPropRegistry.h"
#include "gfx/api/ColorAnim.h"
#include "gfx/api/GSortedCache.h"
#include "gfx/root/gfxAPI.h"
#include "GfxDocs.h"
#include "GfxRootFixture.h"
#include "NoAnimCodecs.h"
#include "NoticeRecorder.h"
#include "VynScope.h"

namespace {
namespace manager_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

namespace {

// An empty payload: the cache test needs only a reference count, by which a sweep can tell an
// entry that is also held outside from one the cache alone holds.
struct CRes : dtl::CRefCount {};

} // namespace

using GfxRoot = qortest::CGfxRootTest;

TEST_F(GfxRoot, CreateRegistersTenPassesAndThreePresets)
{
    gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    CAPI* root = api.Get();
    ASSERT_NE(root->GetManager(), nullptr);
    ASSERT_NE(root->GetWorld(), nullptr);
    ASSERT_NE(root->GetGui(), nullptr);
    // The world's cameras project to the display the render interface draws on.
    EXPECT_EQ(root->GetWorld()->GetDisplay(), mDisplay);
    // The manager asks the stack it was handed for content digests.
    EXPECT_EQ(root->GetManager()->GetFileSystem(), qor::vyn::io::CFileSystem::GetInstance());
    const char* const passes[] = {"DiffuseOpaque",   "DiffuseBlend",  "DiffuseTest",     "ZFill",
                                  "Postprocess",     "Shadow",        "ReflectionZFill", "ReflectionOpaque",
                                  "ReflectionBlend", "ReflectionTest"};
    gal::CRenderManager* rm = mRender->GetRenderManager();
    // The first pass's index is the base, not 0, so passes that already exist do not disturb the
    // check. What counts is that the ten follow one another in the order of the array.
    const int first = rm->FindPass(HStr(passes[0])).mIndex;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rm->FindPass(HStr(passes[i])).mIndex, first + i) << passes[i];

    ASSERT_EQ(root->GetPresetCount(), 3u);
    EXPECT_EQ(root->GetPreset(0).first, HStr("Default"));
    EXPECT_EQ(root->GetPreset(1).first, HStr("Scaled"));
    EXPECT_EQ(root->GetPreset(2).first, HStr("Postprocess"));
    EXPECT_EQ(root->GetCurrentPreset(), HStr("Default"));
    // The lower-case spelling is deliberate: the lookup must still find the preset stored as
    // "Default", so names match regardless of case.
    const TRenderParams& p = root->FindPreset(HStr("default"))->second.Params;
    EXPECT_EQ(p.Passes.Opaque.mName, HStr("DiffuseOpaque"));
    EXPECT_EQ(p.Reflection.TestPass.mName, HStr("ReflectionTest"));
    // 1/256 is a power of two and has an exact float value (0.00390625), so an exact comparison is
    // sound; the same goes for the 0.5 below.
    EXPECT_EQ(p.Shadows.ShadowMap.DepthBias, 1.0f / 256);
    EXPECT_EQ(p.Reflection.ClearColor.r, 0.5f);
    EXPECT_FALSE(p.Shadows.Plannar.Pass.IsValid());

    // A second root reuses the passes.
    gfxAPI again;
    ASSERT_TRUE(again.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    // The first root is still alive here. ReflectionTest is the tenth name in the array, so it
    // must still sit at first + 9 instead of at a new index.
    EXPECT_EQ(rm->FindPass(HStr("ReflectionTest")).mIndex, first + 9);
}

// The root makes no animation module of its own: it registers the colour
// type with the one it is handed, and leaves that module to whoever made it.
TEST_F(GfxRoot, UsesTheAnimationModuleItIsHandedAndLeavesItRunning)
{
    {
        gfxAPI api; // without a module: made all the same
        ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    }
    // The parts know the module that was made on them: GetAPI returns it while it runs and null
    // once it is destroyed. The checks below use this to see whether a root has ended the module.
    const dtl::CRefPtr<anm::CModuleParts> parts(anm::CModuleParts::Create());
    ASSERT_TRUE(parts);
    anm::CAPI* running = anm::CAPI::Create(*parts, &mResManager, qortest::NoAnimCodecs());
    ASSERT_NE(running, nullptr);
    // The type must be absent beforehand, or finding it after Create would not prove that the root
    // registered it.
    EXPECT_EQ(running->mPropRegistry->FindPropType(HStr("Color")), nullptr);
    {
        gfxAPI api;
        ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance(), running));
        EXPECT_EQ(running->mPropRegistry->FindPropType(HStr("Color")), PropTypeOf<gal::TColor>());
        gfxAPI second; // handed the same module
        // The colour type is already registered by now, so this also checks that meeting it a
        // second time does not make Create fail.
        ASSERT_TRUE(second.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance(), running));
        // Ends one root while the other still uses the module; the check after the block repeats
        // the question once both are gone.
        second.Reset();
        EXPECT_EQ(parts->GetAPI(), running);
    }
    EXPECT_EQ(parts->GetAPI(), running) << "the roots leave the module running";
    // Whoever made the module ends it, and the inner block has already ended the roots that were
    // using it.
    anm::CAPI::Destroy(running);
    EXPECT_EQ(parts->GetAPI(), nullptr);
}

TEST_F(GfxRoot, PresetTableAddsReplacesAndSortsLate)
{
    gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    CAPI* root = api.Get();
    // A copy, not a reference: editing it must leave the stored "Default" alone, which the
    // BlendSorter check of 1 below confirms.
    CAPI::CRenderPreset changed = root->FindPreset(HStr("Default"))->second;
    changed.Params.BlendSorter = 2;
    // The name is already in the table, so the entry is replaced where it stands: the count stays
    // 3 and "Scaled" keeps index 1.
    root->AddPreset(HStr("Scaled"), changed);
    EXPECT_EQ(root->GetPresetCount(), 3u);
    EXPECT_EQ(root->GetPreset(1).second.Params.BlendSorter, 2u);
    EXPECT_EQ(root->FindPreset(HStr("Default"))->second.Params.BlendSorter, 1u);

    // Adds p3 to p16, which is 14 new names: 3 + 14 = 17 presets.
    for (int i = 3; i < 17; ++i) root->AddPreset(HStr(("p" + std::to_string(i)).c_str()), changed);
    EXPECT_EQ(root->GetPresetCount(), 17u);
    EXPECT_EQ(root->GetSortedPresetCount(), 0u); // the 17th appends without sorting
    root->AddPreset(HStr("p17"), changed);
    EXPECT_EQ(root->GetSortedPresetCount(), 17u); // the 18th sorts the 17 first
    // p17 was appended after the sort and lies in the unsorted tail, while the others are in the
    // sorted part, so this loop needs a lookup that searches both.
    for (int i = 3; i < 18; ++i) EXPECT_NE(root->FindPreset(HStr(("p" + std::to_string(i)).c_str())), nullptr) << i;
    EXPECT_NE(root->FindPreset(HStr("Postprocess")), nullptr);
    EXPECT_EQ(root->FindPreset(HStr("nothing")), nullptr);
}

TEST_F(GfxRoot, MissingArgumentsGiveAnEmptyRoot)
{
    // Has to exist before the calls it listens to. Each failing Create overwrites sMessage, so the
    // message is checked straight after its own call.
    qortest::CNoticeRecorder notices;
    gfxAPI api;
    EXPECT_FALSE(api.Create(nullptr, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    EXPECT_EQ(notices.sMessage, "CAPI::Create - need an initialized gal::CRenderAPI!!!");
    EXPECT_FALSE(api.Create(mRender, nullptr, qor::vyn::io::CFileSystem::GetInstance()));
    EXPECT_EQ(notices.sMessage, "CAPI::Create - need an initialized res::CResManager!!!");
    // Even a root that was never made hands out a manager handle; callers have to ask IsOk before
    // relying on it.
    EXPECT_FALSE(api.GetManager().IsOk());
}

TEST_F(GfxRoot, TexturesAreSharedByContentAndLooseFilesByPath)
{
    gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    CManager* m = api.Get()->GetManager();
    const std::string a = WriteDoc("a.tex", qortest::TextureDoc(1));
    const std::string b = WriteDoc("b.tex", qortest::TextureDoc(2));
    {
        const auto ta = m->GetTexture(resFileId(a.c_str()));
        const auto tb = m->GetTexture(resFileId(b.c_str()));
        ASSERT_TRUE(ta);
        ASSERT_TRUE(tb);
        // Loose files report no digest: without the path key they would share one entry.
        EXPECT_NE(ta.get(), tb.get());
        const auto again = m->GetTexture(resFileId(a.c_str()));
        EXPECT_EQ(again.get(), ta.get());
        EXPECT_EQ(ta->GetRefCount(), 3); // the cache and two callers
        EXPECT_EQ(m->GetTextureCount(), 2u);
        EXPECT_NE(m->KeyOf(resFileId(a.c_str())), m->KeyOf(resFileId(b.c_str())));
        // The two paths differ only in the case of the file name and must give one key, or a file
        // asked for in two spellings would be loaded twice.
        EXPECT_EQ(m->KeyOf(resFileId(a.c_str())), m->KeyOf(resFileId((mFolder + "A.TEX").c_str())));

        // A missing file is remembered as a failure until the next sweep.
        const resFileId missing((mFolder + "missing.tex").c_str());
        EXPECT_FALSE(m->GetTexture(missing));
        EXPECT_FALSE(m->GetTexture(missing));
        // Two textures plus one remembered failure make three; the second request for the missing
        // file found the first one's entry and added none.
        EXPECT_EQ(m->GetTextureCount(), 3u);

        m->Garbage(); // keeps what callers still hold, drops the failure
        EXPECT_EQ(m->GetTextureCount(), 2u);
        EXPECT_EQ(m->GetTexture(resFileId(a.c_str())).get(), ta.get());
    }
    // The callers' references ended with the block, so the cache holds the last ones and the sweep
    // empties it.
    m->Garbage();
    EXPECT_EQ(m->GetTextureCount(), 0u);
}

TEST_F(GfxRoot, MeshesAreKeyedByMaskToo)
{
    gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    CManager* m = api.Get()->GetManager();
    const resFileId mesh((mFolder + "none.geo").c_str());
    // The file does not exist, so each request fails, but failures are cached as well. That makes
    // them countable: masks 0xFFFFFFFF and 7 make two entries, and the repeated 7 adds nothing.
    EXPECT_FALSE(m->GetMesh(mesh, 0xFFFFFFFFu));
    EXPECT_FALSE(m->GetMesh(mesh, 7));
    EXPECT_FALSE(m->GetMesh(mesh, 7));
    EXPECT_EQ(m->GetMeshCount(), 2u);
    // After Done the handle gives empty results.
    gfxManager handle = api.GetManager();
    // Called while the root is alive and a handle is still out, to show that the handle outlasts
    // the manager's work without needing a check by its user.
    m->Done();
    EXPECT_TRUE(handle.GetTexture(mesh).IsEmpty());
    EXPECT_TRUE(handle.GetDesc(mesh).IsEmpty());
    EXPECT_EQ(m->GetMeshCount(), 0u);
}

namespace {

// A visual without geometry or bounds. Its tag is copied from the factory that made it, so a test
// can tell which factory answered.
class CFakeVisual : public CVisual {
public:
    CFakeVisual(CManager* m, const HStr& type, int tag) : CVisual(m), mType(type), mTag(tag) {}
    const HStr& GetType() const override { return mType; }
    galMesh GetGeometry() override { return {}; }
    galMesh GetGeometry() const override { return {}; }
    TAABB GetBBox() const override { return {}; }
    TBoundingSphere<float> GetBSphere() const override { return {}; }
    HStr mType;
    int mTag;
};

struct CFakeFactory {
    int mTag;
    int mDeleted = 0;
    CVisual* Create(const res::CResRef&, const HStr& type, CManager* m)
    {
        return vyn::mem::New<CFakeVisual>(m, type, mTag);
    }
    void Delete(CVisual* v)
    {
        ++mDeleted;
        // Cast back to the type that Create allocated, so that New and Delete work on the same
        // type. The cast holds because this factory makes nothing else.
        vyn::mem::Delete(static_cast<CFakeVisual*>(v));
    }
    // Both delegates are bound to this object's address, so the factory must outlive every visual
    // made through its record.
    CManager::TVisualFactory Record(const char* type)
    {
        return {HStr(type), CManager::TCreateVisual(this, &CFakeFactory::Create),
                CManager::TDeleteVisual(this, &CFakeFactory::Delete)};
    }
};

} // namespace

TEST_F(GfxRoot, VisualsAreMadeByTheirTypesFactory)
{
    gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    CManager* m = api.Get()->GetManager();
    CFakeFactory std1{1}, std2{2}, ps{3};
    EXPECT_TRUE(m->RegisterVisualFactory(std1.Record("visA")));
    // A second factory for a type is accepted without an error but not used: the visual made below
    // carries tag 1, not 2.
    EXPECT_TRUE(m->RegisterVisualFactory(std2.Record("visA"))); // the first stays in use
    EXPECT_TRUE(m->RegisterVisualFactory(ps.Record("visB")));
    const std::string plain = WriteDoc("plain.vis", "{ .Type 'visA' .Mesh 'x' }");
    // Without "Type" the standard visual's factory is asked; without a mesh it refuses.
    const std::string untyped = WriteDoc("untyped.vis", "{ .Materials { } }");
    EXPECT_FALSE(m->CreateVisual(resFileId(untyped.c_str())));
    const std::string particles = WriteDoc("b.vis", "{ .Type 'visB' }");
    const std::string other = WriteDoc("other.vis", "{ .Type 'visNone' }");
    {
        auto v = m->CreateVisual(resFileId(plain.c_str()));
        ASSERT_TRUE(v);
        EXPECT_EQ(static_cast<CFakeVisual*>(v.get())->mTag, 1);
        auto w = m->CreateVisual(resFileId(particles.c_str()));
        ASSERT_TRUE(w);
        EXPECT_EQ(static_cast<CFakeVisual*>(w.get())->mTag, 3);
        // No factory is registered for 'visNone', so the result is empty; the manager does not
        // fall back on another type's factory.
        EXPECT_FALSE(m->CreateVisual(resFileId(other.c_str())));
    }
    EXPECT_EQ(std1.mDeleted, 1); // back to the factory that made it
    EXPECT_EQ(ps.mDeleted, 1);
}

TEST(SortedCache, SortsOnlyPastSixteenWithALongTail)
{
    GSortedCache<vyn::THashValue<4>, CRes> cache;
    const auto key = [](unsigned n) {
        vyn::THashValue<4> k;
        // key(0) holds 1000 and key(17) holds 983, so each new key is smaller than the last and
        // the sort has to reorder the entries.
        k.mWords[0] = 1000 - n; // inserted in descending order
        return k;
    };
    // Null is a valid value: the key is stored without an object, and Find returns an entry for it
    // all the same.
    for (unsigned i = 0; i < 17; ++i) ASSERT_TRUE(cache.Add(key(i), nullptr));
    EXPECT_EQ(cache.GetSortedCount(), 0u); // 16 entries before the 17th: no sort
    // The 18th entry finds 17 unsorted ones, more than 16, so those are sorted first and the new
    // one is appended behind them: 17 sorted, a tail of one.
    ASSERT_TRUE(cache.Add(key(17), nullptr));
    EXPECT_EQ(cache.GetSortedCount(), 17u);
    for (unsigned i = 0; i < 18; ++i) EXPECT_NE(cache.Find(key(i)), nullptr) << i;
    EXPECT_EQ(cache.Find(key(99)), nullptr);

    // Sweep drops what only the cache holds and leaves the rest findable.
    CRes* held = vyn::mem::New<CRes>();
    // This second reference is what carries the entry for key(50) through the sweep.
    dtl::CRefPtr<CRes> outside(held);
    ASSERT_TRUE(cache.Add(key(50), held));
    cache.Sweep();
    // Of 19 entries the 18 null ones go and the held one stays. The sorted count falls back to 0,
    // so the survivor must be found in the tail.
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(cache.GetSortedCount(), 0u);
    EXPECT_NE(cache.Find(key(50)), nullptr);
}

using ColorAnim = qortest::CVynTest;

TEST_F(ColorAnim, MixesPerComponent)
{
    const gal::TColor d{1, 0, 0, 1}, s{0, 1, 0, 0};
    // The weight belongs to the second colour: r = 1 * 0.75 + 0 * 0.25 = 0.75 and g = 0 * 0.75 + 1
    // * 0.25 = 0.25.
    const gal::TColor q = anm::TPropMix<gal::TColor>::Do(d, s, 0.25f);
    EXPECT_FLOAT_EQ(q.r, 0.75f);
    EXPECT_FLOAT_EQ(q.g, 0.25f);
    // A weight of 1 must give the second colour exactly, with no rounding left over, hence the
    // exact comparisons.
    const gal::TColor whole = anm::TPropMix<gal::TColor>::Do(d, s, 1.0f);
    EXPECT_EQ(whole.g, 1.0f);
    EXPECT_EQ(whole.r, 0.0f);
}

TEST_F(GfxRoot, TexturesFromBytesAndGlobalTextures)
{
    gfxAPI api;
    ASSERT_TRUE(api.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
    gfxManager m = api.GetManager();
    // Exactly 12 bytes for 2 x 2 texels: AddressSanitizer sees any read past them.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[12]);
    // The largest value is 11 * 20 = 220, so no byte wraps and all twelve differ.
    for (int i = 0; i < 12; ++i) bytes[i] = static_cast<unsigned char>(i * 20);
    const galTexture t = m.CreateTextureFromBytes(mRender, HStr("bytes"), 2, 2, bytes.get());
    ASSERT_FALSE(t.IsEmpty());
    EXPECT_EQ(api.Get()->GetManager()->GetTextureCount(), 0u); // not cached
    // A width of zero is refused with an empty handle, even though the bytes themselves are valid.
    EXPECT_TRUE(m.CreateTextureFromBytes(mRender, HStr("none"), 0, 2, bytes.get()).IsEmpty());

    m.SetGlobalTexture(HStr("g_tLight"), t);
    gal::CRenderManager* rm = mRender->GetRenderManager();
    using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;
    // A global is found by name and type together, so the definition must use the same counted
    // reference type under which the texture was stored.
    const galGlobal g = rm->FindGlobal(CPropDef(HStr("g_tLight"), PropTypeOf<TTexRef>()));
    ASSERT_TRUE(g.IsValid());
    EXPECT_EQ(rm->GetGlobals().GetValueAs<TTexRef>(static_cast<unsigned>(g.mSlot))->get(), t.Get());
    // An empty handle clears the value but keeps the global, so the slot found above can be read
    // again and now holds null.
    m.SetGlobalTexture(HStr("g_tLight"), galTexture());
    EXPECT_EQ(rm->GetGlobals().GetValueAs<TTexRef>(static_cast<unsigned>(g.mSlot))->get(), nullptr);
}

} // namespace manager_test
} // namespace
