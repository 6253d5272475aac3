/*
 * Hands out canvases and takes them back for reuse, serving the most recently returned first and
 * making a new one only when none is kept.
 */
#include "gui/base/CCanvasPool.h"

namespace qor::gui {

CCanvasPool::~CCanvasPool()
{
    for (CCanvas* canvas : mKept) delete canvas;
}

CCanvas* CCanvasPool::GetNewCanvas(CContext* context, gfxGuiLayer layer, CCanvas::Vec origin, CCanvas::Vec clipMin,
                                   CCanvas::Vec clipMax)
{
    CCanvas* canvas = nullptr;
    if (!mKept.empty()) {
        canvas = mKept.back();
        mKept.pop_back();
    } else {
        canvas = new CCanvas;
        ++mMade;
    }
    canvas->Init(context, layer, origin, clipMin, clipMax);
    return canvas;
}

void CCanvasPool::FreeCanvas(CCanvas*& canvas)
{
    if (!canvas) return;
    // Released before it is kept, so a waiting canvas holds no components or layer.
    canvas->_Release();
    mKept.push_back(canvas);
    canvas = nullptr;
}

} // namespace qor::gui
