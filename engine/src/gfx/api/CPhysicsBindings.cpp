#include "gfx/api/CPhysicsBindings.h"

namespace qor::gfx {

CPhysicsBindings::CPhysicsBindings(CScnFrame* owner) : mOwner(owner) {}

CPhysicsBindings::~CPhysicsBindings() = default;

} // namespace qor::gfx
