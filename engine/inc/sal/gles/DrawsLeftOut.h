#pragma once
// While one lives, the library is told everything but to draw: clears, draw
// calls and the wait for the drawing to finish are dropped, and every other
// call (state, buffers, textures, uniforms, reads) goes to the table that
// was current as before. A frame that nobody will look at is made this way:
// the code that draws it runs as for any frame, so whatever it keeps from
// frame to frame advances alike, and the software rasteriser, where nearly
// all of a headless frame's time goes, has nothing to do.
// Main thread only; lifetimes nest.
#include "sal/gles/gl.h"

namespace qor::sal::gles {

class CDrawsLeftOut {
public:
    CDrawsLeftOut();
    ~CDrawsLeftOut();
    CDrawsLeftOut(const CDrawsLeftOut&) = delete;
    CDrawsLeftOut& operator=(const CDrawsLeftOut&) = delete;

private:
    TDispatch mTable;
    const TDispatch* mReplaced = nullptr;
};

} // namespace qor::sal::gles
