#pragma once
// Seam: the 2D GUI root the graphics root owns. The GUI core fills it with
// its ordered list of layers; until then it only knows its graphics root.

#include "dtl/refcount.h"
#include "vyn/dbg/Notify.h"

namespace qor::gfx {

class CAPI;

class CGui : public dtl::CRefCount {
public:
    ~CGui() override = default;
    // Keeps the root; false, with a notice, for null.
    virtual bool Init(CAPI* api)
    {
        mAPI = api;
        return QOR_CHECK(api != nullptr, "CGui::Init - CAPI can't be null here!!");
    }
    CAPI* GetAPI() const { return mAPI; }

private:
    CAPI* mAPI = nullptr;
};

} // namespace qor::gfx
