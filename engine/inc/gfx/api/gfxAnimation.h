#pragma once
// The public handle on a scene animation (a hierarchy or a property
// animation): one pointer, one reference; empty when there is none.

#include "gfx/api/CScnAnim.h"
#include "gfx/api/gfxHandle.h"

namespace qor {

class gfxAnimation : public gfxHandle<gfx::CScnAnim> {
public:
    gfxAnimation() = default;
    explicit gfxAnimation(gfx::CScnAnim* anim) : gfxHandle(anim) {}
};

} // namespace qor
