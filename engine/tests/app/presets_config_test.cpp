// Render presets from the engine configuration, and the reflection-scale
// setter, on the graphics root of a started engine.
#include "engine_fixture.h"

namespace qor::enginetest {
namespace {

// Works on a live engine and keeps a copy of the "Default" parameters as they were at the start.
// Later checks compare against that copy to show that the preset in the table was not touched.
class Presets : public CEngineFixture {
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked here
        // before the engine is used.
        if (IsSkipped()) return;
        ASSERT_TRUE(Start(""));
        ASSERT_TRUE(mEngine.GetAPI().IsOk());
        ASSERT_NE(Root().FindPreset(HStrNS("Default")), nullptr);
        mDefault = Params("Default");
    }
    void TearDown() override
    {
        // The engine's lock points into the configuration document, so it is given back before the
        // base fixture takes things down.
        mEngine.SetConfig(qor::res::CResLock());
        CEngineFixture::TearDown();
    }

    // Takes the entries without their outer braces, loads them as the engine configuration and
    // returns what InitRenderPresets says. True also covers a configuration with no preset entry;
    // false means a malformed one.
    bool Configure(const std::string& engineText)
    {
        mEngine.SetConfig(qor::res::CResLock()); // the lock goes before its document
        mConfig = std::make_unique<CConfigDoc>("{ " + engineText + " }");
        // Text that does not parse is a mistake in the test and is reported as such. The malformed
        // cases below must therefore be valid text with wrong content.
        EXPECT_TRUE(mConfig->mParsed) << engineText;
        mEngine.SetConfig(mConfig->mRoot);
        return mEngine.InitRenderPresets();
    }
    gfx::CAPI& Root() { return *mEngine.GetAPI().Get(); }
    // FindPreset gives null for an unknown name, so this is for names known to be in the table.
    // The reference is to the live entry: copy it to keep an earlier state.
    const gfx::CAPI::CRenderPreset& Preset(const char* name) { return Root().FindPreset(HStrNS(name))->second; }
    const gfx::TRenderParams& Params(const char* name) { return Preset(name).Params; }

    gfx::TRenderParams mDefault;
};

// Compares field by field. A field added to TRenderParams must be added here too, or a change in
// it goes unnoticed. The reals are compared exactly, which suits values that are copied and not
// computed.
bool SameParams(const gfx::TRenderParams& a, const gfx::TRenderParams& b)
{
    const auto& ra = a.Reflection;
    const auto& rb = b.Reflection;
    const auto& sa = a.Shadows;
    const auto& sb = b.Shadows;
    return a.Passes.Opaque == b.Passes.Opaque && a.Passes.Blend == b.Passes.Blend && a.Passes.Test == b.Passes.Test &&
           a.Passes.ZFill == b.Passes.ZFill && a.Passes.Postprocess == b.Passes.Postprocess &&
           a.BlendSorter == b.BlendSorter && ra.Enabled == rb.Enabled && ra.ZFillPass == rb.ZFillPass &&
           ra.OpaquePass == rb.OpaquePass && ra.BlendPass == rb.BlendPass && ra.TestPass == rb.TestPass &&
           ra.Render2Texure == rb.Render2Texure && ra.ClearColor == rb.ClearColor && ra.Scale == rb.Scale &&
           a.Lighting.Enabled == b.Lighting.Enabled && a.Lighting.LightsPerObject == b.Lighting.LightsPerObject &&
           sa.ShadowType == sb.ShadowType && sa.ShadowMap.ProjectionType == sb.ShadowMap.ProjectionType &&
           sa.ShadowMap.Size == sb.ShadowMap.Size && sa.ShadowMap.DepthBias == sb.ShadowMap.DepthBias &&
           sa.ShadowMap.Pass == sb.ShadowMap.Pass && a.Fog.Enabled == b.Fog.Enabled;
}

TEST_F(Presets, TheRootStartsWithThreePresetsAndDefaultCurrent)
{
    EXPECT_EQ(Root().GetPresetCount(), 3u);
    EXPECT_NE(Root().FindPreset(HStrNS("Scaled")), nullptr);
    EXPECT_NE(Root().FindPreset(HStrNS("postprocess")), nullptr) << "names ignore letter case";
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Default"));
    // What the default preset draws with.
    EXPECT_EQ(mDefault.BlendSorter, 1u);
    EXPECT_TRUE(mDefault.Reflection.Enabled);
    EXPECT_TRUE(mDefault.Reflection.Render2Texure);
    EXPECT_EQ(mDefault.Reflection.ClearColor, gal::TColor(0.5f, 0.5f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(mDefault.Reflection.Scale, 1.0f);
    EXPECT_TRUE(mDefault.Lighting.Enabled);
    EXPECT_EQ(mDefault.Lighting.LightsPerObject, 1u);
    // Mode 1 is "ShadowMap", and the BlendSorter value 1 above is "SortByZ"; the mapping test
    // further down lists the names.
    EXPECT_EQ(mDefault.Shadows.ShadowType, 1u);
    EXPECT_FALSE(mDefault.Fog.Enabled);
    EXPECT_TRUE(mDefault.Passes.Opaque.mName == HStrNS("DiffuseOpaque"));
}

TEST_F(Presets, WithoutAnEntryNothingChanges)
{
    // A missing entry is no error: the answer is true and the current preset stays.
    EXPECT_TRUE(Configure(""));
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Default"));
    EXPECT_EQ(Root().GetPresetCount(), 3u);
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

TEST_F(Presets, AnExistingNameIsOnlySelected)
{
    // This Config is well formed and would give sorter 0 and shadow mode 2 if it were read, so an
    // unchanged shadow mode shows that it was passed over.
    EXPECT_TRUE(
        Configure(".RenderPreset { .Name 'Scaled' .Config { .BlendSorter 'None' .Shadows { .Type 'Plannar' } } }"));
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Scaled"));
    EXPECT_NE(Params("Scaled").Shadows.ShadowType, 2u) << "Config is not read for an existing preset";
    // The same empty Shadows block makes a new preset fail, as the malformed cases show. Here the
    // name exists, so the block is not looked at.
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Default' .Config { .Shadows { } } }")) << "not even a malformed one";
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Default"));
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

TEST_F(Presets, ANewNameCopiesTheCurrentPresetAndAppliesConfig)
{
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Plain' }"));
    // The three presets of the root and the new one.
    EXPECT_EQ(Root().GetPresetCount(), 4u);
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Plain"));
    EXPECT_TRUE(SameParams(Params("Plain"), mDefault));
    // The pointers are equal, so both presets use one renderer object and no second one is made.
    EXPECT_EQ(Preset("Plain").Renderer.get(), Preset("Default").Renderer.get()) << "the renderer is copied too";

    // Copied from "Plain", the current one, which is "Default" again.
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Rink' .Config {"
                          "  .BlendSorter 'SortByLayer'"
                          "  .Reflection { .Enabled false .Render2Texture false .Scale 0.75 .ClearColor [ 1 0 0 1 ] }"
                          "  .Lighting { .Enabled false .LightsPerObject 2.0 }"
                          "  .Shadows { .Type 'plannar' } } }"));
    // Three spellings are tried together here: a sorter name, a real number for a count, and
    // "plannar" in lower case, which still maps to mode 2.
    const gfx::TRenderParams& p = Params("Rink");
    EXPECT_EQ(p.BlendSorter, 2u);
    EXPECT_FALSE(p.Reflection.Enabled);
    EXPECT_FALSE(p.Reflection.Render2Texure);
    EXPECT_FLOAT_EQ(p.Reflection.Scale, 0.75f);
    EXPECT_EQ(p.Reflection.ClearColor, gal::TColor(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(p.Lighting.Enabled);
    EXPECT_EQ(p.Lighting.LightsPerObject, 2u) << "reals convert";
    EXPECT_EQ(p.Shadows.ShadowType, 2u);
    // What the configuration does not name comes from the copied preset.
    EXPECT_TRUE(p.Passes.Blend == mDefault.Passes.Blend);
    EXPECT_TRUE(p.Reflection.OpaquePass == mDefault.Reflection.OpaquePass);
    EXPECT_EQ(p.Shadows.ShadowMap.Size, mDefault.Shadows.ShadowMap.Size);
    // The new preset has parameters of its own, so changing them leaves the one they were copied
    // from alone.
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Rink"));
}

// Malformed entries: false, nothing stored, the current preset unchanged.
class PresetsMalformed : public Presets, public ::testing::WithParamInterface<const char*> {};

TEST_P(PresetsMalformed, AreRefusedWithTheTableUnchanged)
{
    EXPECT_FALSE(Configure(GetParam()));
    // Still three, although most cases carry the usable name 'X'. An entry that fails in its
    // Config must not leave a half-filled preset behind.
    EXPECT_EQ(Root().GetPresetCount(), 3u);
    EXPECT_TRUE(Root().GetCurrentPreset() == HStrNS("Default"));
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

// The first three have no usable name: none, a double-quoted text, a number. The others use 'X',
// which is not in the table, because the Config of an existing name would be skipped. They cover a
// missing or unknown shadow type, an unknown or numeric sorter, and a colour with three numbers or
// no array. Each value runs as a test of its own with a fresh fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetsMalformed,
    ::testing::Values(".RenderPreset { .Config { } }", ".RenderPreset { .Name \"Text\" }", ".RenderPreset { .Name 5 }",
                      ".RenderPreset { .Name 'X' .Config { .Shadows { } } }",
                      ".RenderPreset { .Name 'X' .Config { .Shadows { .Type 'Soft' } } }",
                      ".RenderPreset { .Name 'X' .Config { .BlendSorter 'SortByName' } }",
                      ".RenderPreset { .Name 'X' .Config { .BlendSorter 1 } }",
                      ".RenderPreset { .Name 'X' .Config { .Reflection { .ClearColor [ 1 0 0 ] } } }",
                      ".RenderPreset { .Name 'X' .Config { .Reflection { .ClearColor 1.0 } } }"));

TEST_F(Presets, BlendSorterAndShadowNamesMapToTheirModes)
{
    gfx::TRenderParams p;
    const std::pair<const char*, std::uint32_t> sorters[] = {{"None", 0}, {"SortByZ", 1}, {"SortByLayer", 2}};
    for (const auto& [name, mode] : sorters) {
        CConfigDoc doc(std::string("{ .v '") + name + "' }");
        // 7 is none of the three modes, so a parser that answered true without writing anything
        // would be caught.
        p.BlendSorter = 7;
        // This parser is given the value itself, while ParseRPShadows below is given the whole
        // block and finds .Type in it.
        EXPECT_TRUE(CEngine::ParseRPBlendSorter(p, doc.mRoot(HStrNS("v"))));
        EXPECT_EQ(p.BlendSorter, mode) << name;
    }
    p.BlendSorter = 7;
    EXPECT_TRUE(CEngine::ParseRPBlendSorter(p, res::CResLock()));
    EXPECT_EQ(p.BlendSorter, 7u) << "missing: unchanged";

    const std::pair<const char*, std::uint32_t> shadows[] = {{"None", 0}, {"ShadowMap", 1}, {"Plannar", 2}};
    for (const auto& [name, mode] : shadows) {
        CConfigDoc doc(std::string("{ .Type '") + name + "' }");
        p.Shadows.ShadowType = 7;
        EXPECT_TRUE(CEngine::ParseRPShadows(p, doc.mRoot));
        EXPECT_EQ(p.Shadows.ShadowType, mode) << name;
    }
    p.Shadows.ShadowType = 7;
    // A missing block is accepted and changes nothing, unlike a block that is there but has no
    // .Type.
    EXPECT_TRUE(CEngine::ParseRPShadows(p, res::CResLock()));
    EXPECT_EQ(p.Shadows.ShadowType, 7u);
}

TEST_F(Presets, ReflectionAndLightingKeepWhatTheyDoNotName)
{
    // Filled with values the document does not mention, so that anything reset to a default would
    // show. Enabled and Scale must survive, while Render2Texure must go from false to true.
    gfx::TRenderParams p;
    p.Reflection.Enabled = true;
    p.Reflection.Render2Texure = false;
    p.Reflection.Scale = 0.3f;
    p.Lighting.LightsPerObject = 6;
    CConfigDoc doc("{ .Render2Texture true .ClearColor < 0.5 0.25 0.125 1.0 > }");
    EXPECT_TRUE(CEngine::ParseRPReflection(p, doc.mRoot));
    EXPECT_TRUE(p.Reflection.Enabled);
    EXPECT_TRUE(p.Reflection.Render2Texure);
    EXPECT_FLOAT_EQ(p.Reflection.Scale, 0.3f);
    EXPECT_EQ(p.Reflection.ClearColor, gal::TColor(0.5f, 0.25f, 0.125f, 1.0f))
        << "a typed array of four numbers is an array too";
    // With no Lighting block the count of 6 stays.
    EXPECT_TRUE(CEngine::ParseRPLighting(p, res::CResLock()));
    EXPECT_EQ(p.Lighting.LightsPerObject, 6u);
}

TEST_F(Presets, ReflectionScaleChangesOnlyTheCurrentPreset)
{
    // The new preset starts as a copy of "Default" and becomes the current one, so the setter has
    // two presets to tell apart.
    ASSERT_TRUE(Configure(".RenderPreset { .Name 'Rink' }"));
    mEngine.SetReflectionResolutionParam(0.25f);
    EXPECT_FLOAT_EQ(Params("Rink").Reflection.Scale, 0.25f);
    EXPECT_FLOAT_EQ(Params("Default").Reflection.Scale, mDefault.Reflection.Scale);
    // A copy, since the reference from Params would follow the next change and the comparison
    // would then prove nothing.
    const gfx::TRenderParams before = Params("Rink");
    const gfx::CRenderer* renderer = Preset("Rink").Renderer.get();
    mEngine.SetReflectionResolutionParam(0.5f);
    gfx::TRenderParams after = Params("Rink");
    // SameParams compares Scale too, so the old scale is put back into the copy first. What is
    // left to compare is everything the setter should not touch.
    after.Reflection.Scale = before.Reflection.Scale;
    EXPECT_TRUE(SameParams(after, before)) << "nothing else moves";
    EXPECT_EQ(Preset("Rink").Renderer.get(), renderer);

    CEngine empty;
    empty.SetReflectionResolutionParam(0.5f); // no graphics root: nothing
}

} // namespace
} // namespace qor::enginetest
