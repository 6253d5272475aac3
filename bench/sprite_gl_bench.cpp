// GUI sprites drawn on a headless context: a sprite batch of 10,000 sprites
// (each a screen rectangle of its own colour over one white texture) renders
// into a 256 x 256 target, against one vertex buffer of the same quads drawn
// with one draw call on the same context (no per-sprite work, no batching
// decisions). Before timing both draw one frame and the pictures must agree
// within one step per channel; later sprites cover earlier ones, so the
// draw order is checked too.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gal/OpenGL_ES/Texture.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "gl_root.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/gles/gl.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr unsigned kSprites = 10000;
// Side of the target in pixels. The reference resolution uses it too, so that a sprite unit is one
// target pixel, as the plain quads assume.
constexpr int kTarget = 256;

// A linear congruential generator with a fixed seed, so each run draws the same scene. The
// unsigned arithmetic wraps by design, and the low eight bits are dropped because they repeat with
// short periods. Next returns 0 to n - 1 and needs n above zero.
struct TRand {
    unsigned s = 12345;
    unsigned Next(unsigned n)
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

struct TRect {
    int x, y, w, h;
    std::uint8_t r, g, b;
};

std::vector<TRect> Rects()
{
    std::vector<TRect> rects;
    TRand r;
    for (unsigned i = 0; i < kSprites; ++i) {
        // Sides run from 4 to 27, and x is at most 255 - w, so each rectangle lies wholly inside
        // the target and no clipping is needed on either side.
        const int w = 4 + static_cast<int>(r.Next(24)), h = 4 + static_cast<int>(r.Next(24));
        const int x = static_cast<int>(r.Next(kTarget - w)), y = static_cast<int>(r.Next(kTarget - h));
        // Colours a byte converts exactly (multiples of 1/255 are not what
        // the sprite stores; 0, 0.5 and 1 are safe on both sides).
        const std::uint8_t levels[3] = {0, 128, 255};
        // A braced list is evaluated left to right, so the three draws fall to red, green and blue
        // in a fixed order.
        rects.push_back({x, y, w, h, levels[r.Next(3)], levels[r.Next(3)], levels[r.Next(3)]});
    }
    return rects;
}

// Holds one context and draws the same rectangles into the same texture in two ways. End must be
// called before the object is deleted, also after a failed Init, since no destructor here frees
// the raw GL objects. After DrawPlain, call Resync before the engine draws again.
class CSpriteScene {
public:
    bool Init()
    {
        if (!mRoot.Init(kTarget, kTarget, "sprite-gl-bench")) return false;
        mReference.SetDisplay(mRoot.mDisplay);
        mReference.SetResolution(kTarget, kTarget);
        mRoot.mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
        gal::CRenderManager* manager = mRoot.mRender->GetRenderManager();
        // White leaves the colour to the sprite alone, so the plain shader can do without a
        // texture.
        mWhite = galTexture(manager->CreateTexture(
            HStr("White"),
            dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &gal::CRenderManager::LoadColoredTexture>(),
            dtl::any(0xFFFFFFFFu), true));
        mBatch = mRoot.mApi.GetGui().CreateSpriteBatchObj(HStr("Sprites"));
        if (!mBatch.IsOk()) return false;
        mRects = Rects();
        for (const TRect& r : mRects) {
            mSprites.push_back(mBatch.CreateSprite());
            // The reference points into mSprites and holds only until the next push_back, so it is
            // not kept beyond this pass.
            gfxGuiSprite& s = mSprites.back();
            // The byte levels become floats for the sprite. Should 128 come back as 127 after the
            // trip, the one-step tolerance in Scene absorbs it.
            const float f = 1.f / 255.f;
            if (!s.IsOk() || !s.Init(GVec2<float>(static_cast<float>(r.x), static_cast<float>(r.y)),
                                     gfxGuiSpriteDesc(mWhite, static_cast<float>(r.w), static_cast<float>(r.h)), 0.0f,
                                     GVec4<float>(r.r * f, r.g * f, r.b * f, 1.f), GVec2<float>(1, 1)))
                return false;
            mBatch.Add(s, false);
        }
        mColor = manager->GetTarget(kTarget, kTarget, HStr("R8G8B8A8"), gal::EFilterType(0), gal::EFilterType(0),
                                    gal::EWrapType(0), gal::EWrapType(0));
        // InitPlain attaches mColor to its framebuffer, so it runs only once the target exists.
        return mColor && InitPlain();
    }

    // The GL names are deleted and the target released while the context still lives, with
    // mRoot.End last. The tests on each handle let this run after an Init that stopped halfway.
    void End()
    {
        const auto& gl = sal::gles::GL();
        if (mProgram) gl.DeleteProgram(mProgram);
        if (mVbo) gl.DeleteBuffers(1, &mVbo);
        if (mFbo) gl.DeleteFramebuffers(1, &mFbo);
        if (mColor) mRoot.mRender->GetRenderManager()->ReleaseTarget(mColor);
        mSprites.clear();
        mBatch.Reset();
        mWhite = galTexture();
        mRoot.End();
    }

    bool DrawEngine()
    {
        // A frame binds its target as a GUI frame does.
        gal::CRenderTargetBase* target = mRoot.mRender->GetRenderTarget();
        if (!target->PushViewport()) return false;
        target->SetColorTarget(mColor);
        // A failed validation is remembered but does not return, so the viewport pushed above is
        // still popped.
        bool ok = target->Validate();
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, 3);
        // Render stands on the left of && so that it runs even when ok is already false.
        ok = mBatch.Get()->Render(target) && ok;
        target->SetColorTarget(nullptr);
        // The level below binds again at the next validation if it refuses now.
        (void)target->PopViewport();
        // Waits for the drawing to complete, so the measured time includes the rasterising.
        // DrawPlain ends the same way.
        sal::gles::GL().Finish();
        return ok;
    }

    // Sets the state it depends on by direct GL calls, since the engine may have left other
    // values. The engine does not see these changes, hence the Resync that must follow.
    void DrawPlain()
    {
        const auto& gl = sal::gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.Viewport(0, 0, kTarget, kTarget);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_BLEND);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.UseProgram(mProgram);
        gl.BindBuffer(GL_ARRAY_BUFFER, mVbo);
        // A vertex is 12 bytes: two floats, then four colour bytes at offset 8. GL_TRUE scales the
        // bytes so that 255 reads as 1.0.
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<const void*>(8));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(6 * kSprites));
        gl.DisableVertexAttribArray(1);
        gl.Finish();
    }

    void Resync() { qorbench::ResyncDevice(mRoot.mRender); }

    // mFbo has mColor attached, which both sides draw into, so this returns whichever picture was
    // drawn last.
    std::vector<std::uint8_t> Read() { return qorbench::ReadFramebuffer(mFbo, kTarget); }

private:
    // Needs mRects filled and mColor created.
    bool InitPlain()
    {
        const auto& gl = sal::gles::GL();
        // Compile errors are not tested here; a shader that failed to compile makes the link fail,
        // and that is checked below.
        auto compile = [&gl](GLenum kind, const char* text) {
            const GLuint s = gl.CreateShader(kind);
            gl.ShaderSource(s, 1, &text, nullptr);
            gl.CompileShader(s);
            return s;
        };
        const GLuint vs =
            compile(GL_VERTEX_SHADER, "attribute vec2 p; attribute vec4 c; varying vec4 v; void main() { v = c; "
                                      "gl_Position = vec4(p, 0.0, 1.0); }");
        const GLuint fs =
            compile(GL_FRAGMENT_SHADER, "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }");
        mProgram = gl.CreateProgram();
        gl.AttachShader(mProgram, vs);
        gl.AttachShader(mProgram, fs);
        // Attribute locations take effect at the next link, so they are bound before LinkProgram.
        gl.BindAttribLocation(mProgram, 0, "p");
        gl.BindAttribLocation(mProgram, 1, "c");
        gl.LinkProgram(mProgram);
        // The shaders stay attached, so GL only marks them now and frees them along with the
        // program.
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        GLint linked = 0;
        gl.GetProgramiv(mProgram, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        // Screen pixels (y down from the top) to clip space, in add order.
        struct TVertex {
            float x, y;
            std::uint8_t c[4];
        };
        std::vector<TVertex> vertices;
        vertices.reserve(6 * kSprites);
        for (const TRect& r : mRects) {
            // Pixel 0 maps to -1 and pixel 256 to 1 in x, while y is turned over: a rectangle at
            // (64, 64) starts at clip (-0.5, 0.5).
            const float x0 = 2.f * r.x / kTarget - 1.f, x1 = 2.f * (r.x + r.w) / kTarget - 1.f;
            const float y0 = 1.f - 2.f * r.y / kTarget, y1 = 1.f - 2.f * (r.y + r.h) / kTarget;
            const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x0, y1}, {x1, y0}, {x1, y1}};
            for (const auto& c : corners) vertices.push_back({c[0], c[1], {r.r, r.g, r.b, 255}});
        }
        gl.GenBuffers(1, &mVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, mVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(TVertex)), vertices.data(),
                      GL_STATIC_DRAW);
        gl.GenFramebuffers(1, &mFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                static_cast<const gal::CTexture*>(mColor)->GetGLName(), 0);
        const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Runs whether or not the framebuffer is complete, because the bindings above went past
        // the engine either way.
        Resync();
        return complete;
    }

    // Before the root: the root's GUI keeps a pointer to it.
    sal::CReferenceResolution mReference;
    qorbench::CGLRoot mRoot;
    galTexture mWhite;
    gfxGuiSpriteBatchObj mBatch;
    std::vector<gfxGuiSprite> mSprites;
    std::vector<TRect> mRects;
    // Obtained from the render manager and handed back with ReleaseTarget in End, not deleted
    // here.
    gal::CTextureBase* mColor = nullptr;
    GLuint mProgram = 0, mVbo = 0, mFbo = 0;
};

CSpriteScene* gScene = nullptr;

// Builds and checks the scene on the first call only. After a failure gScene stays null, so later
// callers are skipped as well without a second attempt.
CSpriteScene* Scene(benchmark::State& state)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* s = new CSpriteScene();
        if (s->Init() && s->DrawEngine()) {
            // Both sides share one target, so this picture must be read before DrawPlain clears
            // it.
            const std::vector<std::uint8_t> ours = s->Read();
            s->DrawPlain();
            const std::vector<std::uint8_t> plain = s->Read();
            s->Resync();
            for (std::size_t i = 0; i < ours.size(); ++i)
                if (std::abs(int(ours[i]) - int(plain[i])) > 1) {
                    std::fprintf(stderr, "sprites: the pictures differ at pixel %zu, channel %zu (%d against %d)\n",
                                 i / 4, i % 4, ours[i], plain[i]);
                    std::abort();
                }
            gScene = s;
        } else {
            s->End();
            delete s;
        }
    }
    if (!gScene) state.SkipWithError("no headless OpenGL ES 2.0 context");
    return gScene;
}

void BM_Sprites10k_Batch(benchmark::State& state)
{
    CSpriteScene* s = Scene(state);
    if (!s) return;
    for (auto _ : state) benchmark::DoNotOptimize(s->DrawEngine());
}

void BM_Sprites10k_OneDraw(benchmark::State& state)
{
    CSpriteScene* s = Scene(state);
    if (!s) return;
    for (auto _ : state) s->DrawPlain();
    // Hands the context back to the engine once, after the timed loop, so its cost stays out of
    // the figure.
    s->Resync();
}

} // namespace

// Wall clock: the software rasteriser draws in threads of its own.
BENCHMARK(BM_Sprites10k_Batch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Sprites10k_OneDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (!vyn::Init(nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The scene is made on demand, so it is null when no benchmark asked for it or its setup
    // failed. It is taken down before vyn::End because its resources were created under vyn names.
    if (gScene) {
        gScene->End();
        delete gScene;
    }
    vyn::End();
    return 0;
}
