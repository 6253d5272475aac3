#include "gfx/api/CPhysicsBindings.h"

#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

CPhysicsBindings::CPhysicsBindings(CScnFrame* owner) : mOwner(owner)
{
    if (mOwner)
        mOwner->AddRef();
}

CPhysicsBindings::~CPhysicsBindings()
{
    CScnFrame* owner = mOwner;
    mOwner = nullptr;
    if (owner)
        owner->Release();
}

} // namespace qor::gfx
