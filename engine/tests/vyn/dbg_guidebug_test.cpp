// The debug-draw object slot.
#include "vyn/dbg/GuiDebug.h"

#include <gtest/gtest.h>

using namespace qor::vyn::dbg;

namespace {

// A do-nothing implementation; the math types stay incomplete here.
class NullDraw final : public IGuiDebugObj {
public:
    explicit NullDraw(unsigned w) : mWidth(w) {}
    void DrawTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override {}
    void DrawTriangle(const Vec2&, const Vec2&, const Vec2&, const Vec4&, const Vec4&) override {}
    void DrawLine(const Vec3&, const Vec3&, const Vec4&) override {}
    void DrawLine(const Vec2&, const Vec2&, const Vec4&) override {}
    void DrawPoint(const Vec3&, const Vec4&) override {}
    void DrawPoint(const Vec2&, const Vec4&) override {}
    void DrawAxis(const Mat3x4&, float) override {}
    void DrawAxis(const Vec3&, const Quat&, float) override {}
    void DrawGrid(const Vec3&, const Vec3&, const Vec3&, float, float, int, int, const Vec4&, const Vec4&) override {}
    void DrawAABB(const Vec3&, const Vec3&, const Vec4&, const Vec4&) override {}
    void DrawBox(const Mat3x4&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override {}
    void DrawBox(const Mat3x4&, const Vec3&, const Vec4&, const Vec4&) override {}
    void DrawSphere(const Vec3&, float, int, int, const Vec4&, const Vec4&) override {}
    void DrawSphere(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override {}
    void DrawCapsule(const Mat3x4&, float, float, int, int, const Vec4&, const Vec4&) override {}
    void DrawRuler(const Vec2&, const Vec2&, unsigned, unsigned, float, const Vec4&, const Vec4&, const Vec4&) override {}
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override {}
    void DrawText(const Vec2&, const char*, bool, const Vec4&, const float&) override {}
    void DrawText(const Vec3&, const char*, bool, bool, const Vec4&, const float&) override {}
    void DrawTextProjected(const Vec3&, const char*, bool, const Vec4&, const float&) override {}
    void DrawCylinder(const Mat3x4&, float, float, float, bool, bool, int, int, const Vec4&, const Vec4&) override {}
    void DrawDisk(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override {}
    void ShowTexture(const qor::galTexture&, const Vec2&, const Vec2&, bool) override {}
    void HideTexture(const qor::galTexture&) override {}
    unsigned GetCharWidth() override { return mWidth; }
    unsigned GetCharHeight() override { return 2 * mWidth; }

private:
    unsigned mWidth;
};

} // namespace

TEST(DbgGuiDebug, SingleSlotReplaces)
{
    NullDraw x(6), y(8);
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
    AddGuiDebug(&x);
    EXPECT_EQ(GetFirstGuiDebugObj(), &x);
    AddGuiDebug(&y);
    EXPECT_EQ(GetFirstGuiDebugObj(), &y);
    RemoveGuiDebug(&x);  // not the registered one: nothing happens
    EXPECT_EQ(GetFirstGuiDebugObj(), &y);
    EXPECT_EQ(GetFirstGuiDebugObj()->GetCharWidth(), 8u);
    EXPECT_EQ(GetFirstGuiDebugObj()->GetCharHeight(), 16u);
    RemoveGuiDebug(&y);
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
    RemoveGuiDebug(nullptr);
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
}
