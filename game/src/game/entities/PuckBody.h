#pragma once
// What the puck asks of its scene object: shown or hidden, its world
// position, and its two ways of hanging in the scene (under the carrier's
// stick frame, or free in the carrier's group moved by a root controller).
// The game runs it over an engine scene object; tests script it.
#include "game/entities/SkaterAnimation.h"
#include "numeric/vector.h"

namespace qor {

namespace gfx {
class IRootController;
}

class IPuckBody {
public:
    virtual ~IPuckBody() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual GVec3<float> GetWorldPos() const = 0;
    virtual void SetFramePos(const GVec3<float>& pos) = 0;
    // Hangs under the "Puck" frame of `carrier` at its origin, laid flat;
    // no root controller moves it while it rides there.
    virtual void AttachToStick(ISkaterBody* carrier) = 0;
    // Leaves the stick where it is in the world, joins the carrier's group
    // and is moved by `root` from then on.
    virtual void Release(ISkaterBody* carrier, gfx::IRootController* root) = 0;
    // The world position of the "Puck" frame of `carrier`; `fallback` when
    // it has none.
    virtual GVec3<float> StickPos(const ISkaterBody* carrier, GVec3<float> fallback) const = 0;
};

// Something solid the free puck may hit (the goalkeeper): on a contact at
// `p`, the normal back out of it and the restitution.
class IPuckCollider {
public:
    virtual ~IPuckCollider() = default;
    [[nodiscard]] virtual bool Collision(GVec3<float> p, GVec3<float>& normal, float& restitution) const = 0;
};

} // namespace qor
