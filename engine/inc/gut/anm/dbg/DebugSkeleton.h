#pragma once
// The debug skeleton: draws the transform hierarchy of one scene object with
// the registered debug-draw object, either as a line from every joint to its
// parent or as a thin box along every bone with a small sphere at its child
// joint.
//
// The drawing is turned by the up convention (a quarter turn that carries a
// skeleton authored Y-up or Z-forward onto the Z-up world) about the
// object's own origin. The turn is worked into the drawn transforms only:
// the object's transforms are read, never written.
//
// CDebugSkeleton is reference counted; gutDebugSkeleton is the one-pointer
// handle the rest of the engine uses.
#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

class CEngine;
namespace gfx {
class CScnObj;
}

class gutDebugSkeleton;

class CDebugSkeleton : public dtl::CRefCount {
public:
    enum EShowType : int { eShowLines = 0, eShowBones = 1 };
    enum EUpConvention : int { eUpZ = 0, eUpY = 1, eUpFrontZ = 2, eUpConventionCount = 3 };

    static const GVec4<float> sDefaultColor;
    // Indexed by the up convention: none, +90 degrees about X, +90 about Y.
    static const numeric::TQuaternion<float> sConventionRot[eUpConventionCount];

    CDebugSkeleton() = default;
    // Holds a reference on object (none for null).
    explicit CDebugSkeleton(gfx::CScnObj* object);
    ~CDebugSkeleton() override;
    CDebugSkeleton(const CDebugSkeleton&) = delete;
    CDebugSkeleton& operator=(const CDebugSkeleton&) = delete;

    // Takes a reference on object, then drops the one on the previous object.
    void RegisterObj(gfx::CScnObj* object);
    // The engine's pre-render callback form of Render.
    void RenderFromEngine(unsigned int) { Render(); }
    // Draws through vyn::dbg::GetFirstGuiDebugObj (nothing without one, or
    // without an object).
    void Render();

    gfx::CScnObj* GetScnObj() const { return mObject; }
    float GetScale() const { return mScale; }
    void SetScale(float s) { mScale = s; }
    const GVec4<float>& GetColor() const { return mColor; }
    void SetColor(const GVec4<float>& c) { mColor = c; }
    EShowType GetShowType() const { return mShowType; }
    void SetShowType(EShowType t) { mShowType = t; }
    // Values outside the table are read as no turn.
    EUpConvention GetUpConvention() const { return mUpConvention; }
    void SetUpConvention(EUpConvention c) { mUpConvention = c; }

private:
    friend class gutDebugSkeleton;

    GVec4<float> mColor = sDefaultColor;
    float mScale = 0.0f;
    gfx::CScnObj* mObject = nullptr;
    EShowType mShowType = eShowLines;
    EUpConvention mUpConvention = eUpZ;
    // Set while the skeleton's render callback is registered with an engine
    // through gutDebugSkeleton::RegisterRenderCallback, which then holds a
    // reference of its own.
    CEngine* mCallbackEngine = nullptr;
};

class gutDebugSkeleton {
public:
    using EShowType = CDebugSkeleton::EShowType;
    using EUpConvention = CDebugSkeleton::EUpConvention;
    using TCallback = dtl::delegate<void(unsigned int)>;

    gutDebugSkeleton() = default;
    gutDebugSkeleton(const gutDebugSkeleton& other);
    // A new skeleton of object (null: none) with default settings. The
    // handle stays empty when memory runs out.
    explicit gutDebugSkeleton(gfx::CScnObj* object);
    // A handle sharing skeleton (adds a reference; null: empty).
    static gutDebugSkeleton FromSkeleton(CDebugSkeleton* skeleton);
    gutDebugSkeleton& operator=(const gutDebugSkeleton& other);
    ~gutDebugSkeleton();

    bool IsOk() const { return mSkeleton != nullptr; }
    CDebugSkeleton* Get() const { return mSkeleton; }

    // Retargets the skeleton; an empty handle makes a new one.
    void RegisterObj(gfx::CScnObj* object);

    // Empty handle: null, 0, the default colour; setters do nothing.
    gfx::CScnObj* GetScnObj() const { return mSkeleton ? mSkeleton->GetScnObj() : nullptr; }
    float GetScale() const { return mSkeleton ? mSkeleton->GetScale() : 0.0f; }
    void SetScale(float s)
    {
        if (mSkeleton) mSkeleton->SetScale(s);
    }
    const GVec4<float>& GetColor() const { return mSkeleton ? mSkeleton->GetColor() : CDebugSkeleton::sDefaultColor; }
    void SetColor(const GVec4<float>& c)
    {
        if (mSkeleton) mSkeleton->SetColor(c);
    }
    EShowType GetShowType() const { return mSkeleton ? mSkeleton->GetShowType() : CDebugSkeleton::eShowLines; }
    void SetShowType(EShowType t)
    {
        if (mSkeleton) mSkeleton->SetShowType(t);
    }
    EUpConvention GetUpConvention() const { return mSkeleton ? mSkeleton->GetUpConvention() : CDebugSkeleton::eUpZ; }
    void SetUpConvention(EUpConvention c)
    {
        if (mSkeleton) mSkeleton->SetUpConvention(c);
    }

    // A delegate on the skeleton's RenderFromEngine; an empty handle first
    // gets a skeleton without object. The delegate holds no reference: keep
    // a handle while it is registered, or register it with
    // RegisterRenderCallback, which does.
    TCallback GetRenderCallback();
    // Registers the render callback with engine's pre-render callbacks and
    // keeps the skeleton alive (one reference) until UnRegisterRenderCallback
    // or until it is registered with another engine. Nothing on an empty
    // handle whose skeleton cannot be made.
    void RegisterRenderCallback(CEngine& engine);
    // Removes the callback from the engine it was registered with and drops
    // the reference it held (the skeleton may go with it when no other
    // handle holds one). Nothing when not registered.
    void UnRegisterRenderCallback();
    bool IsRenderCallbackRegistered() const { return mSkeleton && mSkeleton->mCallbackEngine; }

    void Render()
    {
        if (mSkeleton) mSkeleton->Render();
    }

private:
    CDebugSkeleton* mSkeleton = nullptr;
};

} // namespace qor
