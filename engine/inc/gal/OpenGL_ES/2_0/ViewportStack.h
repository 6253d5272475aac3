#pragma once
// The OpenGL ES viewport stack: sends the levels' viewports to the device and
// binds a framebuffer for the current (colour, depth) target pair, made on
// first use and kept. A missing half of a pair is supplied by a renderbuffer
// of the other half's size (GL_RGB565 colour, GL_DEPTH_COMPONENT16 depth).
// Depth ones are kept per size and depth slot: a colour target drawn alone
// takes the slot after those of the other colour targets of its size below
// it on the stack (each pair counted at its lowest level), so a target drawn
// into while another waits below it (a reflection texture inside a picture
// of the same size) never clears or draws over the depth of the one below,
// and a pushed level that keeps its targets draws with the depth of the
// level it copied. Colour ones are never read and one per size serves every
// level. A stand-in goes with the last framebuffer that holds it.
//
// A framebuffer made for a texture is dropped when that texture ends
// (ForgetTexture), so a texture object later made at the same address, or a
// texture rebuilt with a new GL name, never finds a stale framebuffer.
//
// Main thread only, with the graphics context current.

#include <cstdint>

#include <GLES2/gl2.h>

#include "dtl/vector.h"
#include "gal/base/ViewportStackBase.h"
#include "numeric/vector.h"

namespace qor::gal::GLES {

class CStateManager;

class CViewportStack : public CViewportStackBase {
public:
    // One framebuffer made for a target pair (either texture may be null,
    // not both). The textures are identities only, not references.
    struct TContext {
        const CTextureBase* mColor = nullptr;
        const CTextureBase* mDepth = nullptr;
        GLuint mFramebuffer = 0;
        // The nesting slot of the depth renderbuffer it holds (0 for the
        // other pairs), and the renderbuffer standing in for its missing
        // half (0 when the pair has both textures).
        unsigned int mLevel = 0;
        GLuint mStandIn = 0;
    };
    // A renderbuffer standing in for a missing half of a pair. Depth ones
    // are kept per size and nesting slot: a colour target drawn into while
    // other colour targets of its size lie below it on the stack takes the
    // slot after theirs, so that clearing it never touches their depth.
    // Colour ones are never read and serve every slot (0).
    struct TRenderbuffer {
        GVec2<unsigned int> mSize;
        unsigned int mLevel = 0;
        GLuint mName = 0;
    };

    // Current context -1 (the display's framebuffer), no lists.
    explicit CViewportStack(sal::IDisplay* display);
    // Deletes every colour renderbuffer, every depth renderbuffer, then every
    // framebuffer.
    ~CViewportStack() override;

    // Stores the values, then glViewport and glScissor (scissor test on) with
    // y counted from the top of the target, and glDepthRangef when the range
    // differs from the state cache's.
    void SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth, float maxDepth) override;
    // Binds the framebuffer of the current level's targets (made on first use)
    // or, for the screen, the display's framebuffer unless it is bound
    // already. True, unless memory for the list of framebuffers or for the
    // stand-in renderbuffer runs out.
    [[nodiscard]] bool _BindTargets() override;

    // Drops every framebuffer made with `texture` in this stack, and the
    // renderbuffers no framebuffer left holds.
    void DropTexture(const CTextureBase* texture);
    // Drops them in every live viewport stack. Texture code calls this when a
    // texture ends, before its GL name is reused.
    static void ForgetTexture(const CTextureBase* texture);

    // mCurrentContext when what is bound is known to be neither the display's
    // framebuffer nor a listed one (a dropped framebuffer).
    static constexpr std::int32_t kUnknownContext = -2;

    // The state cache that mirrors the depth range; without one the range is
    // sent every time. The render target sets it.
    CStateManager* mStateCache = nullptr;

    std::int32_t mCurrentContext = -1;
    dtl::vector<TRenderbuffer> mColorBuffers;
    dtl::vector<TRenderbuffer> mDepthBuffers;
    dtl::vector<TContext> mContexts;

private:
    // The renderbuffer of that size and level in the list, made when absent;
    // 0 when the list cannot grow.
    GLuint _GetRenderbuffer(dtl::vector<TRenderbuffer>& list, GLenum format, unsigned int width, unsigned int height,
                            unsigned int level);
    // The lowest level that holds the pair of targets of level `at`.
    unsigned int _PairLevel(unsigned int at) const;
    // The depth slot of the current level's colour target (see
    // TRenderbuffer): the pairs of a colour target alone and of its size
    // that lie below the current pair's lowest level, each counted once.
    unsigned int _DepthSlot() const;
    // Deletes `name` and takes it out of `list` when no framebuffer holds it.
    void _ReleaseUnused(dtl::vector<TRenderbuffer>& list, GLuint name);

    CViewportStack* mNextLive = nullptr;
    CViewportStack* mPrevLive = nullptr;
    static CViewportStack* sLive;
};

} // namespace qor::gal::GLES
