// The floor of the program's start-up: the least a first frame needs, by
// hand. A headless EGL display and OpenGL ES 2.0 context got the way the
// engine's headless platform layer gets them (the surfaceless platform when
// offered, the default display otherwise), a 960x640 colour and depth-stencil
// target, one shader compiled and linked, one textured quad drawn, glFinish,
// one pixel read back, exit. bench/startup.sh times it beside the program.
//
//   egl_first_frame [WxH]
//
// Prints the pixel read back at the centre; the exit status is 0 when the
// frame was drawn and read.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

namespace {

// Returning 1 lets main end with `return Fail(...)`, so the message and the failing exit status go
// together. The message goes to stderr, leaving stdout to the pixel.
int Fail(const char* why)
{
    std::fprintf(stderr, "egl_first_frame: %s\n", why);
    return 1;
}

// The display comes back already initialised, or as EGL_NO_DISPLAY when neither route works.
// `surfaceless` turns true just for the surfaceless platform, and main uses it to decide whether a
// context may go without a surface.
EGLDisplay HeadlessDisplay(bool& surfaceless)
{
    surfaceless = false;
    // Asking with EGL_NO_DISPLAY queries the client's own extensions, before a display exists. An
    // EGL without that feature returns null, hence the null test ahead of strstr.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // A non-null address from eglGetProcAddress does not prove support, so the extension's name
    // has to be listed as well.
    if (clientExt && std::strstr(clientExt, "EGL_MESA_platform_surfaceless") && getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
            surfaceless = true;
            return d;
        }
    }
    // Also reached when the surfaceless platform is listed but its display cannot be initialised.
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr) ? d : EGL_NO_DISPLAY;
}

// Returns 0 when compilation fails. GL does not use 0 as a shader name, so main can test both
// results after compiling both stages.
GLuint Compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

const char* const kVertex = "attribute vec2 aPos;\n"
                            "attribute vec2 aUV;\n"
                            "varying vec2 vUV;\n"
                            "void main() { vUV = aUV; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
// The fragment language of ES 2.0 has no default precision for floats; without the first line the
// shader would not compile.
const char* const kFragment = "precision mediump float;\n"
                              "uniform sampler2D uTex;\n"
                              "varying vec2 vUV;\n"
                              "void main() { gl_FragColor = texture2D(uTex, vUV); }\n";

} // namespace

int main(int argc, char** argv)
{
    int width = 960, height = 640;
    // Both numbers must parse: "800x600" gives 2 and is taken, while "800" gives 1 and is refused.
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
                     height > 8192))
        return Fail("the size is WxH, each 1 to 8192");

    bool surfaceless = false;
    const EGLDisplay display = HeadlessDisplay(surfaceless);
    if (display == EGL_NO_DISPLAY) return Fail("no EGL display");
    const char* ext = eglQueryString(display, EGL_EXTENSIONS);
    // Going without a surface takes both the surfaceless display and a context extension; with
    // either missing, a pbuffer is made below.
    const bool noSurface = surfaceless && ext && std::strstr(ext, "EGL_KHR_surfaceless_context");
    // EGL_SURFACE_TYPE is written out even when it is 0, because leaving it out would ask for
    // window support, which a headless configuration may lack.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                    noSurface ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match at all, so the count is tested too.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
        return Fail("no EGL configuration for OpenGL ES 2.0");
    EGLSurface surface = EGL_NO_SURFACE;
    if (!noSurface) {
        // One pixel is enough: this surface just lets the context become current, and the drawing
        // goes to the framebuffer object below.
        const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbuffer);
        if (surface == EGL_NO_SURFACE) return Fail("cannot create a pbuffer surface");
    }
    // Must come before eglCreateContext, which makes a context for the API bound at that moment.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("OpenGL ES is not offered by EGL");
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return Fail("cannot make an OpenGL ES 2.0 context current");

    // The target: colour and depth-stencil of the screen's size, as the
    // headless display draws into.
    GLuint framebuffer = 0, buffers[2] = {};
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, buffers);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    // One packed renderbuffer serves both attachment points, since core ES 2.0 has no combined
    // depth-stencil attachment.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    // The packed depth-stencil and RGBA8 formats come from extensions, so a driver may refuse this
    // combination.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail("the 960x640 target is not complete");
    // The context's initial viewport follows the surface it was made current with, at most one
    // pixel here, so the target's size has to be set by hand.
    glViewport(0, 0, width, height);

    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragment);
    if (!vertex || !fragment) return Fail("the shader does not compile");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect at the next link, so they are bound before glLinkProgram. 0 and 1 are
    // the indices the vertex arrays use below.
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, "aUV");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return Fail("the shader does not link");
    glUseProgram(program);
    // Sets the sampler to texture unit 0, the unit active by default. The program must already be
    // in use for glUniform1i to reach it.
    glUniform1i(glGetUniformLocation(program, "uTex"), 0);

    // A 2x2 texture, one colour a texel.
    const unsigned char texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps. With just level 0 uploaded, the texture would
    // be incomplete and would not sample its colours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    // The quad over the whole target, from client memory.
    const GLfloat quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    // Each vertex is four floats, x y u v, hence the 16-byte stride and the texture coordinates
    // starting two floats in. No buffer is bound, so GL reads `quad` at the draw call and the
    // array must live until then.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad + 2);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Grey is none of the four texel colours, so a printed pixel near 128 128 128 means the quad
    // did not reach the centre.
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Waits until the drawing is complete, so the run's time includes the rasterising and not
    // merely the queuing of commands.
    glFinish();

    unsigned char pixel[4] = {};
    // At 960x640 this is pixel (480, 320), whose centre lies at about u 0.5005, v 0.5008. That
    // falls in the second column and second row of the texture, the white texel, so the line
    // printed is 255 255 255 255.
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // glGetError reports errors recorded earlier as well, so a failed call anywhere in the frame's
    // set-up or drawing also makes the run fail.
    const bool read = glGetError() == GL_NO_ERROR;
    std::printf("%u %u %u %u\n", pixel[0], pixel[1], pixel[2], pixel[3]);

    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteRenderbuffers(2, buffers);
    glDeleteFramebuffers(1, &framebuffer);
    // The context is released first, because destroying one that is still current is put off until
    // it no longer is.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    eglTerminate(display);
    return read ? 0 : Fail("the pixel could not be read back");
}
