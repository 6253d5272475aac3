// Inspection binders of the render parameters, walked through the bindings
// registry from a preset's record down to every value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VynScope.h"
#include "gal/base/ColorProp.h"
#include "gfx/bindings/bindings_render.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace {
namespace render_params_bindings_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TShadows = TRenderShadows;

// Each test starts with the render binders registered and a record filled with known values, which
// the tests read back through property tables.
class RenderParamsBindings : public qortest::CVynTest {
protected:
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        // The binders are registered after the base set-up and removed before the base tear-down,
        // so they exist only while the base fixture is up.
        ASSERT_TRUE(DefaultBindings_Render(true));
        mParams.Reflection.Enabled = true;
        mParams.Reflection.Render2Texure = false;
        mParams.Reflection.ClearColor = gal::TColor(0.25f, 0.5f, 0.75f, 1.0f);
        mParams.Lighting.Enabled = true;
        mParams.Lighting.LightsPerObject = 3;
        mParams.Shadows.ShadowType = TShadows::ePlanar;
        mParams.Shadows.ShadowMap.ProjectionType = TRenderShadowMap::eLightSpacePerspective;
        mParams.Shadows.ShadowMap.Size = 512;
        // Only the last two components are set. The later check for (0, 0, 1, -0.5) also relies on
        // the first two being zero by default.
        mParams.Shadows.Plannar.Plane[2] = 1.0f;
        mParams.Shadows.Plannar.Plane[3] = -0.5f;
        mParams.Fog.Enabled = true;
    }
    void TearDown() override
    {
        EXPECT_TRUE(DefaultBindings_Render(false));
        qortest::CVynTest::TearDown();
    }
    // Wraps a record by address together with its type id, which selects the binder. Nothing is
    // copied, so writes through the handle land in the object, and the object must outlive the
    // handle.
    template <class T> static vynBindedObj Bound(T& object)
    {
        vynBindedObj b;
        b._init(dtl::TypeId<T>(), nullptr, &object, &object);
        return b;
    }
    TRenderParams mParams;
};

// A table's keys and value kinds, one "key:kind" each ("ro" and "rw" for
// read-only and writable references).
std::vector<std::string> Layout(const CPropTable& t)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i) {
        const CPropType* type = t.GetType(i);
        // A value of a type not listed below stays "other", so an unexpected type shows up as a
        // layout mismatch.
        std::string kind = "other";
        if (IsPropTypeOf<bool>(type)) kind = "bool";
        if (IsPropTypeOf<unsigned>(type)) kind = "unsigned";
        if (IsPropTypeOf<gal::TColor>(type)) kind = "colour";
        if (IsPropTypeOf<GVec4<float>>(type)) kind = "vec4";
        if (IsPropTypeOf<TShadows::EShadowType>(type)) kind = "shadowtype";
        if (IsPropTypeOf<TRenderShadowMap::EProjectionType>(type)) kind = "projection";
        // A read-only reference has a null writable pointer, while its const pointer still leads
        // to the record.
        if (const vynBindedObj* ref = static_cast<const CPropTableConst&>(t).GetValueAs<vynBindedObj>(i))
            kind = ref->GetBindedPtr() ? "rw" : "ro";
        std::string key = t.GetName(i).c_str();
        // Keys are compared in lower case, so the layouts do not depend on the case a name is
        // stored in. The cast to unsigned char is needed because tolower is undefined for negative
        // values.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(key + ":" + kind);
    }
    return out;
}

TEST_F(RenderParamsBindings, EachRecordShowsItsEntriesInOrder)
{
    using V = std::vector<std::string>;
    // The order matters beyond this table: the tests below fetch entries by position, such as 1
    // for the reflection in the parameters, or 5 and 6 for its texture flag and clear colour.
    const struct {
        const char* name;
        vynBindedObj bound;
        V layout;
    } cases[] = {
        {"params", Bound(mParams), {"passes:rw", "reflection:rw", "lighting:rw", "shadows:rw", "fog:rw"}},
        {"passes", Bound(mParams.Passes), {"opaque:ro", "blend:ro", "test:ro", "zfill:ro"}},
        {"reflection",
         Bound(mParams.Reflection),
         {"enabled:bool", "opaquepass:ro", "blendpass:ro", "testpass:ro", "zfillpass:ro", "render2texure:bool",
          "clearcolor:colour"}},
        {"lighting", Bound(mParams.Lighting), {"enabled:bool", "lightsperobject:unsigned"}},
        {"shadows", Bound(mParams.Shadows), {"shadowtype:shadowtype", "shadowmap:rw", "plannar:rw"}},
        {"shadow map", Bound(mParams.Shadows.ShadowMap), {"projectiontype:projection", "size:unsigned", "pass:ro"}},
        {"plannar", Bound(mParams.Shadows.Plannar), {"plane:vec4", "pass:ro"}},
        {"fog", Bound(mParams.Fog), {"enabled:bool", "params:rw"}},
    };
    for (const auto& c : cases) {
        CPropTable t;
        ASSERT_TRUE(c.bound.GetProperties(t)) << c.name;
        EXPECT_EQ(Layout(t), c.layout) << c.name;
        EXPECT_FALSE(t.IsAnyModified()) << c.name;
        // No actions, none run.
        CPropTable actions;
        // Having no actions still counts as success, and so does running an unknown one. The
        // return value alone does not tell whether anything ran.
        EXPECT_TRUE(c.bound.GetActions(actions)) << c.name;
        EXPECT_EQ(actions.GetSize(), 0u) << c.name;
        EXPECT_TRUE(c.bound.DoAction(HStr("Anything"), CPropTable())) << c.name;
    }

    // The values, and where the references point.
    CPropTable t;
    ASSERT_TRUE(Bound(mParams).GetProperties(t));
    // The same address, not an equal copy: the reference is a live view of the nested record.
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(1)->GetBindedPtr(), &mParams.Reflection);
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(1)->GetOwner(), nullptr);
    ASSERT_TRUE(Bound(mParams.Lighting).GetProperties(t));
    EXPECT_EQ(*t.GetValueAs<unsigned>(1), 3u);
    ASSERT_TRUE(Bound(mParams.Shadows).GetProperties(t));
    EXPECT_EQ(*t.GetValueAs<TShadows::EShadowType>(0), TShadows::ePlanar);
    char text[128];
    // The enumeration has no text conversion, so the generic fallback text comes out. The value
    // itself has to be compared by type, as above.
    t.GetType(0)->ToStr(text, sizeof(text), static_cast<const CPropTableConst&>(t).GetValuePtr(0));
    EXPECT_STREQ(text, "qor::dtl::TToStr not specialized for this type.");
    ASSERT_TRUE(Bound(mParams.Shadows.ShadowMap).GetProperties(t));
    EXPECT_EQ(*t.GetValueAs<TRenderShadowMap::EProjectionType>(0), TRenderShadowMap::eLightSpacePerspective);
    EXPECT_EQ(*t.GetValueAs<unsigned>(1), 512u);
    // The pass is read-only, so it is reached through the const pointer; the writable one would be
    // null.
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(2)->GetBindedConstPtr(), &mParams.Shadows.ShadowMap.Pass);
    ASSERT_TRUE(Bound(mParams.Shadows.Plannar).GetProperties(t));
    // The record keeps the plane as an array of four floats, and the table presents it as one
    // vector.
    EXPECT_EQ(*t.GetValueAs<GVec4<float>>(0), GVec4<float>(0, 0, 1, -0.5f));
}

TEST_F(RenderParamsBindings, OnlyTheReflectionIsWrittenBackThroughItsReference)
{
    CPropTable t;
    ASSERT_TRUE(Bound(mParams).GetProperties(t));
    // Copied out of the table because the next call refills that same table, which would take away
    // the entry the reference lives in.
    const vynBindedObj reflection = *t.GetValueAs<vynBindedObj>(1);
    ASSERT_TRUE(reflection.GetProperties(t));
    *t.GetValueAs<bool>(0) = false;
    *t.GetValueAs<bool>(5) = true;
    *t.GetValueAs<gal::TColor>(6) = gal::TColor(1, 0, 0, 1);
    // The table holds copies of the values, so the edits reach the record through this call.
    ASSERT_TRUE(reflection.SetProperties(t));
    EXPECT_FALSE(mParams.Reflection.Enabled);
    EXPECT_TRUE(mParams.Reflection.Render2Texure);
    EXPECT_EQ(mParams.Reflection.ClearColor, gal::TColor(1, 0, 0, 1));

    struct TCase {
        const char* name;
        std::vector<std::pair<const char*, int>> entries; // 0 bool false, 1 bool true, 2 colour, 3 colour as vec4
        bool enabled, render2Texture;
        gal::TColor colour;
    };
    const gal::TColor kept(1, 0, 0, 1), green(0, 1, 0, 1);
    // A flag that is missing or of another type is written as false, while a missing or mistyped
    // colour leaves the old one. In the second case Enabled is absent and becomes false, although
    // the colour and the other flag are taken.
    const TCase cases[] = {
        {"empty table: flags false, colour kept", {}, false, false, kept},
        {"colour without Enabled", {{"ClearColor", 2}, {"Render2Texure", 1}}, false, true, green},
        {"values of other types are not read", {{"Enabled", 3}, {"ClearColor", 3}}, false, false, kept},
        {"keys in any case", {{"enabled", 1}, {"CLEARCOLOR", 2}}, true, false, green},
    };
    for (const TCase& c : cases) {
        // Put back for each case, since an earlier one may have left green. The flags need no
        // reset because each call writes both.
        mParams.Reflection.ClearColor = kept;
        CPropTable in;
        for (const auto& e : c.entries) {
            if (e.second <= 1) (void)in.Add<bool>(HStr(e.first), e.second == 1);
            if (e.second == 2) (void)in.Add<gal::TColor>(HStr(e.first), green);
            if (e.second == 3) (void)in.Add<GVec4<float>>(HStr(e.first), GVec4<float>(0, 1, 0, 1));
        }
        ASSERT_TRUE(Bound(mParams.Reflection).SetProperties(in)) << c.name;
        EXPECT_EQ(mParams.Reflection.Enabled, c.enabled) << c.name;
        EXPECT_EQ(mParams.Reflection.Render2Texure, c.render2Texture) << c.name;
        EXPECT_EQ(mParams.Reflection.ClearColor, c.colour) << c.name;
    }

    // Every other record takes any table and stays as it was, its own
    // table included.
    const TRenderParams before = mParams;
    const vynBindedObj others[] = {Bound(mParams),
                                   Bound(mParams.Passes),
                                   Bound(mParams.Lighting),
                                   Bound(mParams.Shadows),
                                   Bound(mParams.Shadows.ShadowMap),
                                   Bound(mParams.Shadows.Plannar),
                                   Bound(mParams.Fog)};
    // Each record is offered its own table with changed values, the likeliest input to be accepted
    // if it wrote anything back.
    for (const vynBindedObj& other : others) {
        CPropTable own;
        ASSERT_TRUE(other.GetProperties(own));
        for (std::uint32_t i = 0; i < own.GetSize(); ++i) {
            // A typed read gives null for an entry of another type, so only flags and counts are
            // altered. The table's LightsPerObject goes from 3 to 10 and its Size from 512 to 519,
            // while the record keeps 3 and 512.
            if (bool* b = own.GetValueAs<bool>(i)) *b = !*b;
            if (unsigned* u = own.GetValueAs<unsigned>(i)) *u += 7;
        }
        // Success here means only that the table was taken; the checks after the loop show that
        // nothing was stored.
        EXPECT_TRUE(other.SetProperties(own));
    }
    EXPECT_EQ(mParams.Lighting.Enabled, before.Lighting.Enabled);
    EXPECT_EQ(mParams.Lighting.LightsPerObject, before.Lighting.LightsPerObject);
    EXPECT_EQ(mParams.Shadows.ShadowMap.Size, before.Shadows.ShadowMap.Size);
    EXPECT_EQ(mParams.Fog.Enabled, before.Fog.Enabled);
    EXPECT_EQ(std::memcmp(mParams.Shadows.Plannar.Plane, before.Shadows.Plannar.Plane, sizeof(float) * 4), 0);
}

TEST_F(RenderParamsBindings, PassesAndFogParametersOpenAsEmptyReadOnlyTables)
{
    CPropTable t;
    ASSERT_TRUE(Bound(mParams.Passes).GetProperties(t));
    // Also a copy, so it stays usable when the table is filled again further down.
    const vynBindedObj opaque = *t.GetValueAs<vynBindedObj>(0);
    EXPECT_EQ(opaque.GetBindedPtr(), nullptr);
    EXPECT_EQ(opaque.GetBindedConstPtr(), &mParams.Passes.Opaque);
    CPropTable pass;
    (void)pass.Add<bool>(HStr("Stale"), true);
    EXPECT_TRUE(opaque.GetProperties(pass));
    // Reading replaces what the table held, so the stale entry is gone even though the pass has
    // none of its own to give.
    EXPECT_EQ(pass.GetSize(), 0u);
    // A read-only reference refuses writes and actions, unlike the writable records above, which
    // accept them and do nothing.
    EXPECT_FALSE(opaque.SetProperties(pass));
    EXPECT_FALSE(opaque.DoAction(HStr("Anything"), pass));

    ASSERT_TRUE(Bound(mParams.Fog).GetProperties(t));
    EXPECT_TRUE(t.GetValueAs<vynBindedObj>(1)->GetProperties(pass));
    EXPECT_EQ(pass.GetSize(), 0u);

    // Null records: nothing read, nothing set, no actions.
    for (const dtl::TTypeId id : {dtl::TypeId<TRenderParams>(), dtl::TypeId<TRenderParams::TReflection>()}) {
        EXPECT_TRUE(vyn::GetProperties(id, t, nullptr));
        // The table came in with the two fog entries, so a null record still empties it.
        EXPECT_EQ(t.GetSize(), 0u);
        EXPECT_TRUE(vyn::SetProperties(id, t, nullptr));
        // This is where null differs from a real record, for which asking for actions succeeds
        // with an empty table.
        EXPECT_FALSE(vyn::GetActions(id, t, nullptr));
    }
}

TEST_F(RenderParamsBindings, RemovalTakesEveryBinderAndAddingAgainGivesOneSet)
{
    // Set-up has already added the binders, so this takes away a full set. Handles can still be
    // made afterwards, because binding needs just the type id and the address.
    ASSERT_TRUE(DefaultBindings_Render(false));
    CPropTable t;
    const vynBindedObj all[] = {Bound(mParams), Bound(mParams.Reflection), Bound(mParams.Shadows.Plannar),
                                Bound(mParams.Fog)};
    for (const vynBindedObj& b : all) {
        // Without a binder the read still succeeds and gives an empty table, so callers have to
        // look at the size to notice.
        ASSERT_TRUE(b.GetProperties(t));
        EXPECT_EQ(t.GetSize(), 0u);
    }
    // Registered again here, which also leaves a set in place for the tear-down to remove.
    ASSERT_TRUE(DefaultBindings_Render(true));
    ASSERT_TRUE(Bound(mParams).GetProperties(t));
    // Five entries, as after the first registration: adding again does not double them to ten.
    EXPECT_EQ(t.GetSize(), 5u);
}

} // namespace render_params_bindings_test
} // namespace
