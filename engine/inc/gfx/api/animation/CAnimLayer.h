#pragma once
// One layer of a layer list: a hierarchy animation with a fade-in and a
// fade-out ramp, blended into the list's base table by its own mixer. Its
// weight is the smaller of the two ramps' weights; a layer whose fade-out
// completes cancels its animations in that time step and is finished.
//
//   layer->SetAnimation(ref, source, 300, 300);  // fades in and out over 300 ms
//   float w = layer->GetWeight();

#include "anm/api/CAnimMixer.h"
#include "anm/api/CFadeController.h"
#include "gfx/api/animation/CHierarchyAnimBase.h"

namespace qor::gfx {

class CAnimLayer : public CHierarchyAnimBase {
public:
    CAnimLayer();
    ~CAnimLayer() override;

    // Resets the fades; the binding stays until the layer goes.
    void Done() override;
    using CHierarchyAnimBase::AddTransition;
    using CHierarchyAnimBase::SetAnimation;
    // Fades in and out in milliseconds (cut to the animation's length).
    int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut);
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                      int fadeIn, int fadeOut);
    // Fades as fractions of the animation's length (clamped to 0..1).
    int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut);
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                      float fadeIn, float fadeOut);

    // Falls from the current weight to 0 over ms.
    void SetFadeOut(int ms);
    void CancelFadeIn();
    void CancelFadeOut();
    void CancelFading();
    void ReleaseAnimation();

    float GetWeight() const;
    float GetFadeInWeight() const;
    float GetFadeOutWeight() const;
    bool IsFinished() const;
    bool IsFadedOut() const;

    void UpdateTime(int ms, anm::TTransform& root);
    // Blends `step` into `root` by the layer's weight times its root entry's.
    void SyncRoot(anm::TTransform& root, const anm::TTransform& step) const;
    int GetSynchroTime() const;
    // Blends the layer's values into the base animation's table.
    void UpdateOutput(const CHierarchyAnimBase& base);

    const anm::CFadeController& GetFadeIn() const { return mFadeIn; }
    const anm::CFadeController& GetFadeOut() const { return mFadeOut; }

private:
    void ResetFades();
    // Sets the fades for `ref` (reset when it is no animation); gives `id` back.
    int WithFades(int id, const res::CResRef& ref, int fadeIn, int fadeOut);
    int WithFadesFrac(int id, const res::CResRef& ref, float fadeIn, float fadeOut);

    anm::CFadeController mFadeIn;
    anm::CFadeController mFadeOut;
    anm::CAnimMixer mMixer;
};

} // namespace qor::gfx
