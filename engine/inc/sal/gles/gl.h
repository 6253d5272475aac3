#pragma once
// The one way the engine reaches OpenGL ES 2.0. Every call goes through the
// current dispatch table, so a test can put a recording table in front of the
// real one (or in place of it) without the engine knowing.
//
// Debug and test builds (NDEBUG not defined) check every call of the real
// table: after it, glGetError is asked, and a failure is reported through the
// notify path (vyn/dbg/Notify.h) with the call's name ("glTexImage2D failed:
// GL_INVALID_VALUE (0x0501)"; the notice's expression is the name without
// "gl", its code the error). The error is then handed to the next GetError,
// so callers that check errors themselves see it as before. GetError itself
// is never checked. Release builds call the library directly.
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

// The table of the library's own entry points (checked in Debug and test
// builds); never changes. A call that sets state to what the current context
// already holds (the same texture on the same unit, the same viewport, the
// same value of a uniform...) is dropped before the library; see ForgetState.
const TDispatch& Real();

// Forgets the state the real table remembers, so that the next call for each
// state goes to the library again. Whoever makes another context current,
// loses or destroys one calls it (the EGL context does); so does code that
// changes the current context's state without this table.
void ForgetState();

// The table calls go through now.
extern const TDispatch* gCurrent;
inline const TDispatch& GL() { return *gCurrent; }

// Installs `table` (null restores the real one) and returns the table it replaced.
const TDispatch* SetDispatch(const TDispatch* table);

// While one lives, failed calls are not reported (the errors still reach
// GetError): for code that provokes an error on purpose, such as a probe of
// what the driver accepts, or a test of a failure path. Nests.
class CExpectGLErrors {
public:
#ifndef NDEBUG
    CExpectGLErrors();
    ~CExpectGLErrors();
#else
    CExpectGLErrors() {}
    ~CExpectGLErrors() {}
#endif
    CExpectGLErrors(const CExpectGLErrors&) = delete;
    CExpectGLErrors& operator=(const CExpectGLErrors&) = delete;
};

// True when the current context's extension string names `name` exactly
// (a whole, space-separated word). False without a current context.
bool HasExtension(const char* name);

} // namespace qor::sal::gles
