#pragma once
// The renderer a render preset draws a scene view with: it turns one
// frame's render data into draw calls. Reference counted; presets and
// wrapping renderers hold it.

#include "dtl/refcount.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gfx {

class IGraphicsRoot;
struct TRenderData;

class CRenderer : public dtl::CRefCount {
public:
    // api: the graphics root (not owned), which gives the render manager and
    // the main render target.
    explicit CRenderer(IGraphicsRoot* api) : mAPI(api) {}
    ~CRenderer() override = default;

    // Draws the frame into the render API's current target; what it answers
    // goes back to the render service unchanged.
    virtual bool Render(const TRenderData& data) = 0;
    // Tuning a renderer may expose; the base has none (true, nothing added
    // or read).
    virtual bool GetProperties(CPropTable& table)
    {
        (void)table;
        return true;
    }
    [[nodiscard]] virtual bool SetProperties(const CPropTableConst& table)
    {
        (void)table;
        return true;
    }

    IGraphicsRoot* GetAPI() const { return mAPI; }

protected:
    IGraphicsRoot* mAPI;
};

} // namespace qor::gfx
