#pragma once
// The one way the engine reaches OpenGL ES 2.0. Every call goes through the
// current dispatch table, so a test can put a recording table in front of the
// real one (or in place of it) without the engine knowing.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace qor::sal::gles {

// One function pointer per entry point, named without the "gl" prefix:
// GL().BindTexture(GL_TEXTURE_2D, name).
struct TDispatch {
#define QOR_GL_FN(ret, name, params, args) ret(GL_APIENTRY* name) params;
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN
};

// The table of the library's own entry points; never changes.
const TDispatch& Real();

// The table calls go through now.
extern const TDispatch* gCurrent;
inline const TDispatch& GL() { return *gCurrent; }

// Installs `table` (null restores the real one) and returns the table it replaced.
const TDispatch* SetDispatch(const TDispatch* table);

// True when the current context's extension string names `name` exactly
// (a whole, space-separated word). False without a current context.
bool HasExtension(const char* name);

}  // namespace qor::sal::gles
