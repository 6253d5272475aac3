#pragma once
// The sprite batch GUI object (kind 1) and its handle: draws 2D sprites in
// screen coordinates. Batches come from gfxGui::CreateSpriteBatchObj, on no
// layer; the caller puts them on one.
//
// This first form holds the batch's modes and its draw list, which nothing
// can fill yet: sprites are not built, so the list is always empty and
// Render has nothing to draw. Main thread only.

#include <cstdint>

#include "gfx/gui/CGuiObj.h"
#include "gfx/gui/gfxGuiObj.h"

namespace qor::gfx {

class CGui;

class CGuiSpriteBatchObj : public CGuiObj {
public:
    // The value handed to each added sprite's "BlendMode" shader parameter;
    // what each value looks like is up to the GUI shader.
    using EBlendMode = std::uint32_t;

    CGuiSpriteBatchObj(CGui* gui, const HStr& name);
    ~CGuiSpriteBatchObj() override;
    CGuiSpriteBatchObj(const CGuiSpriteBatchObj&) = delete;
    CGuiSpriteBatchObj& operator=(const CGuiSpriteBatchObj&) = delete;

    // Draws the draw list; true (the list is empty).
    bool Render(gal::CRenderTargetBase* target) override;

    CGui* GetGui() const { return mGui; }
    // Empties the draw list and returns the modes to blend mode 0, no
    // modulation.
    void Clear();
    // The modes of sprites added from now on.
    void SetMode(EBlendMode mode, bool modulate);
    EBlendMode GetBlendMode() const { return mBlendMode; }
    bool GetModulate() const { return mModulate; }

private:
    CGui* mGui;
    EBlendMode mBlendMode = 0;
    bool mModulate = false;
};

} // namespace qor::gfx

namespace qor {

// The handle on a sprite batch; on an empty handle the operations do nothing.
class gfxGuiSpriteBatchObj : public gfxHandle<gfx::CGuiSpriteBatchObj> {
public:
    using EBlendMode = gfx::CGuiSpriteBatchObj::EBlendMode;

    gfxGuiSpriteBatchObj() = default;
    explicit gfxGuiSpriteBatchObj(gfx::CGuiSpriteBatchObj* batch) : gfxHandle(batch) {}

    operator gfxGuiObj() const { return gfxGuiObj(mObject); }

    void Clear() const
    {
        if (mObject) mObject->Clear();
    }
    void SetMode(EBlendMode mode, bool modulate) const
    {
        if (mObject) mObject->SetMode(mode, modulate);
    }
};

} // namespace qor
