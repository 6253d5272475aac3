// Render presets from the engine configuration, and the reflection-scale
// setter.
#include "engine_fixture.h"

namespace qor::enginetest {
namespace {

class Presets : public CEngineFixture {
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        mEngine.mAPI = gfxAPI::Create(nullptr, &mResManager);
        ASSERT_TRUE(mEngine.mAPI.IsValid());
        mDefault = mEngine.mAPI->GetPreset(HStrNS("Default"))->mParams;
    }
    void TearDown() override
    {
        mEngine.mConfig.Reset();
        CEngineFixture::TearDown();
    }

    bool Configure(const std::string& engineText)
    {
        mEngine.mConfig.Reset(); // the lock goes before its document
        mConfig = std::make_unique<CConfigDoc>("{ " + engineText + " }");
        EXPECT_TRUE(mConfig->mParsed) << engineText;
        mEngine.mConfig = mConfig->mRoot;
        return mEngine.InitRenderPresets();
    }
    gfx::CAPI& Root() { return *mEngine.mAPI.Get(); }
    const gfx::TRenderParams& Params(const char* name) { return Root().GetPreset(HStrNS(name))->mParams; }

    gfx::TRenderParams mDefault;
};

bool SameParams(const gfx::TRenderParams& a, const gfx::TRenderParams& b)
{
    return a.mBlendSortMode == b.mBlendSortMode && a.mReflectionEnabled == b.mReflectionEnabled &&
           a.mReflectionRender2Texture == b.mReflectionRender2Texture && a.mReflectionScale == b.mReflectionScale &&
           a.mLightingEnabled == b.mLightingEnabled && a.mLightsPerObject == b.mLightsPerObject &&
           a.mShadowMode == b.mShadowMode && a.mReflectionClearColor[0] == b.mReflectionClearColor[0] &&
           a.mReflectionClearColor[1] == b.mReflectionClearColor[1] &&
           a.mReflectionClearColor[2] == b.mReflectionClearColor[2] &&
           a.mReflectionClearColor[3] == b.mReflectionClearColor[3];
}

TEST_F(Presets, TheRootStartsWithThreePresetsAndDefaultCurrent)
{
    EXPECT_EQ(Root().mPresets.size(), 3u);
    EXPECT_GE(Root().FindPreset(HStrNS("Scaled")), 0);
    EXPECT_GE(Root().FindPreset(HStrNS("postprocess")), 0) << "names ignore letter case";
    EXPECT_EQ(Root().GetCurrentPresetName(), HStrNS("Default"));
}

TEST_F(Presets, WithoutAnEntryNothingChanges)
{
    EXPECT_TRUE(Configure(""));
    EXPECT_EQ(Root().GetCurrentPresetName(), HStrNS("Default"));
    EXPECT_EQ(Root().mPresets.size(), 3u);
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

TEST_F(Presets, AnExistingNameIsOnlySelected)
{
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Scaled' .Config { .BlendSorter 'None' .Shadows { .Type 'Plannar' } } }"));
    EXPECT_EQ(Root().GetCurrentPresetName(), HStrNS("Scaled"));
    EXPECT_NE(Params("Scaled").mShadowMode, 2u) << "Config is not read for an existing preset";
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Default' .Config { .Shadows { } } }"))
        << "not even a malformed one";
    EXPECT_EQ(Root().GetCurrentPresetName(), HStrNS("Default"));
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

TEST_F(Presets, ANewNameCopiesTheCurrentPresetAndAppliesConfig)
{
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Plain' }"));
    EXPECT_EQ(Root().mPresets.size(), 4u);
    EXPECT_EQ(Root().GetCurrentPresetName(), HStrNS("Plain"));
    EXPECT_TRUE(SameParams(Params("Plain"), mDefault));
    EXPECT_EQ(Root().GetPreset(HStrNS("Plain"))->mRenderer.get(),
              Root().GetPreset(HStrNS("Default"))->mRenderer.get()) << "the renderer is copied too";

    mEngine.mAPI = gfxAPI::Create(nullptr, &mResManager);
    EXPECT_TRUE(Configure(".RenderPreset { .Name 'Rink' .Config {"
                          "  .BlendSorter 'SortByLayer'"
                          "  .Reflection { .Enabled true .Render2Texture true .Scale 0.75 .ClearColor [ 1 0 0 1 ] }"
                          "  .Lighting { .Enabled false .LightsPerObject 2.0 }"
                          "  .Shadows { .Type 'shadowmap' } } }"));
    const gfx::TRenderParams& p = Params("Rink");
    EXPECT_EQ(p.mBlendSortMode, 2u);
    EXPECT_TRUE(p.mReflectionEnabled);
    EXPECT_TRUE(p.mReflectionRender2Texture);
    EXPECT_FLOAT_EQ(p.mReflectionScale, 0.75f);
    EXPECT_EQ(p.mReflectionClearColor[0], 1.0f);
    EXPECT_EQ(p.mReflectionClearColor[1], 0.0f);
    EXPECT_EQ(p.mReflectionClearColor[2], 0.0f);
    EXPECT_EQ(p.mReflectionClearColor[3], 1.0f);
    EXPECT_FALSE(p.mLightingEnabled);
    EXPECT_EQ(p.mLightsPerObject, 2u) << "reals convert";
    EXPECT_EQ(p.mShadowMode, 1u);
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

// Malformed entries: false, nothing stored, the current preset unchanged.
class PresetsMalformed : public Presets, public ::testing::WithParamInterface<const char*> {};

TEST_P(PresetsMalformed, AreRefusedWithTheTableUnchanged)
{
    EXPECT_FALSE(Configure(GetParam()));
    EXPECT_EQ(Root().mPresets.size(), 3u);
    EXPECT_EQ(Root().GetCurrentPresetName(), HStrNS("Default"));
    EXPECT_TRUE(SameParams(Params("Default"), mDefault));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresetsMalformed,
    ::testing::Values(".RenderPreset { .Config { } }",
                      ".RenderPreset { .Name \"Text\" }",
                      ".RenderPreset { .Name 5 }",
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
        p.mBlendSortMode = 7;
        EXPECT_TRUE(CEngine::ParseRPBlendSorter(p, doc.mRoot(HStrNS("v"))));
        EXPECT_EQ(p.mBlendSortMode, mode) << name;
    }
    p.mBlendSortMode = 7;
    EXPECT_TRUE(CEngine::ParseRPBlendSorter(p, res::CResLock()));
    EXPECT_EQ(p.mBlendSortMode, 7u) << "missing: unchanged";

    const std::pair<const char*, std::uint32_t> shadows[] = {{"None", 0}, {"ShadowMap", 1}, {"Plannar", 2}};
    for (const auto& [name, mode] : shadows) {
        CConfigDoc doc(std::string("{ .Type '") + name + "' }");
        p.mShadowMode = 7;
        EXPECT_TRUE(CEngine::ParseRPShadows(p, doc.mRoot));
        EXPECT_EQ(p.mShadowMode, mode) << name;
    }
    p.mShadowMode = 7;
    EXPECT_TRUE(CEngine::ParseRPShadows(p, res::CResLock()));
    EXPECT_EQ(p.mShadowMode, 7u);
}

TEST_F(Presets, ReflectionAndLightingKeepWhatTheyDoNotName)
{
    gfx::TRenderParams p;
    p.mReflectionEnabled = true;
    p.mReflectionScale = 0.3f;
    p.mLightsPerObject = 6;
    CConfigDoc doc("{ .Render2Texture true .ClearColor < 0.5 0.25 0.125 1.0 > }");
    EXPECT_TRUE(CEngine::ParseRPReflection(p, doc.mRoot));
    EXPECT_TRUE(p.mReflectionEnabled);
    EXPECT_TRUE(p.mReflectionRender2Texture);
    EXPECT_FLOAT_EQ(p.mReflectionScale, 0.3f);
    EXPECT_EQ(p.mReflectionClearColor[1], 0.25f) << "a typed array of four numbers is an array too";
    EXPECT_TRUE(CEngine::ParseRPLighting(p, res::CResLock()));
    EXPECT_EQ(p.mLightsPerObject, 6u);
}

TEST_F(Presets, ReflectionScaleChangesOnlyTheCurrentPreset)
{
    ASSERT_TRUE(Configure(".RenderPreset { .Name 'Rink' }"));
    mEngine.SetReflectionResolutionParam(0.25f);
    EXPECT_FLOAT_EQ(Params("Rink").mReflectionScale, 0.25f);
    EXPECT_FLOAT_EQ(Params("Default").mReflectionScale, mDefault.mReflectionScale);
    const gfx::TRenderParams before = Params("Rink");
    mEngine.SetReflectionResolutionParam(0.5f);
    gfx::TRenderParams after = Params("Rink");
    after.mReflectionScale = before.mReflectionScale;
    EXPECT_TRUE(SameParams(after, before)) << "nothing else moves";

    CEngine empty;
    empty.SetReflectionResolutionParam(0.5f); // no graphics root: nothing
}

} // namespace
} // namespace qor::enginetest
