#include "sal/gles/gl.h"

#include <EGL/egl.h>

#include <cstring>
#include <type_traits>

#include "StateShadow.h"
#include "vyn/Notify.h"

namespace qor::sal::gles {

namespace {

#ifndef NDEBUG
// Debug and test builds: every entry point but GetError asks glGetError
// after the call and reports a failure with the call's name, where the
// faulty call is still known. The error taken from GL is kept and handed to
// the next GetError, so code that asks for errors itself sees what it would
// have seen without the check. An error belongs to its context: one kept
// for another context is dropped.
GLenum sPending = GL_NO_ERROR;
EGLContext sPendingContext = EGL_NO_CONTEXT;
int sExpected = 0;

const char* ErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown error";
    }
}

void CheckAfter(const char* name, bool* ignoreAll)
{
    const GLenum error = ::glGetError();
    if (error == GL_NO_ERROR) return;
    const EGLContext context = eglGetCurrentContext();
    if (sPending == GL_NO_ERROR || sPendingContext != context) {
        sPending = error;
        sPendingContext = context;
    }
    if (sExpected > 0 || *ignoreAll) return;
    vyn::dbg::OnNotify(ignoreAll, 0, 1, error, __FILE__, __LINE__, name, "gl%s failed: %s (0x%04X)", name,
                       ErrorName(error), static_cast<unsigned int>(error));
}

template <class R, class F> R Checked(const char* name, bool* ignoreAll, F&& call)
{
    if constexpr (std::is_void_v<R>) {
        call();
        CheckAfter(name, ignoreAll);
    } else {
        const R result = call();
        CheckAfter(name, ignoreAll);
        return result;
    }
}

#define QOR_GL_FN(ret, name, params, args)                                                                             \
    [[maybe_unused]] ret GL_APIENTRY Checked_##name params                                                             \
    {                                                                                                                  \
        static bool lIgnoreAll = false;                                                                                \
        return Checked<ret>(#name, &lIgnoreAll, [&]() -> ret { return ::gl##name args; });                             \
    }
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN

// Never checked: it is how errors are read. An error the checks took comes
// first.
GLenum GL_APIENTRY CheckedGetError()
{
    const GLenum pending = sPending;
    sPending = GL_NO_ERROR;
    if (pending != GL_NO_ERROR && sPendingContext == eglGetCurrentContext()) return pending;
    return ::glGetError();
}

TDispatch MakeReal()
{
    TDispatch t{};
#define QOR_GL_FN(ret, name, params, args) t.name = &Checked_##name;
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN
    t.GetError = &CheckedGetError;
    return t;
}
#else
// Release: the library's entry points themselves.
TDispatch MakeReal()
{
    TDispatch t{};
#define QOR_GL_FN(ret, name, params, args) t.name = &::gl##name;
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN
    return t;
}
#endif

// The library's entry points behind the filter of calls that change nothing.
const TDispatch sReal = WithStateShadow(MakeReal());
} // namespace

const TDispatch* gCurrent = &sReal;

const TDispatch& Real() { return sReal; }

const TDispatch* SetDispatch(const TDispatch* table)
{
    const TDispatch* old = gCurrent;
    gCurrent = table ? table : &sReal;
    return old;
}

#ifndef NDEBUG
CExpectGLErrors::CExpectGLErrors() { ++sExpected; }
CExpectGLErrors::~CExpectGLErrors() { --sExpected; }
#endif

bool HasExtension(const char* name)
{
    if (!name || !*name) return false;
    const char* all = reinterpret_cast<const char*>(GL().GetString(GL_EXTENSIONS));
    if (!all) return false;
    const size_t len = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += len) {
        const bool startsWord = p == all || p[-1] == ' ';
        const bool endsWord = p[len] == '\0' || p[len] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

} // namespace qor::sal::gles
