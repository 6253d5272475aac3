// The scoreboard's picture goes onto the material "default" of each of its
// visuals, offsets back at zero; a visual without that material keeps its
// own.
#include <gtest/gtest.h>

#include <string>

#include "../../engine/tests/gfx/ObjectFixture.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "game/RinkScoreboard.h"

namespace {

using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Builds small visuals and materials on the object fixture's renderer and reads back what
// PutScoreboardTexture left in them.
class ScoreboardMaterial : public qortest::CObjectTest {
protected:
    qor::galTexture Solid(const char* name)
    {
        // The texture is made by a loader delegate from a single colour value, so no picture file
        // is needed.
        return qor::galTexture(mRender->GetRenderManager()->CreateTexture(
            HStrNS(name),
            qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&),
                                      &qor::gal::CRenderManager::LoadColoredTexture>(),
            qor::dtl::any(std::uint32_t(0xFF00FF00u)), true));
    }
    static float Real(const qor::gfxMaterial& m, const char* name)
    {
        // A property is looked up by name and type together, so this finds float parameters only.
        return m.GetReal(m.Find(qor::CPropDef(HStrNS(name), qor::PropTypeOf<float>())));
    }
    static const qor::gal::CTextureBase* Map(const qor::gfxMaterial& m)
    {
        // The bare pointer serves only to compare identity: the same texture object, not an equal
        // picture.
        return m.GetTexture(m.FindTexture(HStrNS("texture0"))).Get();
    }
};

TEST_F(ScoreboardMaterial, OnlyTheDefaultMaterialTakesThePictureAndItsOffsetsAreZeroed)
{
    if (IsSkipped()) return;
    // A shader with the scoreboard's parameters, scrolled away from zero.
    std::string shader = qortest::ObjShaderDoc();
    // The 13 characters replaced are ".Constants { " itself, put back with three parameters after
    // it, so the block's own constants stay. The offsets start at 0.5 and 0.25 because a reset
    // from zero could not be seen.
    shader.replace(shader.find(".Constants { "), 13,
                   ".Constants { .texture0 [ Texture2D 1 ] .uoffset0 [ Float 1 0.5 ] .voffset0 [ Float 1 0.25 ] ");
    const std::string board = WriteDoc("board.shd", shader);
    // Both visuals share one mesh and one shader and differ only in the material's name, so only
    // the name can decide which takes the picture.
    auto visual = [&](const char* file, const char* material) {
        return WriteDoc(file, "{ .Mesh " + Ref(mQuadMesh) + " .Materials { ." + material + " { .ShaderType " +
                                  Ref(board) + " } } }");
    };
    const std::string screen = visual("screen.vis", "default"), frame = visual("frame.vis", "frame");
    // The frame is listed first, so it is visual 0 and the screen is visual 1 in the checks below.
    qor::gfxScnObj object =
        Object("{ .Type 'Object' .Visuals { .frame " + Ref(frame) + " .screen " + Ref(screen) + " } }");
    ASSERT_EQ(object.GetNumVisuals(), 2);
    // Makes sure the offset really starts away from zero, or the later check for 0 would prove
    // nothing.
    ASSERT_FLOAT_EQ(Real(object.GetVisual(1).GetMaterial(0), "uoffset0"), 0.5f);

    const qor::galTexture results = Solid("results");
    qor::PutScoreboardTexture(object, results);
    EXPECT_TRUE(Map(object.GetVisual(1).GetMaterial(0)) == results.Get());
    EXPECT_FLOAT_EQ(Real(object.GetVisual(1).GetMaterial(0), "uoffset0"), 0.0f);
    EXPECT_FLOAT_EQ(Real(object.GetVisual(1).GetMaterial(0), "voffset0"), 0.0f);
    EXPECT_FALSE(Map(object.GetVisual(0).GetMaterial(0)) == results.Get()) << "the frame keeps its own picture";
    EXPECT_FLOAT_EQ(Real(object.GetVisual(0).GetMaterial(0), "uoffset0"), 0.5f);
    EXPECT_FLOAT_EQ(Real(object.GetVisual(0).GetMaterial(0), "voffset0"), 0.25f);

    // An empty texture is put up all the same; an empty object is passed over.
    qor::PutScoreboardTexture(object, qor::galTexture());
    // The earlier picture must be gone: an empty texture replaces it rather than leaving it up.
    EXPECT_EQ(Map(object.GetVisual(1).GetMaterial(0)), nullptr);
    // Nothing is checked afterwards; the call only has to return.
    qor::PutScoreboardTexture(qor::gfxScnObj(), results);
}

} // namespace
