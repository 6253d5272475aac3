/*
 * Empty bodies take in the drawing calls and keep nothing, so code that draws through the
 * interface runs without a renderer. The one piece of state is a character width fixed at
 * construction, from which both cell-size queries answer, so layout code still gets repeatable
 * numbers.
 */
#pragma once
// A debug-draw object that draws nothing, for tests that register one: a
// test derives from it and overrides only the calls it records.
#include "vyn/GuiDebug.h"

namespace qortest {

class CNullGuiDebugObj : public qor::vyn::dbg::IGuiDebugObj {
public:
    // With the default of 0 both the width and the height of a character are 0, so a test that
    // divides by the cell size must pass a width.
    explicit CNullGuiDebugObj(unsigned charWidth = 0) : mCharWidth(charWidth) {}

    void DrawTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override {}
    void DrawTriangle(const Vec2&, const Vec2&, const Vec2&, const Vec4&, const Vec4&) override {}
    // Overriding one overload in a derived class hides the other for calls made on the derived
    // type; calls through the interface still reach both.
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
    void DrawRuler(const Vec2&, const Vec2&, unsigned, unsigned, float, const Vec4&, const Vec4&, const Vec4&) override
    {}
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override {}
    void DrawText(const Vec2&, const char*, bool, const Vec4&, const float&) override {}
    void DrawText(const Vec3&, const char*, bool, bool, const Vec4&, const float&) override {}
    void DrawTextProjected(const Vec3&, const char*, bool, const Vec4&, const float&) override {}
    void DrawCylinder(const Mat3x4&, float, float, float, bool, bool, int, int, const Vec4&, const Vec4&) override {}
    void DrawDisk(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override {}
    // No reference to the texture is kept, so hiding has nothing to undo and needs no earlier
    // show.
    void ShowTexture(const qor::galTexture&, const Vec2&, const Vec2&, bool) override {}
    void HideTexture(const qor::galTexture&) override {}
    unsigned GetCharWidth() override { return mCharWidth; }
    // The cell is twice as high as wide: a width of 8 gives a height of 16.
    unsigned GetCharHeight() override { return 2 * mCharWidth; }

private:
    unsigned mCharWidth;
};

} // namespace qortest
