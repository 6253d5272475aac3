// The built-in shaders "Simple", "Flat" and "Gui": their constants, their
// variations, the variation each pass picks, reloading after a context loss,
// and triangles drawn with them.
#include "shader_draw.h"

#include <cstdlib>

#include "gal/galGID.h"
#include "gal/shaders/BuiltinShaders.h"

namespace shadertest {
namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Checks three shaders through the fixture's manager, from lookup by name down to the pixels they
// leave in the target. A constant table with chosen values goes to GetInstance, and the resulting
// instance answers for each pass with a variation index, or -1 when it takes no part in that pass.
// The pixel tests draw with the same kind of instance, so they rest on the choices that the other
// tests check by number. In all three shaders variation 0 is opaque, 1 modulates and 2 adds.
class BuiltinShaders : public CDrawFixture {
protected:
    // The raw pointer holds no reference of its own, so the shader has to be kept alive elsewhere
    // while a test uses it.
    const CShader* Shader(const char* registryName) { return mManager->GetShader(Name(registryName)).get(); }
    std::uint32_t Pass(const char* name) { return static_cast<std::uint32_t>(mManager->FindPass(Name(name)).mIndex); }
    static std::vector<std::string> Names(const CShader& shader)
    {
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < shader.GetConstants().GetSize(); ++i)
            names.push_back(shader.GetConstants().GetName(i).c_str());
        return names;
    }
    // Compares red, green and blue only, each within 2 steps of 255, which leaves room for
    // rounding in blending and in texture sampling. Alpha in px[3] is ignored.
    static bool Near(const std::array<std::uint8_t, 4>& px, int r, int g, int b)
    {
        return std::abs(px[0] - r) <= 2 && std::abs(px[1] - g) <= 2 && std::abs(px[2] - b) <= 2;
    }
};

TEST_F(BuiltinShaders, RegisteredWithTheirConstantsAndVariations)
{
    const CShader* simple = Shader("Simple");
    // The lookup name and the shader's own name differ here: it is found as "GuiShader" but
    // reports "Gui". For the other two both names are the same.
    const CShader* gui = Shader("GuiShader");
    const CShader* flat = Shader("Flat");
    ASSERT_TRUE(simple && gui && flat);
    EXPECT_EQ(Name("Simple"), simple->GetName());
    EXPECT_EQ(Name("Gui"), gui->GetName());
    EXPECT_EQ(Name("Flat"), flat->GetName());

    const std::vector<std::string> simpleNames = Names(*simple);
    // This has to stop the test when it fails, because begin() + 5 below would run past the end of
    // a shorter list. Names after the fifth are allowed and not checked.
    ASSERT_GE(simpleNames.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"Geometry", "Texture", "Opacity", "BlendMode", "BlendType"}),
              std::vector<std::string>(simpleNames.begin(), simpleNames.begin() + 5));
    const std::vector<std::string> guiNames = Names(*gui);
    ASSERT_GE(guiNames.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"Geometry", "BlendMode", "Modulate", "FastPath", "Filter"}),
              std::vector<std::string>(guiNames.begin(), guiNames.begin() + 5));
    EXPECT_EQ("BlendMode", Names(*flat).back()) << "Flat adds its constant after its program's";

    for (const CShader* shader : {simple, gui, flat}) {
        // Fatal on purpose, since the loop below reads variations 0 to 2 by index.
        ASSERT_EQ(3u, shader->GetVariationCount());
        const bool isGui = shader == gui;
        // The position in this array is the variation index, so a change of order in a shader
        // breaks this test and also the numbers expected by the tests below.
        const TPixelMode::EBlendMode blends[3] = {TPixelMode::None, TPixelMode::Modulate, TPixelMode::Additive};
        for (std::uint32_t i = 0; i < 3; ++i) {
            const TPixelMode& mode = shader->GetVariationAt(i).GetPixelMode();
            EXPECT_EQ(blends[i], mode.mBlendMode);
            // Depth is written only by variation 0 of Simple and Flat. Their two blended
            // variations test depth without writing it, and Gui never writes it.
            EXPECT_EQ(!isGui && i == 0, mode.mDepthWrite) << shader->GetName().c_str() << " " << i;
            EXPECT_EQ(isGui ? TPixelMode::Always : TPixelMode::Less, mode.mDepthFunc);
            EXPECT_TRUE(mode.mFog);
            // Compares the program itself, not its contents: i = 0 is trivially equal, while 1 and
            // 2 show that only the pixel mode differs between variations.
            EXPECT_EQ(shader->GetVariationAt(0).GetMainProgram(), shader->GetVariationAt(i).GetMainProgram())
                << "one program shared by the three variations";
        }
    }
    EXPECT_NE(0u, simple->GetStreams() & 0x40u) << "texture coordinates";
    EXPECT_NE(0u, flat->GetStreams() & 0x20u) << "colours";
}

TEST_F(BuiltinShaders, SimplePicksOpaqueOrBlendFromItsConstants)
{
    const CShader* simple = Shader("Simple");
    ASSERT_TRUE(simple);
    // One white texture serves as both Texture and Opacity, because the choice depends on whether
    // a slot is filled and not on the picture in it.
    const TTextureRef texture(mManager->GetWhiteTexture());
    const std::uint32_t opaque = Pass("DiffuseOpaque");
    const std::uint32_t blend = Pass("DiffuseBlend");

    // The last two fields are the variation expected in the opaque and in the blend pass, with -1
    // for no part in it. For example, "Burn" with type "Additive" expects -1 and 2: a blend mode
    // other than "None" moves the shader to the blend pass, and there BlendType alone picks
    // between 1 and 2. Without a texture both are -1, whatever else is set.
    struct {
        const char* mName;
        bool mTexture;
        bool mOpacity;
        const char* mBlendMode;
        const char* mBlendType;
        int mOpaque;
        int mBlend;
    } const kCases[] = {
        {"texture only", true, false, "None", "Modulate", 0, -1},
        {"opacity, modulate", true, true, "None", "Modulate", -1, 1},
        {"opacity, additive", true, true, "None", "Additive", -1, 2},
        {"blend mode set", true, false, "Additive", "Modulate", -1, 1},
        {"blend mode set, additive type", true, false, "Burn", "Additive", -1, 2},
        {"no texture", false, true, "Additive", "Additive", -1, -1},
    };
    for (const auto& c : kCases) {
        // A fresh clone for each case keeps a texture set by one case from leaking into the next.
        qor::CPropTable params = simple->GetConstants().Clone();
        // The C++ type of the value selects the property type for the lookup as well as for the
        // write, so callers must pass exactly the type the constant is declared with. That is why
        // the blend names are wrapped in HStr.
        auto set = [&params](const char* name, const auto& value) {
            using T = std::decay_t<decltype(value)>;
            *params.GetValueAs<T>(params.Find(Name(name), qor::PropTypeOf<T>())) = value;
        };
        // When the flag is false the slot keeps the default it was cloned with.
        if (c.mTexture) set("Texture", texture);
        if (c.mOpacity) set("Opacity", texture);
        set("BlendMode", HStr(c.mBlendMode));
        set("BlendType", HStr(c.mBlendType));
        const CRefPtrConst<CShaderInstance> instance = simple->GetInstance(params);
        ASSERT_TRUE(instance) << c.mName;
        EXPECT_EQ(c.mOpaque, instance->GetPassVariation(opaque)) << c.mName;
        EXPECT_EQ(c.mBlend, instance->GetPassVariation(blend)) << c.mName;
    }
}

TEST_F(BuiltinShaders, FlatAndGuiSwitchOnBlendMode)
{
    const std::uint32_t opaque = Pass("DiffuseOpaque");
    for (const char* name : {"Flat", "GuiShader"}) {
        const CShader* shader = Shader(name);
        ASSERT_TRUE(shader) << name;
        // BlendMode is an unsigned number in Flat and Gui, unlike the hashed name Simple uses.
        // Values 0, 1 and 2 are the variation index itself, while 3 and 4 have no variation and
        // must give -1.
        for (std::uint32_t mode = 0; mode < 5; ++mode) {
            const CRefPtrConst<CShaderInstance> instance = shader->GetInstance(With(*shader, "BlendMode", mode));
            ASSERT_TRUE(instance);
            EXPECT_EQ(mode < 3 ? static_cast<int>(mode) : -1, instance->GetPassVariation(opaque)) << name << mode;
        }
    }
}

TEST_F(BuiltinShaders, ContextLossRebuildsTheSameShaders)
{
    const CShader* flat = Shader("Flat");
    ASSERT_TRUE(flat);
    // Taken before the unload and held through it, so the same object can be asked again in each
    // state.
    const CRefPtrConst<CShaderInstance> instance = flat->GetInstance(With(*flat, "BlendMode", 2u));
    ASSERT_TRUE(instance);
    const std::uint32_t opaque = Pass("DiffuseOpaque");
    ASSERT_EQ(2, instance->GetPassVariation(opaque));

    EXPECT_TRUE(mManager->UnloadResources());
    // The shader object outlives its resources: it stays valid to call, but has no variations, and
    // so the instance has none to choose.
    EXPECT_FALSE(flat->IsLoaded());
    EXPECT_EQ(0u, flat->GetVariationCount());
    EXPECT_EQ(-1, instance->GetPassVariation(opaque));

    mManager->ReloadResources();
    // Pointer equality shows that the reload refilled the existing object, which keeps pointers
    // held by callers usable.
    EXPECT_EQ(flat, Shader("Flat"));
    EXPECT_TRUE(flat->IsLoaded());
    EXPECT_EQ(3u, flat->GetVariationCount());
    EXPECT_EQ(2, instance->GetPassVariation(opaque)) << "the instance survives and chooses again";
    // The ID is read from the rebuilt variation, so an ID remembered from before the unload would
    // only pass if it had stayed the same.
    EXPECT_EQ(flat->GetVariationAt(2).GetID(), instance->GetPassIDs(opaque).first);
}

TEST_F(BuiltinShaders, LoadersRefuseWhatIsNotAShader)
{
    // Covers a null object, an object of another kind and a null source. Each must come back as a
    // false result.
    EXPECT_FALSE(qor::gal::ReloadShaderSimple(nullptr, qor::dtl::any()));
    EXPECT_FALSE(qor::gal::ReloadShaderFlat(mManager->GetWhiteTexture(), qor::dtl::any()));
    EXPECT_FALSE(qor::gal::CreateShaderGui(nullptr));
}

// Pixels: each shader draws a triangle over the whole target with the
// variation its pass chose.
TEST_F(BuiltinShaders, SimpleDrawsItsTextureOpaqueAndBlended)
{
    const CShader* simple = Shader("Simple");
    ASSERT_TRUE(simple);
    const TTextureRef texture = MakeTexture(0x80C04020u); // R 0x20, G 0x40, B 0xC0, A 0x80
    ASSERT_TRUE(texture);
    // Only Texture is set, so the defaults of the blend constants must lead to the opaque
    // variation.
    const CRefPtrConst<CShaderInstance> opaque = simple->GetInstance(With(*simple, "Texture", texture));
    ASSERT_TRUE(opaque);
    // The red background would show through if the texture's alpha of 0x80 were used for blending;
    // the opaque variation must leave none of it.
    Clear(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(Draw(*opaque, Pass("DiffuseOpaque"), Triangle(0.0f, 1, 1, 1, 1)));
    EXPECT_TRUE(Near(Pixel(16, 16), 0x20, 0x40, 0xC0));
    EXPECT_FALSE(Draw(*opaque, Pass("DiffuseBlend"), Triangle(0.0f, 1, 1, 1, 1))) << "not in the blend pass";

    qor::CPropTable params = With(*simple, "Texture", texture);
    *params.GetValueAs<HStr>(params.Find(Name("BlendMode"), qor::PropTypeOf<HStr>())) = HStr("Modulate");
    const CRefPtrConst<CShaderInstance> blended = simple->GetInstance(params);
    ASSERT_TRUE(blended);
    // BlendType is left alone here, so this also pins its default to the modulate variation.
    ASSERT_EQ(1, blended->GetPassVariation(Pass("DiffuseBlend")));
    // Depth must be reset along with colour: the opaque triangle wrote depth at 0.0, and Less
    // rejects a second one at an equal depth. The integer sums below come to 16 + 127 = 143 for
    // red, 32 for green and 96 for blue.
    Clear(1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(Draw(*blended, Pass("DiffuseBlend"), Triangle(0.0f, 1, 1, 1, 1)));
    // Source alpha 0x80 over red: half of each.
    EXPECT_TRUE(Near(Pixel(16, 16), 0x20 * 128 / 255 + 255 * 127 / 255, 0x40 * 128 / 255, 0xC0 * 128 / 255))
        << int(Pixel(16, 16)[0]) << " " << int(Pixel(16, 16)[1]) << " " << int(Pixel(16, 16)[2]);
}

TEST_F(BuiltinShaders, FlatDrawsVertexColourWithDepthAndAdditiveBlend)
{
    const CShader* flat = Shader("Flat");
    ASSERT_TRUE(flat);
    const std::uint32_t pass = Pass("DiffuseOpaque");
    const CRefPtrConst<CShaderInstance> opaque = flat->GetInstance(With(*flat, "BlendMode", 0u));
    const CRefPtrConst<CShaderInstance> additive = flat->GetInstance(With(*flat, "BlendMode", 2u));
    ASSERT_TRUE(opaque && additive);

    Clear(0.0f, 0.0f, 0.0f, 1.0f);
    // The first argument of Triangle is the depth, with smaller values nearer, and the other four
    // are the vertex colour.
    ASSERT_TRUE(Draw(*opaque, pass, Triangle(0.0f, 0.0f, 1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 255, 0));
    // Behind what was drawn: the depth test (Less) keeps the green.
    ASSERT_TRUE(Draw(*opaque, pass, Triangle(0.5f, 0.0f, 0.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 255, 0));
    // In front, additively, without writing depth.
    ASSERT_TRUE(Draw(*additive, pass, Triangle(-0.5f, 1.0f, 0.0f, 0.0f, 1.0f)));
    // Red (255, 0, 0) added to the green already there gives yellow. Plain replacement would have
    // left no green.
    EXPECT_TRUE(Near(Pixel(5, 5), 255, 255, 0));
}

TEST_F(BuiltinShaders, GuiDrawsColourTimesTextureWhateverTheDepth)
{
    const CShader* gui = Shader("GuiShader");
    const CShader* flat = Shader("Flat");
    ASSERT_TRUE(gui && flat);
    const std::uint32_t pass = Pass("DiffuseOpaque");
    const TTextureRef texture = MakeTexture(0xFF80FFFFu); // R 0xFF, G 0xFF, B 0x80
    qor::CPropTable params = With(*gui, "BlendMode", 0u);
    // "Texture" is the program's constant of the Gui shader.
    const std::uint32_t slot = params.Find(Name("Texture"), qor::PropTypeOf<TTextureRef>());
    // The slot is used as an index on the next line, so a missing constant has to end the test
    // here.
    ASSERT_NE(qor::CPropTableConst::INVALID_PROPERTY, slot);
    *params.GetValueAs<TTextureRef>(slot) = texture;
    const CRefPtrConst<CShaderInstance> instance = gui->GetInstance(params);
    ASSERT_TRUE(instance);

    Clear(0.0f, 0.0f, 0.0f, 1.0f);
    const CRefPtrConst<CShaderInstance> near = flat->GetInstance(With(*flat, "BlendMode", 0u));
    // Blue at -0.9 writes its depth first, so the Gui triangle at 0.9 lies behind it and would be
    // rejected by Less.
    ASSERT_TRUE(Draw(*near, pass, Triangle(-0.9f, 0.0f, 0.0f, 1.0f, 1.0f)));
    ASSERT_TRUE(Draw(*instance, pass, Triangle(0.9f, 1.0f, 0.5f, 1.0f, 1.0f)));
    // The vertex colour (1.0, 0.5, 1.0) times the texture (0xFF, 0xFF, 0x80) gives 255, about 128
    // and 128. Green is halved by the vertex and blue by the texture, so losing either factor
    // shows.
    EXPECT_TRUE(Near(Pixel(20, 20), 255, 128, 128)) << "depth function Always draws over the nearer triangle";
}

} // namespace
} // namespace shadertest
