#pragma once
// Anything a GUI layer draws: a debug-draw object, a sprite batch or a
// scene-drawing object. A layer holds one reference on each of its objects
// and the object points back at the layer it is on (not owned).
//
// An object is created with a reference count of 0, enabled and on no
// layer. Its layer back-reference is cleared whenever the layer lets go of
// it (remove, empty, destroy), so an object that outlives its layer never
// reaches a dead one. Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {
class CRenderTargetBase;
}

namespace qor::gfx {

class CGuiLayer;
class CRenderer;
struct TRenderParams;

// What a frame hands the objects it draws: the render target and, when
// mHasPreset, the render preset the frame draws the scene with (its renderer
// null when the current preset names none).
struct TGuiDraw {
    gal::CRenderTargetBase* mTarget = nullptr;
    bool mHasPreset = false;
    CRenderer* mRenderer = nullptr;
    const TRenderParams* mParams = nullptr;
};

class CGuiObj : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // The kinds a derived class sets. No class of the post-process kind
    // exists; the value is kept because the inspection bindings name it.
    enum EType : std::uint32_t { eDebugObj = 0, eSpriteBatch = 1, eSceneDraw = 2, ePostProcess = 3 };

    ~CGuiObj() override;

    // Draws the object into target; true when it drew successfully.
    virtual bool Render(gal::CRenderTargetBase* target) = 0;
    // The same with what the frame hands over; an object that needs nothing
    // more than the target draws as Render does.
    virtual bool Draw(const TGuiDraw& draw) { return Render(draw.mTarget); }

    CGuiLayer* GetLayer() const { return mLayer; }
    const HStr& GetName() const { return mName; }
    std::uint32_t GetType() const { return mType; }
    bool IsEnabled() const { return mEnabled; }
    void Enable(bool enabled) { mEnabled = enabled; }

    // "DebugObj", "SpriteBatch", "SceneDraw", "PostProcess"; "Unknown" for
    // any other value.
    static const char* TypeName(std::uint32_t type);

protected:
    CGuiObj(const HStr& name, std::uint32_t type) : mName(name), mType(type) {}

private:
    // Only a layer puts an object on itself or takes it off.
    friend class CGuiLayer;

    CGuiLayer* mLayer = nullptr;
    HStr mName;
    std::uint32_t mType;
    bool mEnabled = true;
};

} // namespace qor::gfx
