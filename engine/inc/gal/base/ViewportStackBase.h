#pragma once
// The viewport stack: nested viewport levels, each with the targets it draws
// into.
//
// A level holds a viewport rectangle with its depth range and the targets
// (a colour texture, a depth texture, or neither for the screen) with their
// size. Pushing copies the current level; popping restores the level below
// and binds its targets again when they differ. The platform stack binds the
// targets and sends the viewport to the device.
//
// Bounds: the stack has kMaxLevels levels. A push on the top level and a pop
// on the bottom level are refused (false, nothing changes): callers keep
// pushes and pops balanced, and an unbalanced caller must not write past the
// level array.
//
// Main thread only.

#include "dtl/refcount.h"

namespace qor::sal {
class IDisplay;
}

namespace qor::gal {

class CTextureBase;

class CViewportStackBase {
public:
    static constexpr unsigned int kMaxLevels = 16;

    // One level. The targets are counted references: a level keeps its
    // textures alive.
    struct TViewport {
        int mX = 0;
        int mY = 0;
        unsigned int mWidth = 0;
        unsigned int mHeight = 0;
        float mMinDepth = 0.0f;
        float mMaxDepth = 0.0f;
        dtl::CRefPtrConst<CTextureBase> mColorTarget; // empty for the screen
        dtl::CRefPtrConst<CTextureBase> mDepthTarget; // empty for the screen
        unsigned int mTargetWidth = 0;
        unsigned int mTargetHeight = 0;
    };

    // Every level zeroed, no targets, bottom level current, unbound. The
    // display (not owned; null for none) is the screen's.
    explicit CViewportStackBase(sal::IDisplay* display);
    virtual ~CViewportStackBase();
    CViewportStackBase(const CViewportStackBase&) = delete;
    CViewportStackBase& operator=(const CViewportStackBase&) = delete;

    // Stores the six values in the current level. Platform stacks call this
    // body first, then send the viewport to the device.
    virtual void SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth, float maxDepth) = 0;

    // Binds the current level's targets. The base answers true only when the
    // level has neither target (the screen needs no binding here).
    [[nodiscard]] virtual bool _BindTargets();
    // The display of the screen; null without one.
    virtual sal::IDisplay* GetDisplay() const;

    // mTop 0, unbound, no display.
    void ClearVars();
    // Back to the single bottom level for a screen of that size: no texture
    // targets, viewport (0, 0, width, height), depth 0 to 1, bound.
    void ResetStack(unsigned int width, unsigned int height);
    // With resetStack, back to the bottom level first (its targets are kept);
    // then the whole target as viewport.
    void ResetViewport(bool resetStack);
    void GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& minDepth, float& maxDepth) const;

    // Copies the current level into the next one; the binding stays. False
    // (nothing changes) when the current level is the last one.
    [[nodiscard]] bool PushViewport();
    // Restores the level below, binding its targets again when they differ,
    // and applies its viewport. False when the targets cannot be bound, and
    // false with nothing changed on the bottom level.
    [[nodiscard]] bool PopViewport();

    // Null for none. Setting the target the level already has changes nothing;
    // any other target marks the targets unbound.
    void SetColorTarget(const CTextureBase* texture);
    void SetDepthTarget(const CTextureBase* texture);

    // Binds and sizes the current level's targets when they are unbound, then
    // makes the whole target the viewport. False when they cannot be bound
    // (for the screen: the display's mode does not match its size); the next
    // validation tries again.
    [[nodiscard]] bool Validate();

    // The targets will be bound again by the next validation (the start of a
    // frame does this).
    void InvalidateTargets() { mTargetsBound = false; }
    bool AreTargetsBound() const { return mTargetsBound; }

    unsigned int GetDepth() const { return mTop; }
    TViewport& Top() { return mLevels[mTop]; }
    const TViewport& Top() const { return mLevels[mTop]; }

    sal::IDisplay* mDisplay = nullptr;
    bool mTargetsBound = false;
    TViewport mLevels[kMaxLevels];
    unsigned int mTop = 0;

protected:
    // Steps 2 to 4 of a validation on the current level: bind, size, whole
    // target as viewport.
    [[nodiscard]] bool _BindAndSize();
};

} // namespace qor::gal
