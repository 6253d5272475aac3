#pragma once
// What the engine service uses of the scene graph, which is not built yet:
// the graphics root with its table of render presets, its resource manager,
// world and list of 2D GUI layers, the default scene, cameras, and the three
// GUI objects through which the scene, sprites and debug drawing reach the
// screen.
//
// Each class is the interface the scene graph will fill, with a do-nothing
// default: scenes advance no logic, the GUI layers draw nothing, the
// resource manager bakes no texture. What the engine configures is kept for
// real, since the engine's callers read it back: the render-preset table and
// its current name, a camera's projection, the objects of each layer in
// order. The calls they receive are told to the stand-ins' observer
// (SeamCalls.h), so that the order of an engine frame can be observed. They
// move to the scene-graph module when it is built.
//
// Handles (gfxAPI, gfxScene, ...) hold one counted reference on their object
// and are empty when they hold none; every operation on an empty handle does
// nothing and answers an empty handle, 0 or false. Main thread only.
#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gut/app/SeamCalls.h"
#include "numeric/vector.h"
#include "vyn/dbg/GuiDebug.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {
class CRenderAPI;
}
namespace qor::res {
class CResManager;
}

namespace qor::gfx {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The render parameters of a preset: what the render services read while
// they draw with it.
struct TRenderParams {
    std::uint32_t mBlendSortMode = 1;      // 0 none, 1 by depth, 2 by layer
    bool mReflectionEnabled = false;
    bool mReflectionRender2Texture = false;
    float mReflectionClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // r, g, b, a
    float mReflectionScale = 0.5f;         // reflection image size relative to the screen
    bool mLightingEnabled = true;
    std::uint32_t mLightsPerObject = 4;
    std::uint32_t mShadowMode = 0;         // 0 none, 1 shadow map, 2 planar
};

// The renderer a preset draws with (the render pipeline fills it).
class CRenderer : public dtl::CRefCount {};

class CScene : public dtl::CRefCount {
public:
    explicit CScene(const HStrNS& name) : mName(name) {}
    // Advances the scene's logic by `ms` (negative runs it backwards).
    void UpdateMili(int ms)
    {
        mLogicTime += ms;
        seam::NoteCall(this, "UpdateMili");
    }
    // Advances the scene for drawing by `ms`.
    void UpdateForRender(int ms)
    {
        mRenderTime += ms;
        seam::NoteCall(this, "UpdateForRender");
    }

    HStrNS mName;
    long long mLogicTime = 0;
    long long mRenderTime = 0;
};

class CCamera : public dtl::CRefCount {
public:
    explicit CCamera(const HStrNS& name) : mName(name) {}
    // Perspective projection; the field of view in radians, vertical when
    // `vertical` is set.
    void SetProjectionFOV(float fov, float aspect, float nearPlane, float farPlane, bool vertical)
    {
        mFOV = fov;
        mAspect = aspect;
        mNear = nearPlane;
        mFar = farPlane;
        mVerticalFOV = vertical;
    }

    HStrNS mName;
    float mFOV = 0.0f;
    float mAspect = 0.0f;
    float mNear = 0.0f;
    float mFar = 0.0f;
    bool mVerticalFOV = false;
};

class CWorld : public dtl::CRefCount {};

// Something a GUI layer draws.
class CGuiObj : public dtl::CRefCount {
public:
    explicit CGuiObj(const HStrNS& name) : mName(name) {}
    virtual void Render() { seam::NoteCall(this, "Render"); }

    HStrNS mName;
};

// Draws a scene through a camera with a named render service.
class CGuiSceneDrawObj : public CGuiObj {
public:
    CGuiSceneDrawObj(const HStrNS& name, const HStrNS& renderService) : CGuiObj(name), mRenderService(renderService) {}

    HStrNS mRenderService;
    dtl::CRefPtr<CCamera> mCamera;
    dtl::CRefPtr<CScene> mScene;
};

// The sprites queued for one frame.
class CGuiSpriteBatchObj : public CGuiObj {
public:
    using CGuiObj::CGuiObj;
    void Clear() { seam::NoteCall(this, "Clear"); }
    void SetMode(std::uint32_t blendMode, bool flag)
    {
        mBlendMode = blendMode;
        mModeFlag = flag;
    }

    std::uint32_t mBlendMode = 0;
    bool mModeFlag = false;
};

// The queued debug primitives and the debug text set-up.
class CGuiDebugObj : public CGuiObj {
public:
    using CGuiObj::CGuiObj;

    unsigned int mFont = 0;
    GVec4<float> mTextColor{0.0f, 0.0f, 0.0f, 0.0f};
    unsigned int mTextMode = 0;
    bool mTextReady = false;
    dtl::CRefPtr<CCamera> mCamera;
};

class CGuiLayer : public dtl::CRefCount {
public:
    explicit CGuiLayer(const HStrNS& name) : mName(name) {}

    HStrNS mName;
    dtl::svector<dtl::CRefPtr<CGuiObj>> mObjects; // in the order they were added
};

// The ordered list of 2D layers; layers draw in list order.
class CGui : public dtl::CRefCount {
public:
    dtl::svector<dtl::CRefPtr<CGuiLayer>> mLayers;
};

class CManager : public dtl::CRefCount {
public:
    void UnloadResources() { seam::NoteCall(this, "UnloadResources"); }
    void ReloadResources() { seam::NoteCall(this, "ReloadResources"); }
    // Draws the queued texture bakes (none without the scene graph).
    void RenderBakedTextures() { seam::NoteCall(this, "RenderBakedTextures"); }
};

// The graphics root.
class CAPI : public dtl::CRefCount {
public:
    // A renderer with its parameters; copied whole.
    struct CRenderPreset {
        dtl::CRefPtr<CRenderer> mRenderer;
        TRenderParams mParams;
    };
    using TPresetEntry = dtl::pair<HStrNS, CRenderPreset>;

    // Index of the preset of that name, -1 when none.
    int FindPreset(const HStrNS& name) const;
    // The preset of that name, null when none (valid until the table changes).
    CRenderPreset* GetPreset(const HStrNS& name);
    // Replaces the preset of that name, else appends it; false only when the
    // table cannot grow.
    [[nodiscard]] bool SetPreset(const HStrNS& name, const CRenderPreset& preset);
    // Makes `name` current; false (nothing changed) when there is no preset
    // of that name.
    [[nodiscard]] bool SetCurrentPreset(const HStrNS& name);
    const HStrNS& GetCurrentPresetName() const { return mCurrentPreset; }
    // The current preset, null when its name is not in the table.
    CRenderPreset* GetCurrentPreset() { return GetPreset(mCurrentPreset); }

    gal::CRenderAPI* mRenderAPI = nullptr;       // not owned
    res::CResManager* mResManager = nullptr;     // not owned
    dtl::CRefPtr<CManager> mManager;
    dtl::CRefPtr<CWorld> mWorld;
    dtl::CRefPtr<CGui> mGui;
    dtl::svector<TPresetEntry> mPresets;         // unique names
    HStrNS mCurrentPreset;
};

} // namespace qor::gfx

namespace qor {

// A counted handle on one object of the scene graph.
template <class T>
class gfxHandle {
public:
    gfxHandle() = default;
    explicit gfxHandle(T* object) : mObject(object) {}

    bool IsEmpty() const { return !mObject; }
    bool IsValid() const { return static_cast<bool>(mObject); }
    explicit operator bool() const { return IsValid(); }
    T* Get() const { return mObject.get(); }
    T* operator->() const { return mObject.get(); }
    void Release() { mObject.reset(); }
    friend bool operator==(const gfxHandle& a, const gfxHandle& b) { return a.mObject == b.mObject; }

protected:
    dtl::CRefPtr<T> mObject;
};

class gfxScene : public gfxHandle<gfx::CScene> {
public:
    using gfxHandle::gfxHandle;
    void UpdateMili(int ms) const
    {
        if (mObject)
            mObject->UpdateMili(ms);
    }
};

class gfxScnCam : public gfxHandle<gfx::CCamera> {
public:
    using gfxHandle::gfxHandle;
    void SetProjectionFOV(float fov, float aspect, float nearPlane, float farPlane, bool vertical) const
    {
        if (mObject)
            mObject->SetProjectionFOV(fov, aspect, nearPlane, farPlane, vertical);
    }
};

class gfxGuiObj : public gfxHandle<gfx::CGuiObj> {
public:
    using gfxHandle::gfxHandle;
};

class gfxGuiSceneDrawObj : public gfxHandle<gfx::CGuiSceneDrawObj> {
public:
    using gfxHandle::gfxHandle;
    void SetCamera(const gfxScnCam& camera) const;
    void SetScene(const gfxScene& scene) const;
    operator gfxGuiObj() const { return gfxGuiObj(mObject.get()); }
};

class gfxGuiSpriteBatchObj : public gfxHandle<gfx::CGuiSpriteBatchObj> {
public:
    using gfxHandle::gfxHandle;
    void Clear() const
    {
        if (mObject)
            mObject->Clear();
    }
    void SetMode(std::uint32_t blendMode, bool flag) const
    {
        if (mObject)
            mObject->SetMode(blendMode, flag);
    }
    operator gfxGuiObj() const { return gfxGuiObj(mObject.get()); }
};

class gfxManager : public gfxHandle<gfx::CManager> {
public:
    using gfxHandle::gfxHandle;
};

// The debug-draw object: a handle that is itself the program's debug-draw
// interface. Without the scene graph it queues nothing and draws nothing.
class gfxGuiDebugObj : public gfxHandle<gfx::CGuiDebugObj>, public vyn::dbg::IGuiDebugObj {
public:
    using gfxHandle::gfxHandle;
    gfxGuiDebugObj() = default;
    gfxGuiDebugObj(const gfxGuiDebugObj&) = default;
    gfxGuiDebugObj& operator=(const gfxGuiDebugObj&) = default;

    // Debug text: the font (0 the built-in one), the colour and the mode.
    void InitText(const gfxManager& manager, unsigned int font, const GVec4<float>& color, const unsigned int& mode) const;
    void SetCamera(const gfxScnCam& camera) const;
    // Drops the queued debug primitives.
    void Reset() const;
    operator gfxGuiObj() const { return gfxGuiObj(mObject.get()); }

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
    void DrawRuler(const Vec2&, const Vec2&, unsigned int, unsigned int, float, const Vec4&, const Vec4&, const Vec4&) override {}
    void DrawBox2D(const Vec2&, const Vec2&, const Vec4&, const Vec4&) override {}
    void DrawText(const Vec2&, const char*, bool, const Vec4&, const float&) override {}
    void DrawText(const Vec3&, const char*, bool, bool, const Vec4&, const float&) override {}
    void DrawTextProjected(const Vec3&, const char*, bool, const Vec4&, const float&) override {}
    void DrawCylinder(const Mat3x4&, float, float, float, bool, bool, int, int, const Vec4&, const Vec4&) override {}
    void DrawDisk(const Mat3x4&, float, int, int, const Vec4&, const Vec4&) override {}
    void ShowTexture(const galTexture&, const Vec2&, const Vec2&, bool) override {}
    void HideTexture(const galTexture&) override {}
    unsigned int GetCharWidth() override { return 0; }
    unsigned int GetCharHeight() override { return 0; }
};

class gfxGuiLayer : public gfxHandle<gfx::CGuiLayer> {
public:
    using gfxHandle::gfxHandle;
    // Appends a drawing object (an empty one is ignored).
    void AddObj(const gfxGuiObj& object) const;
};

class gfxGui : public gfxHandle<gfx::CGui> {
public:
    using gfxHandle::gfxHandle;
    // The layer of that name, appended to the list when missing.
    gfxGuiLayer CreateLayer(const vyn::HashString<vyn::CHStrMgrNS>& name, bool flag) const;
    gfxGuiSceneDrawObj CreateSceneDrawObj(const vyn::HashString<vyn::CHStrMgrNS>& name,
                                          const vyn::HashString<vyn::CHStrMgrNS>& renderService) const;
    gfxGuiSpriteBatchObj CreateSpriteBatchObj(const vyn::HashString<vyn::CHStrMgrNS>& name) const;
    gfxGuiDebugObj CreateDebugObj(const vyn::HashString<vyn::CHStrMgrNS>& name) const;
    // Renders every layer in order, each layer's objects in order.
    void Render() const;
};

class gfxWorld : public gfxHandle<gfx::CWorld> {
public:
    using gfxHandle::gfxHandle;
    gfxScene CreateScene(const vyn::HashString<vyn::CHStrMgrNS>& name) const;
    gfxScnCam CreateCamera(const vyn::HashString<vyn::CHStrMgrNS>& name) const;
};

class gfxAPI : public gfxHandle<gfx::CAPI> {
public:
    using gfxHandle::gfxHandle;
    // The graphics root on the render API (which may be null: nothing is
    // drawn then) and the resource manager: its resource manager, world,
    // GUI, and the presets "Default", "Scaled" and "Postprocess" with
    // "Default" current. Empty when memory runs out.
    [[nodiscard]] static gfxAPI Create(gal::CRenderAPI* renderAPI, res::CResManager* resManager);
    gfxManager GetManager() const;
    gfxWorld GetWorld() const;
    gfxGui GetGui() const;
};

} // namespace qor
