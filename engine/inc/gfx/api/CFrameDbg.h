#pragma once
// Seam: the debug information and inspector a frame may carry. The debug
// tools fill these in later; until then they are empty objects that only
// remember the frame they are bound to and show nothing.

#include "dtl/refcount.h"

namespace qor::gfx {

class CScnFrame;

class CFrameDbgInfo : public dtl::CRefCount {
public:
    // Binds to the frame; the frame holds one reference.
    virtual void Init(CScnFrame* frame) { mFrame = frame; }
    // Detaches from the frame before it lets go.
    virtual void End() { mFrame = nullptr; }
    CScnFrame* GetFrame() const { return mFrame; }

private:
    CScnFrame* mFrame = nullptr;
};

class CFrameDbgInspector {
public:
    virtual ~CFrameDbgInspector() = default;
    // Binds to the frame; may be called again.
    virtual void Init(CScnFrame* frame) { mFrame = frame; }
    CScnFrame* GetFrame() const { return mFrame; }

private:
    CScnFrame* mFrame = nullptr;
};

} // namespace qor::gfx
