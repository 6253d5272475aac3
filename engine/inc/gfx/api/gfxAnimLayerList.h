#pragma once
// Public handles on a layer list and on one of its layers (the kinds live in
// gfx/api/animation, which defines these operations). A layer-list handle
// takes only a layer list: made from another kind of controller it stays
// empty. With an empty handle, or a layer without a hierarchy, every
// operation does nothing and answers a neutral value.

#include "anm/api/CFadeQueue.h"
#include "anm/api/anmState.h"
#include "dtl/delegate.h"
#include "gfx/api/IAnimController.h"
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxHandle.h"
#include "vyn/strings/HashString.h"

namespace qor {

class gfxAnimLayer : public gfxHandle<gfx::CScnAnim> {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TDescFunc = dtl::delegate<bool(float&, const HStr&)>;

    gfxAnimLayer() = default;
    // Takes `layer`, a gfx::CAnimLayer.
    explicit gfxAnimLayer(gfx::CScnAnim* layer) : gfxHandle(layer) {}

    void SetNodeDescriptor(const res::CResRef& descriptor);
    void SetNodeDescriptor(const TDescFunc& descriptor);
    int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut);
    int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut);
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                      int fadeIn, int fadeOut);
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                      float fadeIn, float fadeOut);
    void ReleaseAnimation();
    void SetFadeOut(int ms);
    void CancelFadeIn();
    void CancelFadeOut();
    void CancelFading();
    void SetSpeed(float speed);
    anmState GetAnimState() const;
    anmQueue GetAnimQueue() const;
    // The layer's weight; 1 for an empty handle.
    float GetFadeWeight() const;
};

class gfxAnimLayerList : public gfxHandle<gfx::IAnimController> {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    gfxAnimLayerList() = default;
    // Takes the controller only when it is a layer list.
    explicit gfxAnimLayerList(gfx::IAnimController* controller);

    // A new, unreferenced layer list; null without memory.
    [[nodiscard]] static gfx::IAnimController* CreateAnimController();

    gfxAnimation GetBaseAnim() const;
    gfxAnimLayer CreateLayer(const HStr& name, float weight);
    gfxAnimLayer CreateLayer(const HStr& name, const res::CResRef& descriptor);
    gfxAnimLayer CreateLayer(const HStr& name, const gfxAnimLayer::TDescFunc& descriptor);
    gfxAnimLayer GetLayer(const HStr& name) const;
    void DestroyLayer(const HStr& name);
    void SetForceSync(bool force);
    bool GetForceSync() const;
};

} // namespace qor
