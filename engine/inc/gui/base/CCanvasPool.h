#pragma once
// Where canvases come from and go back to: the GUI system owns one and the
// context points at it, so that child canvases are recycled instead of
// allocated each time a section is first entered. A returned canvas is
// emptied at once (its batches leave their layer, its children come back
// too) and kept for the next request. Main thread only.
#include <cstddef>
#include <vector>

#include "gui/base/CCanvas.h"

namespace qor::gui {

class CCanvasPool {
public:
    CCanvasPool() = default;
    // Destroys the kept canvases; canvases still handed out stay their
    // holders' to return first.
    ~CCanvasPool();
    CCanvasPool(const CCanvasPool&) = delete;
    CCanvasPool& operator=(const CCanvasPool&) = delete;

    // A kept or new canvas set up with these arguments (CCanvas::Init).
    CCanvas* GetNewCanvas(CContext* context, gfxGuiLayer layer, CCanvas::Vec origin, CCanvas::Vec clipMin,
                          CCanvas::Vec clipMax);
    // Empties `canvas`, keeps it and nulls the pointer; nothing for null.
    void FreeCanvas(CCanvas*& canvas);

    std::size_t GetKeptCount() const { return mKept.size(); }
    // Canvases ever allocated by the pool.
    std::size_t GetMadeCount() const { return mMade; }

private:
    std::vector<CCanvas*> mKept;
    std::size_t mMade = 0;
};

} // namespace qor::gui
