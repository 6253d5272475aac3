#pragma once
// An OpenGL ES 2.0 context made through EGL. Headless, it needs no display
// server: Mesa's surfaceless platform when present, else a small pbuffer on the
// default display. Drawing then goes to framebuffers the caller owns.
namespace qor::sal::egl {

class CEGLContext {
public:
    CEGLContext() = default;
    ~CEGLContext() { End(); }
    CEGLContext(const CEGLContext&) = delete;
    CEGLContext& operator=(const CEGLContext&) = delete;

    // Makes the context and makes it current. `width` × `height` sizes the
    // pbuffer used when surfaceless contexts are not offered. False, with
    // LastError() telling why, when no context can be made; nothing is left open.
    [[nodiscard]] bool InitHeadless(unsigned width, unsigned height);

    // Makes a context that draws into a native window (the window layer hands
    // over its display and window handles). `platform` is an EGL platform enum
    // (0: the default display of eglGetDisplay).
    [[nodiscard]] bool InitWindow(unsigned platform, void* nativeDisplay, void* nativeWindow);

    [[nodiscard]] bool MakeCurrent();
    // Shows the window surface; a headless context has nothing to show and
    // answers true.
    [[nodiscard]] bool SwapBuffers();
    // Releases the context and its surface; safe to call twice.
    void End();

    bool IsValid() const { return mContext != nullptr; }
    bool IsHeadless() const { return mHeadless; }
    // GL extension of the current context, as a whole word of the extension string.
    bool HasExtension(const char* name) const;
    const char* LastError() const { return mError; }

private:
    bool Fail(const char* why);
    [[nodiscard]] bool CreateContext(void* config);

    void* mDisplay = nullptr; // EGLDisplay
    void* mContext = nullptr; // EGLContext
    void* mSurface = nullptr; // EGLSurface, null when surfaceless
    bool mHeadless = false;
    const char* mError = "";
};

} // namespace qor::sal::egl
