#pragma once
// The debug-draw GUI object (kind 0) and its handle. The object implements
// the program's debug-draw interface and registers itself in the debug-draw
// slot when it is built (and leaves the slot when it dies, if it still holds
// it). The engine registers its handle in the same slot; the handle forwards
// every call to the object.
//
// Drawing is not built yet: every Draw* call is accepted and dropped, and
// the object only counts them. Render draws nothing and reports false when
// primitives were dropped since the last Reset, true when none were asked
// for. Text set-up and the camera are kept for the drawing to come.
// GetCharWidth / GetCharHeight give 0 (no debug font). Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "gfx/api/CScnCam.h"
#include "gfx/gui/CGuiObj.h"
#include "gfx/gui/gfxGuiObj.h"
#include "numeric/vector.h"
#include "vyn/dbg/GuiDebug.h"

namespace qor {
class gfxManager;
class gfxScnCam;
} // namespace qor

namespace qor::gfx {

class CGui;

class CGuiDebugObj : public CGuiObj, public vyn::dbg::IGuiDebugObj {
public:
    // Registers the object as the program's debug-draw object.
    CGuiDebugObj(CGui* gui, const HStr& name);
    ~CGuiDebugObj() override;
    CGuiDebugObj(const CGuiDebugObj&) = delete;
    CGuiDebugObj& operator=(const CGuiDebugObj&) = delete;

    bool Render(gal::CRenderTargetBase* target) override;

    CGui* GetGui() const { return mGui; }
    // Debug text: font (0 the built-in one), colour and mode.
    void InitText(unsigned int font, const GVec4<float>& colour, unsigned int mode);
    unsigned int GetTextFont() const { return mTextFont; }
    const GVec4<float>& GetTextColour() const { return mTextColour; }
    unsigned int GetTextMode() const { return mTextMode; }
    // The camera 3D primitives are projected with; null clears it.
    void SetCamera(CScnCam* camera) { mCamera = camera; }
    CScnCam* GetCamera() const { return mCamera.get(); }
    // Forgets the primitives asked for since the last Reset.
    void Reset() { mDropped = 0; }
    // How many primitives were asked for and not drawn since the last Reset.
    std::uint32_t GetDroppedCount() const { return mDropped; }

    void DrawTriangle(const Vec3&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { Drop(); }
    void DrawTriangle(const Vec2&, const Vec2&, const Vec2&, const Vec4&, const Vec4&) override { Drop(); }
    void DrawLine(const Vec3&, const Vec3&, const Vec4&) override { Drop(); }
    void DrawLine(const Vec2&, const Vec2&, const Vec4&) override { Drop(); }
    void DrawPoint(const Vec3&, const Vec4&) override { Drop(); }
    void DrawPoint(const Vec2&, const Vec4&) override { Drop(); }
    void DrawAxis(const Mat3x4&, float) override { Drop(); }
    void DrawAxis(const Vec3&, const Quat&, float) override { Drop(); }
    void DrawGrid(const Vec3&, const Vec3&, const Vec3&, float, float, int, int, const Vec4&, const Vec4&) override
    {
        Drop();
    }
    void DrawAABB(const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { Drop(); }
    void DrawBox(const Mat3x4&, const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { Drop(); }
    void DrawBox(const Mat3x4&, const Vec3&, const Vec4&, const Vec4&) override { Drop(); }
    void DrawSphere(const Vec3&, float, int, int, const Vec4&, const Vec4&) override { Drop(); }
    void DrawSphere(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override { Drop(); }
    void DrawCapsule(const Mat3x4&, float, float, int, int, const Vec4&, const Vec4&) override { Drop(); }
    void DrawRuler(const Vec2&, const Vec2&, unsigned int, unsigned int, float, const Vec4&, const Vec4&,
                   const Vec4&) override
    {
        Drop();
    }
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override { Drop(); }
    void DrawText(const Vec2&, const char*, bool, const Vec4&, const float&) override { Drop(); }
    void DrawText(const Vec3&, const char*, bool, bool, const Vec4&, const float&) override { Drop(); }
    void DrawTextProjected(const Vec3&, const char*, bool, const Vec4&, const float&) override { Drop(); }
    void DrawCylinder(const Mat3x4&, float, float, float, bool, bool, int, int, const Vec4&, const Vec4&) override
    {
        Drop();
    }
    void DrawDisk(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override { Drop(); }
    void ShowTexture(const galTexture&, const Vec2&, const Vec2&, bool) override { Drop(); }
    void HideTexture(const galTexture&) override {}
    unsigned int GetCharWidth() override { return 0; }
    unsigned int GetCharHeight() override { return 0; }

private:
    void Drop() { ++mDropped; }

    CGui* mGui;
    dtl::CRefPtr<CScnCam> mCamera;
    unsigned int mTextFont = 0;
    GVec4<float> mTextColour{0.0f, 0.0f, 0.0f, 0.0f};
    unsigned int mTextMode = 0;
    std::uint32_t mDropped = 0;
};

} // namespace qor::gfx

namespace qor {

// A handle that is itself a debug-draw interface: each call goes to the
// object; on an empty handle the calls do nothing and the sizes are 0.
class gfxGuiDebugObj : public gfxHandle<gfx::CGuiDebugObj>, public vyn::dbg::IGuiDebugObj {
public:
    gfxGuiDebugObj() = default;
    explicit gfxGuiDebugObj(gfx::CGuiDebugObj* obj) : gfxHandle(obj) {}
    gfxGuiDebugObj(const gfxGuiDebugObj&) = default;
    gfxGuiDebugObj& operator=(const gfxGuiDebugObj&) = default;
    ~gfxGuiDebugObj() override = default;

    operator gfxGuiObj() const { return gfxGuiObj(mObject); }

    // The manager is where the debug font will come from; unused until the
    // drawing is built.
    void InitText(const gfxManager& manager, unsigned int font, const GVec4<float>& colour,
                  const unsigned int& mode) const;
    void SetCamera(const gfxScnCam& camera) const;
    void Reset() const
    {
        if (mObject) mObject->Reset();
    }

    void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawTriangle(a, b, c, l, f);
    }
    void DrawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawTriangle(a, b, c, l, f);
    }
    void DrawLine(const Vec3& a, const Vec3& b, const Vec4& c) override
    {
        if (mObject) mObject->DrawLine(a, b, c);
    }
    void DrawLine(const Vec2& a, const Vec2& b, const Vec4& c) override
    {
        if (mObject) mObject->DrawLine(a, b, c);
    }
    void DrawPoint(const Vec3& p, const Vec4& c) override
    {
        if (mObject) mObject->DrawPoint(p, c);
    }
    void DrawPoint(const Vec2& p, const Vec4& c) override
    {
        if (mObject) mObject->DrawPoint(p, c);
    }
    void DrawAxis(const Mat3x4& m, float l) override
    {
        if (mObject) mObject->DrawAxis(m, l);
    }
    void DrawAxis(const Vec3& p, const Quat& q, float l) override
    {
        if (mObject) mObject->DrawAxis(p, q, l);
    }
    void DrawGrid(const Vec3& o, const Vec3& u, const Vec3& v, float cu, float cv, int nu, int nv, const Vec4& l,
                  const Vec4& f) override
    {
        if (mObject) mObject->DrawGrid(o, u, v, cu, cv, nu, nv, l, f);
    }
    void DrawAABB(const Vec3& mn, const Vec3& mx, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawAABB(mn, mx, l, f);
    }
    void DrawBox(const Mat3x4& m, const Vec3& mn, const Vec3& mx, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawBox(m, mn, mx, l, f);
    }
    void DrawBox(const Mat3x4& m, const Vec3& h, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawBox(m, h, l, f);
    }
    void DrawSphere(const Vec3& c, float r, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawSphere(c, r, su, sv, l, f);
    }
    void DrawSphere(const Mat3x4& m, float r, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawSphere(m, r, su, sv, l, f);
    }
    void DrawCapsule(const Mat3x4& m, float r, float h, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawCapsule(m, r, h, su, sv, l, f);
    }
    void DrawRuler(const Vec2& a, const Vec2& b, unsigned int d, unsigned int s, float t, const Vec4& c0,
                   const Vec4& c1, const Vec4& c2) override
    {
        if (mObject) mObject->DrawRuler(a, b, d, s, t, c0, c1, c2);
    }
    void DrawBox2D(const Vec2& a, const Vec2& b, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawBox2D(a, b, l, f);
    }
    void DrawText(const Vec2& p, const char* t, bool c, const Vec4& col, const float& s) override
    {
        if (mObject) mObject->DrawText(p, t, c, col, s);
    }
    void DrawText(const Vec3& p, const char* t, bool c, bool f, const Vec4& col, const float& s) override
    {
        if (mObject) mObject->DrawText(p, t, c, f, col, s);
    }
    void DrawTextProjected(const Vec3& p, const char* t, bool f, const Vec4& col, const float& s) override
    {
        if (mObject) mObject->DrawTextProjected(p, t, f, col, s);
    }
    void DrawCylinder(const Mat3x4& m, float rb, float rt, float h, bool cb, bool ct, int su, int sv, const Vec4& l,
                      const Vec4& f) override
    {
        if (mObject) mObject->DrawCylinder(m, rb, rt, h, cb, ct, su, sv, l, f);
    }
    void DrawDisk(const Mat3x4& m, float r, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawDisk(m, r, su, sv, l, f);
    }
    void ShowTexture(const galTexture& t, const Vec2& p, const Vec2& s, bool f) override
    {
        if (mObject) mObject->ShowTexture(t, p, s, f);
    }
    void HideTexture(const galTexture& t) override
    {
        if (mObject) mObject->HideTexture(t);
    }
    unsigned int GetCharWidth() override { return mObject ? mObject->GetCharWidth() : 0u; }
    unsigned int GetCharHeight() override { return mObject ? mObject->GetCharHeight() : 0u; }
};

} // namespace qor
