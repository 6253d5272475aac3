#pragma once
// Records every OpenGL ES call the engine makes while it is alive, as text
// such as "BindTexture(3553, 7)". With forward=true each call then reaches the
// table that was current before (normally the real library); with
// forward=false nothing reaches OpenGL ES and every result is zero, so state
// logic can be checked without a context.
#include <cstddef>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sal/gles/gl.h"

namespace qortest {

class CGLRecorder {
public:
    explicit CGLRecorder(bool forward = true) : mForward(forward)
    {
        sActive = this;
        mPrev = qor::sal::gles::SetDispatch(&sTable);
    }
    ~CGLRecorder()
    {
        qor::sal::gles::SetDispatch(mPrev);
        sActive = nullptr;
    }
    CGLRecorder(const CGLRecorder&) = delete;
    CGLRecorder& operator=(const CGLRecorder&) = delete;

    const std::vector<std::string>& Calls() const { return mCalls; }
    void Clear() { mCalls.clear(); }
    // Number of recorded calls of the entry point `name` (without "gl").
    size_t Count(const std::string& name) const
    {
        size_t n = 0;
        for (const auto& c : mCalls) {
            if (c.compare(0, name.size(), name) == 0 && c.size() > name.size() && c[name.size()] == '(') ++n;
        }
        return n;
    }
    // The recorded calls of `name` only, in order.
    std::vector<std::string> Of(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const auto& c : mCalls) {
            if (c.compare(0, name.size(), name) == 0 && c.size() > name.size() && c[name.size()] == '(')
                out.push_back(c);
        }
        return out;
    }
    // All calls joined by newlines, for readable failure messages.
    std::string Text() const
    {
        std::string s;
        for (const auto& c : mCalls) s += c + "\n";
        return s;
    }

private:
    template <class T> static void Put(std::ostringstream& os, const T& v)
    {
        if constexpr (std::is_same_v<T, GLubyte> || std::is_same_v<T, GLboolean>) {
            os << static_cast<unsigned>(v);
        } else if constexpr (std::is_pointer_v<T>) {
            os << (v ? "ptr" : "null");
        } else {
            os << v;
        }
    }
    template <class... A> static void Log(const char* name, const std::tuple<A...>& args)
    {
        if (!sActive) return;
        std::ostringstream os;
        os << name << '(';
        size_t i = 0;
        std::apply([&](const auto&... a) { ((os << (i++ ? ", " : ""), Put(os, a)), ...); }, args);
        os << ')';
        sActive->mCalls.push_back(os.str());
    }

#define QOR_GL_FN(ret, name, params, args)                                                                             \
    static ret GL_APIENTRY Rec_##name params                                                                           \
    {                                                                                                                  \
        using R = ret;                                                                                                 \
        Log(#name, std::make_tuple args);                                                                              \
        if (sActive && !sActive->mForward) return R();                                                                 \
        return sActive ? sActive->mPrev->name args : qor::sal::gles::Real().name args;                                 \
    }
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN

    static qor::sal::gles::TDispatch MakeTable()
    {
        qor::sal::gles::TDispatch t{};
#define QOR_GL_FN(ret, name, params, args) t.name = &Rec_##name;
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN
        return t;
    }

    static inline CGLRecorder* sActive = nullptr;
    static inline qor::sal::gles::TDispatch sTable = MakeTable();
    const qor::sal::gles::TDispatch* mPrev = nullptr;
    bool mForward;
    std::vector<std::string> mCalls;
};

} // namespace qortest
