#pragma once
// The debug-draw interface and its single registration slot.
//
// Every module that draws debug shapes fetches the object with
// GetFirstGuiDebugObj() each time and draws nothing when it is null. The
// graphics module's qor::gfxGuiDebugObj implements the interface.

// The math types are only used by const reference here; their definitions
// live in engine/inc/numeric/.
namespace qor {
template <class T> struct GVec2;
template <class T> struct GVec3;
template <class T> struct GVec4;
template <class T> struct GMat3x4;
namespace numeric {
template <class T> struct TQuaternion;
}
class galTexture;
} // namespace qor

namespace qor::vyn::dbg {

// Colours are GVec4 (red, green, blue, alpha). Where two colours are given the
// first is the line colour and the second the fill colour; a colour whose
// alpha is 0 or less is not drawn. Virtual operations are declared in the
// engine's slot order (slots 0 and 1 are the destructor).
class IGuiDebugObj {
public:
    using Vec2 = ::qor::GVec2<float>;
    using Vec3 = ::qor::GVec3<float>;
    using Vec4 = ::qor::GVec4<float>;
    using Mat3x4 = ::qor::GMat3x4<float>;
    using Quat = ::qor::numeric::TQuaternion<float>;

    virtual ~IGuiDebugObj() = default;

    // 2, 3
    virtual void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec4& lineColor,
                              const Vec4& fillColor) = 0;
    virtual void DrawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec4& lineColor,
                              const Vec4& fillColor) = 0;
    // 4, 5
    virtual void DrawLine(const Vec3& from, const Vec3& to, const Vec4& color) = 0;
    virtual void DrawLine(const Vec2& from, const Vec2& to, const Vec4& color) = 0;
    // 6, 7
    virtual void DrawPoint(const Vec3& pos, const Vec4& color) = 0;
    virtual void DrawPoint(const Vec2& pos, const Vec4& color) = 0;
    // 8, 9
    virtual void DrawAxis(const Mat3x4& frame, float length) = 0;
    virtual void DrawAxis(const Vec3& pos, const Quat& rotation, float length) = 0;
    // 10
    virtual void DrawGrid(const Vec3& origin, const Vec3& axisU, const Vec3& axisV, float cellU, float cellV,
                          int countU, int countV, const Vec4& lineColor, const Vec4& fillColor) = 0;
    // 11
    virtual void DrawAABB(const Vec3& min, const Vec3& max, const Vec4& lineColor, const Vec4& fillColor) = 0;
    // 12, 13
    virtual void DrawBox(const Mat3x4& frame, const Vec3& min, const Vec3& max, const Vec4& lineColor,
                         const Vec4& fillColor) = 0;
    virtual void DrawBox(const Mat3x4& frame, const Vec3& halfSize, const Vec4& lineColor, const Vec4& fillColor) = 0;
    // 14, 15
    virtual void DrawSphere(const Vec3& centre, float radius, int subdivU, int subdivV, const Vec4& lineColor,
                            const Vec4& fillColor) = 0;
    virtual void DrawSphere(const Mat3x4& frame, float radius, int subdivU, int subdivV, const Vec4& lineColor,
                            const Vec4& fillColor) = 0;
    // 16
    virtual void DrawCapsule(const Mat3x4& frame, float radius, float height, int subdivU, int subdivV,
                             const Vec4& lineColor, const Vec4& fillColor) = 0;
    // 17
    virtual void DrawRuler(const Vec2& from, const Vec2& to, unsigned int divisions, unsigned int subDivisions,
                           float tickSize, const Vec4& color0, const Vec4& color1, const Vec4& color2) = 0;
    // 18
    virtual void DrawBox2D(const Vec2& corner, const Vec2& oppositeCorner, const Vec4& lineColor,
                           const Vec4& fillColor) = 0;
    // 19, 20
    virtual void DrawText(const Vec2& pos, const char* text, bool centred, const Vec4& color, const float& scale) = 0;
    virtual void DrawText(const Vec3& pos, const char* text, bool centred, bool flag, const Vec4& color,
                          const float& scale) = 0;
    // 21
    virtual void DrawTextProjected(const Vec3& pos, const char* text, bool flag, const Vec4& color,
                                   const float& scale) = 0;
    // 22
    virtual void DrawCylinder(const Mat3x4& frame, float radiusBottom, float radiusTop, float height, bool capBottom,
                              bool capTop, int subdivU, int subdivV, const Vec4& lineColor, const Vec4& fillColor) = 0;
    // 23
    virtual void DrawDisk(const Mat3x4& frame, float radius, int subdivU, int subdivV, const Vec4& lineColor,
                          const Vec4& fillColor) = 0;
    // 24, 25
    virtual void ShowTexture(const ::qor::galTexture& texture, const Vec2& pos, const Vec2& size, bool flag) = 0;
    virtual void HideTexture(const ::qor::galTexture& texture) = 0;
    // 26, 27: size of one debug-text character in pixels
    virtual unsigned int GetCharWidth() = 0;
    virtual unsigned int GetCharHeight() = 0;
};

// Stores obj in the slot, replacing whatever was there (a single slot, not a list).
void AddGuiDebug(IGuiDebugObj* obj);
// Empties the slot if it holds obj; otherwise does nothing.
void RemoveGuiDebug(IGuiDebugObj* obj);
// The registered object, null when none.
IGuiDebugObj* GetFirstGuiDebugObj();

} // namespace qor::vyn::dbg
