/*
 * Keeps the arguments of the draw calls that tests compare and merely counts the others, without
 * drawing anything. Lines in space, axis-aligned boxes, boxes given by half extents and spheres
 * given by centre are appended to one list per shape; the remaining draw and texture calls share a
 * single counter. Records pile up until Clear, so a test that checks several steps clears between
 * them. Each object remembers the one it found installed, so nested objects must be destroyed in
 * reverse order.
 */
#pragma once
// A debug-draw object that records the lines, boxes and spheres it is asked
// for, installed in the debug-draw slot for the life of the object (the one
// it replaces is put back).
#include <vector>

#include "numeric/matrix.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "vyn/GuiDebug.h"

namespace qor::dbgtest {

class CRecordingDraw : public vyn::dbg::IGuiDebugObj {
public:
    struct TLine {
        Vec3 mFrom, mTo;
        Vec4 mColor;
    };
    // mHalf holds half extents: a box 2 wide has 1 there.
    struct TBox {
        Mat3x4 mFrame;
        Vec3 mHalf;
        Vec4 mLine, mFill;
    };
    struct TSphere {
        Vec3 mCentre;
        float mRadius;
        int mU, mV;
        Vec4 mLine, mFill;
    };
    struct TAabb {
        Vec3 mMin, mMax;
        Vec4 mLine, mFill;
    };

    // The installed object is read in the initialiser, before this one is added; read afterwards,
    // mPrevious could point to this object itself.
    CRecordingDraw() : mPrevious(vyn::dbg::GetFirstGuiDebugObj()) { vyn::dbg::AddGuiDebug(this); }
    ~CRecordingDraw() override
    {
        vyn::dbg::RemoveGuiDebug(this);
        // Null means that the slot was empty, and it is then left empty.
        if (mPrevious) vyn::dbg::AddGuiDebug(mPrevious);
    }
    // Empties the records only; the object stays installed.
    void Clear()
    {
        mLines.clear();
        mBoxes.clear();
        mSpheres.clear();
        mAabbs.clear();
        mOther = 0;
    }

    void DrawTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { ++mOther; }
    void DrawTriangle(const Vec2&, const Vec2&, const Vec2&, const Vec4&, const Vec4&) override { ++mOther; }
    void DrawLine(const Vec3& a, const Vec3& b, const Vec4& c) override { mLines.push_back({a, b, c}); }
    // Lines on the screen are only counted, so mLines holds nothing but lines in space.
    void DrawLine(const Vec2&, const Vec2&, const Vec4&) override { ++mOther; }
    void DrawPoint(const Vec3&, const Vec4&) override { ++mOther; }
    void DrawPoint(const Vec2&, const Vec4&) override { ++mOther; }
    void DrawAxis(const Mat3x4&, float) override { ++mOther; }
    void DrawAxis(const Vec3&, const Quat&, float) override { ++mOther; }
    void DrawGrid(const Vec3&, const Vec3&, const Vec3&, float, float, int, int, const Vec4&, const Vec4&) override
    {
        ++mOther;
    }
    void DrawAABB(const Vec3& lo, const Vec3& hi, const Vec4& l, const Vec4& f) override
    {
        mAabbs.push_back({lo, hi, l, f});
    }
    // The overload with two vectors is counted, not recorded; only the one below fills mBoxes.
    void DrawBox(const Mat3x4&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { ++mOther; }
    void DrawBox(const Mat3x4& m, const Vec3& half, const Vec4& l, const Vec4& f) override
    {
        mBoxes.push_back({m, half, l, f});
    }
    void DrawSphere(const Vec3& c, float r, int u, int v, const Vec4& l, const Vec4& f) override
    {
        mSpheres.push_back({c, r, u, v, l, f});
    }
    void DrawSphere(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override { ++mOther; }
    void DrawCapsule(const Mat3x4&, float, float, int, int, const Vec4&, const Vec4&) override { ++mOther; }
    void DrawRuler(const Vec2&, const Vec2&, unsigned, unsigned, float, const Vec4&, const Vec4&, const Vec4&) override
    {
        ++mOther;
    }
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override { ++mOther; }
    void DrawText(const Vec2&, const char*, bool, const Vec4&, const float&) override { ++mOther; }
    void DrawText(const Vec3&, const char*, bool, bool, const Vec4&, const float&) override { ++mOther; }
    void DrawTextProjected(const Vec3&, const char*, bool, const Vec4&, const float&) override { ++mOther; }
    void DrawCylinder(const Mat3x4&, float, float, float, bool, bool, int, int, const Vec4&, const Vec4&) override
    {
        ++mOther;
    }
    void DrawDisk(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override { ++mOther; }
    void ShowTexture(const galTexture&, const Vec2&, const Vec2&, bool) override { ++mOther; }
    void HideTexture(const galTexture&) override { ++mOther; }
    // Fixed character sizes, so text layout under test does not depend on a real font.
    unsigned int GetCharWidth() override { return 8; }
    unsigned int GetCharHeight() override { return 13; }

    // Each list keeps the order of its calls, but the order between different shapes is not
    // recorded.
    std::vector<TLine> mLines;
    std::vector<TBox> mBoxes;
    std::vector<TSphere> mSpheres;
    std::vector<TAabb> mAabbs;
    // One total for all unrecorded calls: an axis and two texts make 3.
    int mOther = 0;

private:
    // Not owned; it must still exist when this object is destroyed, because it is installed again
    // then.
    vyn::dbg::IGuiDebugObj* mPrevious;
};

} // namespace qor::dbgtest
