// Inspection binders of the graphics root: the API, its presets and its
// manager, walked through the bindings registry the root registers.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "gal/base/ColorProp.h"
#include "gfx/root/bindings_api.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/ptable/CPropTable.h"

namespace {
namespace api_bindings_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Records what the expose registry hands its exposers.
class CRecordingExposer : public vynExpose::IExposer {
public:
    // The registry reports objects of other types too, so only the API's entries are kept. An
    // attach becomes "+" with its three names joined by slashes, for example "+Tree/GfxApi/Left".
    void OnAttachObject(const vynBindedObj& obj, const vyn::TBindName& name1, const vyn::TBindName& name2,
                        const vyn::TBindName& name3) override
    {
        if (obj.GetBindedType() == dtl::TypeId<CAPI>())
            mEvents.push_back(std::string("+") + name1.c_str() + "/" + name2.c_str() + "/" + name3.c_str());
    }
    // A detach brings no names, hence the bare "-". What was taken away can be told only from its
    // place among the other events.
    void OnDettachObject(const vynBindedObj& obj) override
    {
        if (obj.GetBindedType() == dtl::TypeId<CAPI>()) mEvents.push_back("-");
    }
    std::vector<std::string> mEvents;
};

// Lets the tests compare names whatever case their stored text has. The cast to unsigned char is
// needed because std::tolower is undefined for negative values other than EOF.
std::string Lower(const char* text)
{
    std::string s = text;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Keeps the table's own order, so comparing the result checks the order of the entries as well as
// their names.
std::vector<std::string> Keys(const CPropTable& t)
{
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) keys.push_back(Lower(t.GetName(i).c_str()));
    return keys;
}

class ApiBindings : public qortest::CObjectTest {
protected:
    void SetUp() override
    {
        qortest::CObjectTest::SetUp();
        // Returning from the base's SetUp() does not stop this one, so a skip or a fatal failure
        // there has to be looked for before mApi is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The flag is static and outlives the fixture. Tests below switch it, so its value is kept
        // here and put back in TearDown().
        mSprites = CGuiSpriteBatchObj::mRenderEnabled;
        mBound._init(dtl::TypeId<CAPI>(), mApi.Get(), mApi.Get(), mApi.Get());
    }
    void TearDown() override
    {
        CGuiSpriteBatchObj::mRenderEnabled = mSprites;
        // The binder is emptied before the base fixture is torn down, so it no longer refers to
        // the API by then.
        mBound = vynBindedObj();
        qortest::CObjectTest::TearDown();
    }
    // GoogleTest calls TearDown() even when SetUp() returned early, and then this default is what
    // gets written to the static flag.
    bool mSprites = true;
    vynBindedObj mBound;
};

TEST_F(ApiBindings, TheApiListsItsPartsAndPresetsAndSetsThePresetAndSprites)
{
    CAPI& api = *mApi.Get();
    // Presets may exist before the test adds its own, so the sizes below are relative to this
    // count.
    const std::uint32_t before = api.GetPresetCount();
    CAPI::CRenderPreset preset;
    preset.Params.Reflection.Enabled = true;
    // The three names are added out of alphabetical order, so a table that sorted its presets
    // would fail the comparison with list order below.
    api.AddPreset(HStr("zeta"), preset);
    api.AddPreset(HStr("alpha"), preset);
    api.AddPreset(HStr("mid"), preset);

    CPropTable t;
    ASSERT_TRUE(mBound.GetProperties(t));
    // Seven fixed entries come first, then one for each preset, so preset i is found at index 7 +
    // i. With two presets there before, the table would have 7 + 2 + 3 = 12 entries.
    ASSERT_EQ(t.GetSize(), 7u + before + 3u);
    const std::vector<std::string> keys = Keys(t);
    const std::vector<std::string> head(keys.begin(), keys.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"world", "manager", "gui", "renderapi", "currentpreset", "rendersprites",
                                              "category"}));
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(0)->GetBindedPtr(), api.GetWorld());
    // The manager is compared through the entry's owner, while the world and the render API are
    // compared through the bound pointer.
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(1)->GetOwner(), api.GetManager());
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(3)->GetBindedPtr(), api.GetRenderAPI());
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(3)->GetOwner(), &api) << "the render API is held through the API";
    EXPECT_EQ(Lower(t.GetValueAs<HStr>(6)->c_str()), "renderpresets");
    // The presets in list order, read-only.
    for (std::uint32_t i = 0; i < api.GetPresetCount(); ++i) {
        const vynBindedObj* ref = t.GetValueAs<vynBindedObj>(7 + i);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(t.GetName(7 + i), api.GetPreset(i).first);
        // Read-only means that just the const pointer is set. SetProperties() has no object it may
        // write to and returns false, whatever table it is given.
        EXPECT_EQ(ref->GetBindedPtr(), nullptr);
        EXPECT_EQ(ref->GetBindedConstPtr(), &api.GetPreset(i).second);
        EXPECT_FALSE(ref->SetProperties(t));
    }

    // The table back with only the sprites switched off: the preset stays.
    const HStr current = api.GetCurrentPreset();
    *t.GetValueAs<bool>(5) = false;
    // The preset entry still carries the name it was read with, so writing the whole table back
    // sets the current preset to itself.
    ASSERT_TRUE(mBound.SetProperties(t));
    EXPECT_FALSE(CGuiSpriteBatchObj::mRenderEnabled);
    EXPECT_EQ(api.GetCurrentPreset(), current);
    // A name no preset has is stored as given; an empty table clears both.
    *t.GetValueAs<bool>(5) = true;
    *t.GetValueAs<HStr>(4) = HStr("nowhere");
    ASSERT_TRUE(mBound.SetProperties(t));
    EXPECT_EQ(api.GetCurrentPreset(), HStr("nowhere"));
    EXPECT_TRUE(CGuiSpriteBatchObj::mRenderEnabled);
    // Absent entries are not skipped: they are written as an empty name and as false. A caller who
    // wants to change one value must therefore send back the full table, as done above.
    ASSERT_TRUE(mBound.SetProperties(CPropTable()));
    EXPECT_TRUE(api.GetCurrentPreset().IsEmpty());
    EXPECT_FALSE(CGuiSpriteBatchObj::mRenderEnabled);
    // The test changed the API's current preset, so the name read earlier is put back.
    api.SetCurrentPreset(current);
}

TEST_F(ApiBindings, ShowAndHideAttachTheApiToTheInspectionTools)
{
    CPropTable actions;
    ASSERT_TRUE(mBound.GetActions(actions));
    EXPECT_EQ(Keys(actions), (std::vector<std::string>{"category", "show", "hide"}));
    EXPECT_EQ(Lower(actions.GetValueAs<HStr>(0)->c_str()), "gfxapi");

    CRecordingExposer exposer;
    ASSERT_TRUE(vynExpose::AddExposer(HStr("Recorder"), &exposer));
    exposer.mEvents.clear(); // a new exposer is first shown the roots attached already
    EXPECT_TRUE(mBound.DoAction(HStr("show"), CPropTable()));
    // An action nobody knows still returns true, so the return value does not tell whether
    // anything happened. The event count does: one from "show", two from "HIDE" and none from this
    // one. The capitals in "HIDE" show that action names match in either case.
    EXPECT_TRUE(mBound.DoAction(HStr("Unknown"), CPropTable()));
    EXPECT_TRUE(mBound.DoAction(HStr("HIDE"), CPropTable()));
    // Copied before the exposer is removed, so that anything reported during the removal stays out
    // of the comparison.
    const std::vector<std::string> events = exposer.mEvents;
    // The exposer lives on this test's stack, so the registry must let go of it before the test
    // returns.
    EXPECT_TRUE(vynExpose::RemoveExposer(HStr("Recorder"), &exposer));
    // Hiding takes the shown entry back and leaves the root's own one.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(Lower(events[0].c_str()), "+tree/gfxapi/left");
    EXPECT_EQ(events[1], "-");
    EXPECT_EQ(Lower(events[2].c_str()), "+tree/gfxapi/top");
}

TEST_F(ApiBindings, APresetLeadsToItsOwnRenderParameters)
{
    CAPI& api = *mApi.Get();
    api.AddPreset(HStr("walk"), CAPI::CRenderPreset());
    CPropTable t;
    ASSERT_TRUE(mBound.GetProperties(t));
    // The search takes the name together with the value type. The result has to be checked before
    // it is used as an index, since a miss gives INVALID_PROPERTY.
    const std::uint32_t at = t.Find(HStr("walk"), PropTypeOf<vynBindedObj>());
    ASSERT_NE(at, CPropTable::INVALID_PROPERTY);
    // Taken by value, because the next GetProperties() refills the very table this entry lives in.
    // The binders for the parameters and the reflection are copied for the same reason.
    const vynBindedObj preset = *t.GetValueAs<vynBindedObj>(at);
    ASSERT_TRUE(preset.GetProperties(t));
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"renderer", "params"}));
    const vynBindedObj params = *t.GetValueAs<vynBindedObj>(1);
    const CAPI::TPresetEntry* entry = api.FindPreset(HStr("walk"));
    ASSERT_NE(entry, nullptr);
    // The address is that of the parameters inside the API's own preset, not of a copy. The
    // preset's entry is read-only, yet its parameters come with a writable pointer, and the write
    // below relies on that.
    EXPECT_EQ(params.GetBindedPtr(), &entry->second.Params);
    // Params -> Reflection -> Enabled, written back into the preset itself.
    ASSERT_TRUE(params.GetProperties(t));
    const vynBindedObj reflection = *t.GetValueAs<vynBindedObj>(1);
    ASSERT_TRUE(reflection.GetProperties(t));
    *t.GetValueAs<bool>(0) = true;
    ASSERT_TRUE(reflection.SetProperties(t));
    // Looked up again by name, so the value is read from the API's list and not from the table
    // just written.
    EXPECT_TRUE(api.FindPreset(HStr("walk"))->second.Params.Reflection.Enabled);
}

TEST_F(ApiBindings, TheManagerListsItsResourcesInHeldTablesAndRunsItsActions)
{
    // The visual is kept for the whole test, so its mesh and shader stay referenced when the
    // garbage action runs.
    const dtl::CRefPtr<CVisual> visual = Visual(mQuad); // a mesh and a shader in the caches
    ASSERT_TRUE(visual);
    vynBindedObj manager;
    manager._init(dtl::TypeId<CManager>(), mManager, mManager, mManager);
    CPropTable t;
    ASSERT_TRUE(manager.GetProperties(t));
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"meshes", "textures", "bakedtextures", "shaders"}));
    // Pairs each table index with the manager's own count, so one loop can check the four lists
    // whether they are filled or empty.
    const struct {
        std::uint32_t index;
        std::uint32_t count;
    } lists[] = {{0, mManager->GetMeshCount()},
                 {1, mManager->GetTextureCount()},
                 {2, mManager->GetBakedTextureCount()},
                 {3, mManager->GetShaderCount()}};
    for (const auto& l : lists) {
        const vynBindedObj* ref = t.GetValueAs<vynBindedObj>(l.index);
        ASSERT_NE(ref, nullptr);
        // An empty list is an empty reference, which opens as nothing.
        CPropTable list;
        // The three checks agree on what empty means. With no baked textures, for instance,
        // opening the entry returns false, the list stays at size 0 and the const pointer is null.
        EXPECT_EQ(ref->GetProperties(list), l.count != 0) << l.index;
        EXPECT_EQ(list.GetSize(), l.count) << l.index;
        EXPECT_EQ(ref->GetBindedConstPtr() == nullptr, l.count == 0) << l.index;
    }
    // Without these two the loop above could pass on four empty lists and never open a filled one.
    ASSERT_GE(mManager->GetMeshCount(), 1u);
    ASSERT_GE(mManager->GetShaderCount(), 1u);

    // Everything listed is held (by the visual and by the table): "Garbage"
    // frees none of it.
    const std::uint32_t meshes = mManager->GetMeshCount();
    CPropTable actions;
    ASSERT_TRUE(manager.GetActions(actions));
    EXPECT_EQ(Keys(actions), (std::vector<std::string>{"category", "garbage", "unloadresources", "reloadresources"}));
    EXPECT_TRUE(manager.DoAction(HStr("garbage"), CPropTable()));
    EXPECT_EQ(mManager->GetMeshCount(), meshes);
    EXPECT_TRUE(manager.DoAction(HStr("Unknown"), CPropTable()));
}

TEST_F(ApiBindings, RemovingTheSetLeavesNoneOfItsBinders)
{
    ASSERT_TRUE(DefaultBindings_API(false));
    CPropTable t;
    // With the binders gone the calls still return true, but the tables come back empty. "No
    // binder" therefore shows in the size and not in the result.
    ASSERT_TRUE(mBound.GetProperties(t));
    EXPECT_EQ(t.GetSize(), 0u);
    EXPECT_TRUE(mBound.GetActions(t));
    EXPECT_EQ(t.GetSize(), 0u);
    // Registering again must bring back the full listing, the seven fixed entries and the presets,
    // so the set can be switched off and on.
    ASSERT_TRUE(DefaultBindings_API(true));
    ASSERT_TRUE(mBound.GetProperties(t));
    EXPECT_EQ(t.GetSize(), 7u + mApi.Get()->GetPresetCount());
}

} // namespace api_bindings_test
} // namespace
