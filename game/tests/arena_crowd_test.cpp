// The crowd's cheer goes onto the "crowd" material of the arena's "stands"
// visual only: a material of that name elsewhere, or a stands visual
// without it, is left alone.
#include <gtest/gtest.h>

#include <string>

#include "../../engine/tests/gfx/ObjectFixture.h"
#include "game/ArenaCrowd.h"

namespace {

using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

class ArenaCrowd : public qortest::CObjectTest {
protected:
    static float Cheer(const qor::gfxScnObj& o, int visual)
    {
        const qor::gfxMaterial m = o.GetVisual(visual).GetMaterial(0);
        return m.GetReal(m.Find(qor::CPropDef(HStrNS("Cheer"), qor::PropTypeOf<float>())));
    }
};

TEST_F(ArenaCrowd, OnlyTheStandsCrowdCheersAndSitsDownAgain)
{
    if (IsSkipped()) return;
    std::string shader = qortest::ObjShaderDoc();
    shader.replace(shader.find(".Constants { "), 13, ".Constants { .Cheer [ Float 1 0.0 ] ");
    const std::string crowd = WriteDoc("crowd.shd", shader);
    // One material per visual: it draws the quad's every subset.
    auto visual = [&](const char* file, const char* material, const std::string& shd) {
        return WriteDoc(file, "{ .Mesh " + Ref(mQuadMesh) + " .Materials { ." + material + " { .ShaderType " +
                                  Ref(shd) + " } } }");
    };
    const std::string stands = visual("stands.vis", "crowd", crowd), glass = visual("glass.vis", "crowd", crowd);
    qor::gfxScnObj arena =
        Object("{ .Type 'Object' .Visuals { .glass " + Ref(glass) + " .stands " + Ref(stands) + " } }");
    ASSERT_EQ(arena.GetNumVisuals(), 2);

    EXPECT_EQ(qor::SetCrowdCheer(arena, 2.5f), 1u);
    EXPECT_FLOAT_EQ(Cheer(arena, 1), 2.5f) << "the stands' crowd";
    EXPECT_FLOAT_EQ(Cheer(arena, 0), 0.0f) << "a crowd material on another visual";
    EXPECT_EQ(qor::SetCrowdCheer(arena, 0.0f), 1u);
    EXPECT_FLOAT_EQ(Cheer(arena, 1), 0.0f) << "seated again";

    // Stands whose material has another name, or one without the
    // parameter, and no arena at all: nothing is written.
    const std::string seats = visual("seats.vis", "seats", crowd), plain = visual("plain.vis", "crowd", mShader);
    for (const std::string& v : {seats, plain}) {
        SCOPED_TRACE(v);
        qor::gfxScnObj other = Object("{ .Type 'Object' .Visuals { .stands " + Ref(v) + " } }");
        ASSERT_EQ(other.GetNumVisuals(), 1);
        EXPECT_EQ(qor::SetCrowdCheer(other, 1.0f), 0u);
    }
    EXPECT_EQ(qor::SetCrowdCheer(qor::gfxScnObj(), 1.0f), 0u);
}

} // namespace
