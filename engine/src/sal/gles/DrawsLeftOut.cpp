/*
 * Copies the GL call table, replaces clearing, drawing and finishing with empty functions, and
 * keeps the copy installed for the object's lifetime; the other entries are unchanged.
 */
#include "sal/gles/DrawsLeftOut.h"

namespace qor::sal::gles {

namespace {

void GL_APIENTRY NoClear(GLbitfield) {}
void GL_APIENTRY NoDrawArrays(GLenum, GLint, GLsizei) {}
void GL_APIENTRY NoDrawElements(GLenum, GLsizei, GLenum, const void*) {}
void GL_APIENTRY NoWait() {}

} // namespace

CDrawsLeftOut::CDrawsLeftOut() : mTable(GL())
{
    mTable.Clear = &NoClear;
    mTable.DrawArrays = &NoDrawArrays;
    mTable.DrawElements = &NoDrawElements;
    mTable.Finish = &NoWait;
    // Kept for the destructor to put back.
    mReplaced = SetDispatch(&mTable);
}

CDrawsLeftOut::~CDrawsLeftOut() { (void)SetDispatch(mReplaced); }

} // namespace qor::sal::gles
