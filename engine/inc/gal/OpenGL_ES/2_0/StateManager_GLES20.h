#pragma once
// The OpenGL ES 2.0 state manager: the state cache plus the program in use,
// the enabled vertex attribute arrays, the vertex streams of the bound
// geometry buffers, the fog globals and a default fragment shader.
//
// Main thread only, with the graphics context current.

#include <cstdint>

#include <GLES2/gl2.h>

#include "dtl/pair.h"
#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/StateManager.h"
#include "gal/base/galGlobal.h"
#include "gal/base/galPass.h"

namespace qor::gal::GLES {

class CStateManager_GLES20 : public CStateManager {
public:
    // One entry of a program's attribute table: (location, stream slot).
    using TAttribute = dtl::pair<unsigned int, Geometry::EDataSlot>;

    // Highest attribute location the enabled mask can hold.
    static constexpr std::uint32_t kMaxAttributes = 32;

    CStateManager_GLES20();
    // Deletes the default fragment shader.
    ~CStateManager_GLES20() override;

    // Registers the fog globals "FogStart", "FogEnd", "FogDensity" (float) and
    // "FogColor" (TColor), makes the eight texture unit records, compiles the
    // default fragment shader, then the state cache's Init; true.
    bool Init(CRenderTargetBase* target) override;
    // The state cache's defaults, then every attribute array disabled and no
    // program in use.
    void SetDefaults() override;
    // Stores the parameters and writes start, end, density and colour into
    // the fog globals through the render target.
    void SetFogParams(const TFogParams& params) override;
    // glUseProgram when the program's GL name differs from the one in use,
    // then the base's Bind. False without a program.
    [[nodiscard]] bool Bind(const CProgramBase* program, const ptable& params,
                            const dtl::typed_buffer::const_iterator& data) override;
    using CStateManagerBase::Bind;

    // Points the program's attributes at the streams of the bound buffers (the
    // buffer bound last wins a shared stream) and enables exactly those
    // arrays. False, nothing changed, when no geometry is bound. Entries whose
    // location or locations (three for skin rotations) lie beyond
    // kMaxAttributes are skipped.
    [[nodiscard]] bool BindStreams(const TAttribute* attributes, std::uint32_t count);

    // Cached glUseProgram.
    void UseProgram(GLuint name);

    std::uint32_t mEnabledAttributes = 0;
    galGlobal mFogStart;
    galGlobal mFogEnd;
    galGlobal mFogDensity;
    galGlobal mFogColor;
    GLuint mDefaultFragmentShader = 0;
    GLuint mCurrentProgram = 0;

    // The default fragment shader's source: two lines of 47 characters.
    static const char sDefaultFragmentSource[];
};

// Links `newProgram` from the vertex shader of `program` and `fragmentShader`
// (with the default fragment shader: the geometry in flat grey). False when
// `program` does not have exactly two shaders or no vertex shader.
[[nodiscard]] bool _CreateSimpleFSProgram(GLuint program, GLuint newProgram, GLuint fragmentShader);

} // namespace qor::gal::GLES
