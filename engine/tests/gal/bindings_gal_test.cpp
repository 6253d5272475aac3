// Inspection binders of the graphics back end, walked through the bindings
// registry the render API fills when it is made.
#include <cctype>
#include <string>
#include <vector>

#include "gal/BakedTexture.h"
#include "gal/bindings/galBindings.h"
#include "shader_fixture.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/bindings_default.h"

namespace {
namespace gal_bindings_test {

using namespace qor;
using namespace qor::gal;
using namespace shadertest;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Lowers a copy of the text so that the tests compare names without regard to letter case. The
// cast to unsigned char matters because std::tolower has undefined behaviour for negative values,
// which a plain char can hold.
std::string Lower(const char* text)
{
    std::string s = text;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns the entry names lowered and in table order, duplicates included. Comparing the whole
// vector therefore checks the order and the number of entries as well as their names.
std::vector<std::string> Keys(const CPropTable& t)
{
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) keys.push_back(Lower(t.GetName(i).c_str()));
    return keys;
}

// Binds an object under the type id of the pointer's static type, passing the same pointer twice
// to _init. T is deduced, so a CTextureBase pointer binds as CTextureBase whatever the object
// really is; a test that needs another type id has to call _init itself.
template <class T> vynBindedObj Bound(T* object)
{
    vynBindedObj obj;
    obj._init(dtl::TypeId<T>(), nullptr, object, object);
    return obj;
}

// Reads an object's properties through the registry into a new table returned by value. A failed
// read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value,
// and the caller then goes on with whatever the table holds.
template <class T> CPropTable Props(T* object)
{
    CPropTable t;
    EXPECT_TRUE(Bound(object).GetProperties(t));
    return t;
}

// Number of binders registered under every id.
std::uint32_t RegisteredCount()
{
    // Stays 0 when there is no registry, so the count can be taken at any time. Otherwise it is
    // the sum of all bucket sizes.
    std::uint32_t n = 0;
    if (vyn::sBindManager)
        for (std::uint32_t b = 0; b < vyn::kBindBuckets; ++b) n += vyn::sBindManager[b].size();
    return n;
}

// A counted object that counts nothing but its references.
class CKeeper : public dtl::CRefCount {
public:
    // Does nothing because the keeper lives on a test's stack: its count falls back to zero while
    // the test is still using it, and that must not destroy it.
    void DeleteMe() override {}
};

// Puts a bindings registry under the shader fixture. The registry has to exist before the render
// API is made and has to outlast it, so set-up and tear-down run in opposite orders.
class GalBindings : public CShaderFixture {
protected:
    void SetUp() override
    {
        // The render API registers its binders when it is made: the
        // registry comes first.
        if (!vyn::sBindManager) {
            ASSERT_TRUE(vyn::Bindings_Init());
            // Set right after the registry exists and before the core binders are added: gtest
            // runs TearDown even after a fatal failure in SetUp, so a failure on the next step
            // still ends the registry.
            mOwnBindings = true;
            // The core's own binders open nested tables.
            ASSERT_TRUE(vyn::DefaultBindings(true));
        }
        CShaderFixture::SetUp();
    }
    void TearDown() override
    {
        CShaderFixture::TearDown();
        // Runs after the base tear-down, and only for a registry this fixture made; one that was
        // there before SetUp is left for its owner.
        if (mOwnBindings) vyn::Bindings_End();
    }

    // Creates a texture through the manager with the counting loader attached. The seed travels to
    // the loader as a std::uint32_t inside a dtl::any. A name may be used twice: the calls give
    // two separate textures.
    CRefPtr<CTextureBase> MakeTexture(const char* name, std::uint32_t seed = 1)
    {
        return CRefPtr<CTextureBase>(mManager->CreateTexture(Name(name), mLoader.Delegate(), dtl::any(seed), true));
    }

    // True only when SetUp created the registry, which makes TearDown responsible for ending it.
    bool mOwnBindings = false;
    // Supplies the load delegate and the listener, counts calls of both, and can be told to fail
    // through mSucceed. As a fixture member it outlives the textures held by a test's local
    // variables.
    qortest::CCountingLoader mLoader;
};

// Removes the whole set of graphics binders, puts it back, and then checks what a texture shows.
// Comparing registry counts proves that removal undoes exactly what registration added.
TEST_F(GalBindings, RegistrationRunsInOrderAndRemovalTakesBackEveryStep)
{
    // Baseline taken with the full set registered by SetUp; both later counts are measured against
    // it.
    const std::uint32_t with = RegisteredCount();
    ASSERT_TRUE(DefaultBindings(false));
    EXPECT_EQ(RegisteredCount(), with - 28u) << "28 steps, each one holder";
    const CRefPtr<CTextureBase> texture = MakeTexture("Plain");
    // Props also expects GetProperties to return true here, so a type without binders gives
    // success and an empty table, not a failure.
    EXPECT_EQ(Props(texture.get()).GetSize(), 0u) << "a texture shows nothing once the set is gone";
    ASSERT_TRUE(DefaultBindings(true));
    EXPECT_EQ(RegisteredCount(), with);

    // A texture shows the resource's "ID" before its own entries, and lists
    // the resource's action before its own.
    EXPECT_EQ(Keys(Props(texture.get())), (std::vector<std::string>{"id", "type", "format", "memsize", "sizex", "sizey",
                                                                    "sizez", "mipcount", "hasalpha"}));
    CPropTable actions;
    ASSERT_TRUE(Bound(texture.get()).GetActions(actions));
    EXPECT_EQ(Keys(actions), (std::vector<std::string>{"reload", "show", "hide"}));
    // The value of an action entry is itself a table holding the action's arguments with their
    // defaults. Index 1 is "show", which follows "reload" in the list checked above.
    const CPropTable* show = actions.GetValueAs<CPropTable>(1);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(Keys(*show), (std::vector<std::string>{"position", "size"}));
    EXPECT_EQ(show->GetValueAs<GVec2<float>>(1)->x, 2.0f);
    EXPECT_EQ(show->GetValueAs<GVec2<float>>(1)->y, 2.0f);

    // Without the registry nothing registers.
    vyn::Bindings_End();
    EXPECT_FALSE(DefaultBindings(true));
    EXPECT_FALSE(DefaultBindings(false));
    // Both calls above needed a missing registry. It is made again, with the graphics binders in
    // it, because the fixture's tear-down still has to run against one.
    ASSERT_TRUE(vyn::Bindings_Init());
    ASSERT_TRUE(DefaultBindings(true));
}

// Walks from the render API to the manager and on to its pools, using reference counts to show
// which entries keep their objects alive. The exact counts depend on how long each table lives, so
// scopes and declaration order matter here.
TEST_F(GalBindings, RenderApiAndManagerListEveryPoolHoldingWhatTheyShow)
{
    // Declared before the tables that refer to it. Locals are destroyed in reverse order, so those
    // tables drop their references while the keeper still exists.
    CKeeper keeper;
    mApi->mKeeper = &keeper;
    {
        // The inner scope destroys this table at its end, which releases the two references on the
        // keeper before the next count is read.
        const CPropTable api = Props(mApi);
        EXPECT_EQ(Keys(api), (std::vector<std::string>{"rendermanager", "rendertarget", "rendermachine"}));
        EXPECT_EQ(api.GetValueAs<vynBindedObj>(0)->GetBindedPtr(), mManager);
        EXPECT_EQ(api.GetValueAs<vynBindedObj>(1)->GetBindedPtr(), mApi->GetRenderTarget());
        // The entry is present even though there is nothing behind it; a reader has to test
        // IsValid before following it.
        EXPECT_FALSE(api.GetValueAs<vynBindedObj>(2)->IsValid());
        EXPECT_EQ(keeper.GetRefCount(), 2) << "the manager and target references hold the API's keeper";
    }
    // Zero while mKeeper is still set shows that the API's own pointer is not counted; the two
    // references came from the table's entries.
    EXPECT_EQ(keeper.GetRefCount(), 0);

    // Two textures with the same name but different seeds, to see whether the list merges entries
    // by name. This pointer is not const because it is reset further down.
    CRefPtr<CTextureBase> first = MakeTexture("Twin", 1);
    const CRefPtr<CTextureBase> second = MakeTexture("Twin", 2);
    CRefPtr<CShader> shader = MakeShader("Lit");
    const CPropTable manager = Props(mManager);
    ASSERT_EQ(Keys(manager), (std::vector<std::string>{"shadercount", "texturecount", "bakedtexturecount",
                                                       "geometrycount", "targetscount", "textures", "shaders",
                                                       "geometries", "bakedtextures", "targets"}));
    // Three built-in textures and shaders come with the manager.
    EXPECT_EQ(*manager.GetValueAs<std::uint32_t>(0), 4u);
    // Three built-in textures plus the two twins make 5; the shader count above is three built-in
    // ones plus "Lit", giving 4.
    EXPECT_EQ(*manager.GetValueAs<std::uint32_t>(1), 5u);
    EXPECT_EQ(*manager.GetValueAs<std::uint32_t>(2), 0u);
    EXPECT_EQ(*manager.GetValueAs<std::uint32_t>(3), 0u);
    // Five list entries, at indices 5 to 9, with one reference each. The count entries before them
    // hold none.
    EXPECT_EQ(keeper.GetRefCount(), 5) << "each list holds the keeper";

    CPropTable textures;
    ASSERT_TRUE(manager.GetValueAs<vynBindedObj>(5)->GetProperties(textures));
    ASSERT_EQ(textures.GetSize(), 5u);
    // Collects the addresses of the entries named "twin" in table order, so the comparison checks
    // both identity and order.
    std::vector<const void*> twins;
    for (std::uint32_t i = 0; i < textures.GetSize(); ++i)
        if (textures.GetName(i) == HStr("twin")) twins.push_back(textures.GetValueAs<vynBindedObj>(i)->GetBindedPtr());
    EXPECT_EQ(twins, (std::vector<const void*>{first.get(), second.get()})) << "equal names stay apart, pool order";
    // With duplicate names, Find returns the earliest entry of that name and type, here the
    // texture made first. Reaching the second one takes a walk by index.
    EXPECT_EQ(
        textures.GetValueAs<vynBindedObj>(textures.Find(HStr("twin"), PropTypeOf<vynBindedObj>()))->GetBindedPtr(),
        first.get());

    // The list's table keeps its textures alive after their last user.
    const std::int32_t held = first->GetRefCount();
    // One reference is the local pointer and the other is the entry in the textures table. The
    // manager's pool adds none.
    EXPECT_EQ(held, 2);
    CPropTable shaders;
    ASSERT_TRUE(manager.GetValueAs<vynBindedObj>(6)->GetProperties(shaders));
    EXPECT_NE(shaders.Find(HStr("lit"), PropTypeOf<vynBindedObj>()), CPropTable::INVALID_PROPERTY);
    // The plain pointer adds no reference, so it can watch the count after the counted pointer is
    // gone. It stays valid only as long as the textures table does.
    const CTextureBase* raw = first.get();
    first.reset();
    EXPECT_EQ(raw->GetRefCount(), 1);
    // The table returned by Props is a temporary that lives to the end of the full expression, and
    // Lower copies the text before then. Keeping the pointer from GetValueAs beyond this statement
    // would leave it dangling.
    EXPECT_EQ(Lower(Props(const_cast<CTextureBase*>(raw)).GetValueAs<HStr>(0)->c_str()), "twin");
    // The API outlives this test body and holds a plain pointer to a local object, so the pointer
    // is cleared before the keeper goes away.
    mApi->mKeeper = nullptr;
}

// Runs "Reload" through a bound object with a loader that succeeds, one that fails, and none at
// all. Loader and listener calls are counted apart, which shows that a failed load stops before
// the listeners.
TEST_F(GalBindings, ReloadTellsListenersOnlyAfterTheLoaderSucceeded)
{
    const CRefPtr<CTextureBase> texture = MakeTexture("Reloaded");
    ASSERT_TRUE(texture->AddListener(mLoader.Listener()));
    // Creating the texture may already have run the loader, so later checks are relative to this
    // count.
    const int loads = mLoader.mCalls;
    const vynBindedObj bound = Bound(texture.get());

    // Given in capitals here and as "Reload" below; both reach the same action, so action names
    // are matched without regard to case.
    EXPECT_TRUE(bound.DoAction(HStr("RELOAD"), CPropTable()));
    EXPECT_EQ(mLoader.mCalls, loads + 1);
    EXPECT_EQ(mLoader.mListenerCalls, 1);

    mLoader.mSucceed = false;
    EXPECT_FALSE(bound.DoAction(HStr("Reload"), CPropTable())) << "a failed reload is reported";
    // The loader did run a second time; it was its result that kept the listener count at 1.
    EXPECT_EQ(mLoader.mCalls, loads + 2);
    EXPECT_EQ(mLoader.mListenerCalls, 1) << "no listener rebuilds from a failed load";

    // Without a loader nothing is run; an unknown name does nothing.
    CRefPtr<CShader> shader = MakeShader("NoLoader");
    vynBindedObj plain;
    plain._init(dtl::TypeId<CShader>(), nullptr, shader.get(), shader.get());
    // Having no loader counts as success, unlike a loader that fails. The same holds for the
    // unknown action below, so a true result does not prove that anything was reloaded.
    EXPECT_TRUE(plain.DoAction(HStr("Reload"), CPropTable()));
    EXPECT_TRUE(bound.DoAction(HStr("Explode"), CPropTable()));
    EXPECT_EQ(mLoader.mCalls, loads + 2);
}

// Checks entries that depend on the object's state: a type value without a name leaves its entry
// out, which moves the following entries up by one, and the counts of a geometry come from its
// range.
TEST_F(GalBindings, TexturesGeometriesAndSubsetsByTypeAndRange)
{
    const CRefPtr<CTextureBase> texture = MakeTexture("Typed");
    struct TCase {
        std::uint32_t mType;
        const char* mFirst; // entry after "ID"
        const char* mName;  // "Type" value
    };
    // Types 0 to 2 have names. Type 3 has none, so "type" is missing and "format" moves up to
    // index 1; the null name tells the loop to skip the value check.
    for (const TCase& c :
         {TCase{0, "type", "2d"}, TCase{1, "type", "cube"}, TCase{2, "type", "3d"}, TCase{3, "format", nullptr}}) {
        texture->mType = c.mType;
        const CPropTable t = Props(texture.get());
        EXPECT_EQ(Lower(t.GetName(1).c_str()), c.mFirst) << c.mType;
        if (c.mName) EXPECT_EQ(Lower(t.GetValueAs<HStr>(1)->c_str()), c.mName);
    }
    // Back to a named type, since the check below expects "type" at index 1.
    texture->mType = 0;
    // A texture reached as a plain resource shows its texture entries only
    // when it is of the texture kind.
    vynBindedObj asResource;
    // The type id is that of CResource, so the texture entries can appear only if the object's own
    // kind is looked at, not just the bound type.
    asResource._init(dtl::TypeId<CResource>(), nullptr, texture.get(), texture.get());
    CPropTable t;
    ASSERT_TRUE(asResource.GetProperties(t));
    EXPECT_EQ(Lower(t.GetName(1).c_str()), "type");

    // In the result below, bit 1 shows as entry 0 (position), bit 6 as entry 5 (texuv0) and bit 9
    // as entry 8 (weight), so an entry's index is its bit minus one. Bits 0 and 10 lie outside the
    // nine entries and must not show up.
    const CRefPtr<CGeometry> geometry = MakeGeometry((1u << 1) | (1u << 6) | (1u << 9) | 1u | (1u << 10));
    struct TPrim {
        std::uint32_t mType;
        const char* mFirst;
    };
    // Values 0 and 3 still have a name; 4 is past the last one, so the entry is left out and
    // "vtxcount" takes index 1.
    for (const TPrim& c : {TPrim{0, "primitivetype"}, TPrim{3, "primitivetype"}, TPrim{4, "vtxcount"}}) {
        geometry->mPrimitiveType = static_cast<Geometry::EPrimitiveType>(c.mType);
        EXPECT_EQ(Lower(Props(geometry.get()).GetName(1).c_str()), c.mFirst) << c.mType;
    }
    geometry->mPrimitiveType = Geometry::TriangleList;
    const CPropTable g = Props(geometry.get());
    EXPECT_EQ(Keys(g), (std::vector<std::string>{"id", "primitivetype", "vtxcount", "idxcount", "semantics"}));
    EXPECT_EQ(Lower(g.GetValueAs<HStr>(1)->c_str()), "trianglelist");
    // The vertex count is a 16-bit entry and the index count a 32-bit one. GetValueAs has to be
    // asked for the matching type.
    EXPECT_EQ(*g.GetValueAs<std::uint16_t>(2), 0u) << "no range: no vertices";
    EXPECT_EQ(*g.GetValueAs<std::uint32_t>(3), 0u);
    CPropTable semantics;
    ASSERT_TRUE(g.GetValueAs<vynBindedObj>(4)->GetProperties(semantics));
    ASSERT_EQ(Keys(semantics), (std::vector<std::string>{"position", "normal", "tangent", "bitangent", "color0",
                                                         "texuv0", "texuv1", "bone", "weight"}));
    std::vector<bool> bits;
    for (std::uint32_t i = 0; i < semantics.GetSize(); ++i) bits.push_back(*semantics.GetValueAs<bool>(i));
    EXPECT_EQ(bits, (std::vector<bool>{true, false, false, false, false, true, false, false, true}));

    // A ranged geometry reports its range's counts.
    ASSERT_TRUE(geometry->Init(Geometry::TriangleList, 0x3, Buffer::Static));
    const std::uint32_t s = geometry->AddSubSet(Name("Blade"), dtl::TStrideConstIterator<unsigned char>());
    ASSERT_NE(s, CGeometry::kNoSubSet);
    const CSubSet& subset = geometry->GetSubSet(s);
    // The const is cast away so that Bound deduces CSubSet and not const CSubSet as the type to
    // bind.
    CPropTable st = Props(const_cast<CSubSet*>(&subset));
    EXPECT_EQ(Keys(st), (std::vector<std::string>{"id", "rangeidx", "rangevtx", "maxidxsize", "maxvtxsize"}));
    // An empty range is shown as two equal ends, so the test compares x with y and does not rely
    // on where the range starts.
    EXPECT_EQ(st.GetValueAs<GVec2<std::uint32_t>>(1)->x, st.GetValueAs<GVec2<std::uint32_t>>(1)->y);
    EXPECT_EQ(st.GetValueAs<GVec2<std::uint16_t>>(2)->x, st.GetValueAs<GVec2<std::uint16_t>>(2)->y);
    EXPECT_EQ(*st.GetValueAs<std::uint32_t>(3), 0u);
    EXPECT_EQ(*st.GetValueAs<std::uint16_t>(4), 0u);
    // The vertex size comes first and the index size second: 4 vertices and 6 indices here, which
    // the subset's table lists the other way round.
    ASSERT_TRUE(geometry->ResizeSubset(s, 4, 6));
    // The subset is fetched again and the table rebuilt, because a table holds the values as they
    // were when it was filled.
    st = Props(const_cast<CSubSet*>(&geometry->GetSubSet(s)));
    EXPECT_EQ(*st.GetValueAs<std::uint32_t>(3), 6u);
    EXPECT_EQ(*st.GetValueAs<std::uint16_t>(4), 4u);
    // With a single subset, the geometry's counts equal that subset's sizes, 4 and 6.
    const CPropTable ranged = Props(geometry.get());
    EXPECT_EQ(*ranged.GetValueAs<std::uint16_t>(2), 4u);
    EXPECT_EQ(*ranged.GetValueAs<std::uint32_t>(3), 6u);
}

// Reads a baked texture before and after it has a target. The "texture" entry is there both times,
// so its validity, not its presence, tells whether a target exists.
TEST_F(GalBindings, BakedTextureShowsItsTargetAndOnlyReload)
{
    const CRefPtr<CBakedTexture> baked(
        mManager->CreateBakedTexture(Name("Mirror"), TResourceLoader(), dtl::any(), false));
    ASSERT_TRUE(baked);
    CPropTable t = Props(baked.get());
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"id", "valid", "texture"}));
    EXPECT_FALSE(*t.GetValueAs<bool>(1));
    EXPECT_FALSE(t.GetValueAs<vynBindedObj>(2)->IsValid()) << "no target yet";
    const CRefPtr<CTextureBase> target = MakeTexture("Target");
    baked->mTarget = target;
    baked->mBaked = true;
    t = Props(baked.get());
    EXPECT_TRUE(*t.GetValueAs<bool>(1));
    // The entry is bound as a texture and owned by the target itself, not by the baked texture
    // that shows it.
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(2)->GetBindedType(), dtl::TypeId<CTextureBase>());
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(2)->GetOwner(), target.get());
    CPropTable actions;
    ASSERT_TRUE(Bound(baked.get()).GetActions(actions));
    // The "show" and "hide" actions of an ordinary texture are absent here.
    EXPECT_EQ(Keys(actions), (std::vector<std::string>{"reload"}));
    baked->mTarget.reset();
}

// Adds a shader whose second pass picks a variation by script, so that one chain can be followed
// from shader to instance, pass, variation, program and pixel mode.
class ShaderBindings : public GalBindings {
protected:
    // Registers a pass name with the manager and returns its index.
    std::uint32_t Pass(const char* name) { return static_cast<std::uint32_t>(mManager->AddPass(Name(name)).mIndex); }

    // A shader with a real, a texture and a counter parameter, two
    // variations and a script only for its second pass.
    CRefPtr<CShader> MakeLit()
    {
        CRefPtr<CShader> shader = MakeShader("Lit");
        shader->AddConstant(true, Name("Gloss"), 0.5f, false);
        shader->AddConstant(true, Name("Diffuse"), TTextureRef(mManager->GetWhiteTexture()), false);
        // The default of 1 is what the script of "Second" tests, so an instance made from the
        // defaults uses the second variation.
        shader->AddConstant(true, Name("Mode"), 1u, false);
        // Variation 0, with a default pixel mode and mProgramA. The order of the two AddVariation
        // calls fixes the numbers the script returns.
        shader->AddVariation(CVariation(TPixelMode(), &mProgramA));
        shader->AddVariation(CVariation(TPixelMode(false, TPixelMode::Always, TPixelMode::Additive, true,
                                                   TPixelMode::Greater, 0.5f, TPixelMode::FrontAndBack),
                                        &mProgramB));
        (void)Pass("First");
        // Returns variation 1 when Mode is 1 and variation 0 otherwise. "First" was registered
        // just before without a script, so it must not appear among the shader's entries.
        EXPECT_TRUE(shader->AddPass(Name("Second"), "(Switch (Get Mode) 1 (Return +1) (Return +0))"));
        return shader;
    }
};

// Checks that a pass without a script is left out: "first" is known to the manager, yet the list
// ends with "second" alone.
TEST_F(ShaderBindings, ShaderListsItsDefaultsAndTheScriptOfEachPassThatHasOne)
{
    CRefPtr<CShader> shader = MakeLit();
    const CPropTable t = Props(shader.get());
    ASSERT_EQ(Keys(t), (std::vector<std::string>{"id", "handle", "defaultparams", "category", "second"}));
    EXPECT_EQ(*t.GetValueAs<std::uint32_t>(1), shader->GetID());
    const vynBindedObj* defaults = t.GetValueAs<vynBindedObj>(2);
    // The defaults are bound as constant, so they can be read through the shader but are not
    // offered for editing.
    EXPECT_TRUE(defaults->IsConstant());
    CPropTable copy;
    ASSERT_TRUE(defaults->GetProperties(copy));
    EXPECT_EQ(copy.GetSize(), shader->GetConstants().GetSize());
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(4)->GetOwner(), shader.get()) << "the script is held through its shader";
}

// Edits an instance through its property table. Reading leaves entries unmarked unless a mutable
// value is taken, and SetProperties copies back marked entries of a matching type; a changed
// instance ID is the sign that an update took place.
TEST_F(ShaderBindings, InstanceEditCopiesOnlyModifiedValuesOfTheirOwnType)
{
    CRefPtr<CShader> shader = MakeLit();
    // An empty table overrides nothing, so the instance starts with the shader's defaults, such as
    // 0.5 for "Gloss".
    const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(qor::CPropTable());
    ASSERT_TRUE(instance);
    const vynBindedObj bound = Bound(const_cast<CShaderInstance*>(instance.get()));
    CPropTable t;
    ASSERT_TRUE(bound.GetProperties(t));
    const std::vector<std::string> keys = Keys(t);
    const std::uint32_t params = t.Find(HStr("Category"), PropTypeOf<HStr>());
    ASSERT_NE(params, CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(keys.front(), "shader");
    EXPECT_EQ(keys.back(), "second") << "one pass in use, by its name";
    // Find matches on name and type together, so asking for the wrong type would give
    // INVALID_PROPERTY even though the name exists.
    const std::uint32_t gloss = t.Find(HStr("Gloss"), PropTypeOf<float>());
    const std::uint32_t diffuse = t.Find(HStr("Diffuse"), PropTypeOf<vynBindedObj>());
    const std::uint32_t mode = t.Find(HStr("Mode"), PropTypeOf<std::uint32_t>());
    ASSERT_NE(gloss, CPropTable::INVALID_PROPERTY);
    ASSERT_NE(diffuse, CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(diffuse)->GetBindedType(), dtl::TypeId<CTextureBase>());

    const std::uint32_t id = instance->GetID();
    const int slot = instance->Find(CPropDef(Name("Gloss"), PropTypeOf<float>()));
    ASSERT_GE(slot, 0);
    // Points into the instance's own parameter storage, so later checks see the live value and not
    // the copy held by the table.
    const float* value = static_cast<const float*>(instance->GetParams().mRaw.value(static_cast<std::uint32_t>(slot)));

    // Nothing modified: nothing changes, no update.
    ASSERT_TRUE(bound.SetProperties(t));
    EXPECT_EQ(instance->GetID(), id);
    EXPECT_EQ(*value, 0.5f);

    // A modified texture entry is ignored.
    (void)t.GetValuePtr(diffuse);
    // The pointer taken above is thrown away; asking for it is what marks the entry as modified.
    // The unchanged ID shows that the mark alone does not make a texture entry count.
    ASSERT_TRUE(bound.SetProperties(t));
    EXPECT_EQ(instance->GetID(), id);

    // One real edited: that parameter changes and the instance is updated.
    *t.GetValueAs<float>(gloss) = 0.75f;
    ASSERT_TRUE(bound.SetProperties(t));
    EXPECT_EQ(*value, 0.75f);
    // The new ID and the cleared dirty flag show that the update is finished inside SetProperties,
    // with nothing left for the caller to do.
    EXPECT_NE(instance->GetID(), id);
    EXPECT_FALSE(instance->mDirty);

    // An entry of another, larger type at a parameter's place, marked
    // modified, is never written into it.
    CPropTable forged;
    // Rebuilds the table entry by entry so that every index stays the same, replacing just "Mode"
    // with a matrix. A float 4x4 matrix takes 64 bytes where the parameter has 4, so copying it
    // would overwrite whatever follows.
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) {
        if (i == mode)
            (void)forged.Add<GMat4x4<float>>(HStr("Mode"), GMat4x4<float>());
        else
            (void)forged.AddDef(t.GetDef(i), t.GetValuePtr(i));
    }
    (void)forged.GetValuePtr(mode);
    // Taken after the "Gloss" edit, which had already changed the ID.
    const std::uint32_t before = instance->GetID();
    ASSERT_TRUE(bound.SetProperties(forged));
    EXPECT_EQ(instance->GetID(), before);
}

// Follows the chain from a pass down to its pixel mode while letting go of the instance on the
// way, so each step must rely on what the bound objects themselves hold.
TEST_F(ShaderBindings, PassVariationProgramAndPixelModeHoldWhatTheyShow)
{
    CRefPtr<CShader> shader = MakeLit();
    CRefPtrConst<CShaderInstance> instance = shader->GetInstance(qor::CPropTable());
    CPropTable t;
    ASSERT_TRUE(Bound(const_cast<CShaderInstance*>(instance.get())).GetProperties(t));
    // Copied out of the table by value. The pass in use is the last entry, and the copy keeps its
    // own hold when the table is cleared on the next line.
    const vynBindedObj pass = *t.GetValueAs<vynBindedObj>(t.GetSize() - 1);
    t = CPropTable();
    const CShaderInstance* raw = instance.get();
    // Read after the table is gone, so the holders left are the local pointer, the pass node and
    // whatever else keeps the instance. Dropping the local one must lower the count by exactly
    // one.
    const std::int32_t held = raw->GetRefCount();
    instance.reset();
    EXPECT_EQ(raw->GetRefCount(), held - 1) << "the pass node still holds the instance";

    CPropTable p;
    ASSERT_TRUE(pass.GetProperties(p));
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"variationidx", "variationid", "paramsid", "variation"}));
    // Mode is 1 by default, so the script returns 1, the variation made with mProgramB; the
    // program's address is checked below.
    EXPECT_EQ(*p.GetValueAs<std::uint32_t>(0), 1u);
    const vynBindedObj variation = *p.GetValueAs<vynBindedObj>(3);
    EXPECT_TRUE(variation.IsConstant());
    EXPECT_EQ(variation.GetOwner(), shader.get()) << "a variation is held through its shader";

    CPropTable v;
    ASSERT_TRUE(variation.GetProperties(v));
    EXPECT_EQ(Keys(v), (std::vector<std::string>{"program", "pixelmode"}));
    EXPECT_EQ(v.GetValueAs<vynBindedObj>(0)->GetBindedConstPtr(), &mProgramB);
    CPropTable mode;
    ASSERT_TRUE(v.GetValueAs<vynBindedObj>(1)->GetProperties(mode));
    EXPECT_EQ(Keys(mode),
              (std::vector<std::string>{"id", "depthwrite", "depthfunc", "blendmode", "alphaenabled", "alphafunc",
                                        "alpharef", "cullface", "colormask", "stencilenabled", "fog"}));
    EXPECT_EQ(Lower(mode.GetValueAs<HStr>(2)->c_str()), "always");
    EXPECT_EQ(Lower(mode.GetValueAs<HStr>(3)->c_str()), "additive");
    // MakeLit passed true for the alpha test, yet the mode read back from the variation shows
    // false.
    EXPECT_FALSE(*mode.GetValueAs<bool>(4)) << "a variation keeps its alpha test in its program";
    EXPECT_EQ(Lower(mode.GetValueAs<HStr>(7)->c_str()), "frontandback");
}

// Calls the binders' static functions directly, without going through the registry, to check how
// enum values become names and how an alpha reference and a source text are converted.
TEST_F(GalBindings, CompareFunctionsBlendModesAndCullFacesByName)
{
    struct TCase {
        std::uint32_t mValue;
        const char* mFunction;
        const char* mBlend;
        const char* mCull;
    };
    // One number is cast to all three enums, which have different lengths: compare functions are
    // named up to 7, blend modes up to 3 and cull faces up to 2. So 3 gives "notequal", "none" and
    // "invalid", and 8 is "invalid" for all three.
    for (const TCase& c : {TCase{0, "never", "modulate", "back"}, TCase{1, "less", "additive", "front"},
                           TCase{2, "equal", "burn", "frontandback"}, TCase{3, "notequal", "none", "invalid"},
                           TCase{7, "always", "invalid", "invalid"}, TCase{8, "invalid", "invalid", "invalid"}}) {
        TPixelMode mode;
        mode.mDepthFunc = static_cast<TPixelMode::EFunction>(c.mValue);
        mode.mBlendMode = static_cast<TPixelMode::EBlendMode>(c.mValue);
        mode.mCullFace = static_cast<TPixelMode::ECullFace>(c.mValue);
        CPropTable t;
        ASSERT_TRUE(TPixelModeBinder::GetProperties(dtl::TypeId<TPixelMode>(), t, &mode));
        EXPECT_EQ(Lower(t.GetValueAs<HStr>(2)->c_str()), c.mFunction) << c.mValue;
        EXPECT_EQ(Lower(t.GetValueAs<HStr>(3)->c_str()), c.mBlend) << c.mValue;
        EXPECT_EQ(Lower(t.GetValueAs<HStr>(7)->c_str()), c.mCull) << c.mValue;
    }

    // The alpha reference as a byte, truncated.
    const TPixelMode tested(true, TPixelMode::Less, TPixelMode::None, true, TPixelMode::Greater, 0.5f);
    CPropTable alpha;
    ASSERT_TRUE(TPixelModeBinder::GetProperties(dtl::TypeId<TPixelMode>(), alpha, &tested));
    // Unlike the mode read from a variation, a free-standing pixel mode keeps its alpha test.
    EXPECT_TRUE(*alpha.GetValueAs<bool>(4));
    EXPECT_EQ(Lower(alpha.GetValueAs<HStr>(5)->c_str()), "greater");
    // 0.5 times 255 is 127.5, which truncates to 127; rounding would give 128.
    EXPECT_EQ(*alpha.GetValueAs<std::uint32_t>(6), 127u);

    // A stage's source is copied, terminated, into a string the entry owns.
    CVertexProgram stage;
    // The length of 13 covers the characters without the terminating zero, so the copy has to add
    // its own for c_str to work.
    ASSERT_TRUE(stage.SetCode("void main(){}", 13));
    CPropTable t;
    ASSERT_TRUE(TStageBinder<CVertexProgram>::GetProperties(dtl::TypeId<CVertexProgram>(), t, &stage));
    const vynBindedObj* code = t.GetValueAs<vynBindedObj>(0);
    ASSERT_NE(code, nullptr);
    // The source is not a plain text entry but an object bound as dtl::string, so it is read
    // through GetBindedConstPtr. The table t must stay alive while that pointer is used.
    EXPECT_EQ(code->GetBindedType(), dtl::TypeId<dtl::string>());
    EXPECT_STREQ(static_cast<const dtl::string*>(code->GetBindedConstPtr())->c_str(), "void main(){}");
}

} // namespace gal_bindings_test
} // namespace
