#pragma once
// The shader a renderer copies a finished picture onto the target with: the
// built-in textured program ("Simple"'s) drawn opaque, without depth test
// or depth writes and without culling, in the pass "DiffuseOpaque" whenever
// its "Texture" is set. A copy covers what lies below it whatever the depth
// buffer holds, and leaves the depth buffer as it was; what it writes into
// the colour buffer is what "Simple" writes.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/ShaderInstance.h"

namespace qor::gal {
class CRenderManager;
} // namespace qor::gal

namespace qor::gfx {

struct TOpaqueCopy {
    // The renderer's own instance (a clone: nobody else sees its values).
    dtl::CRefPtr<gal::CShaderInstance> mInstance;
    // Its "Texture" parameter, -1 when there is none.
    std::int32_t mTextureSlot = -1;
};

// A new copy shader of the manager and an instance of it; empty when there
// is no manager or the shader cannot be built.
[[nodiscard]] TOpaqueCopy MakeOpaqueCopy(gal::CRenderManager* manager);

} // namespace qor::gfx
