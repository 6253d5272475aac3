// Do-nothing defaults of the character animation control.
#include "gut/app/services/AnimControlSeam.h"

#include "vyn/mem/memory.h"

namespace qor {

namespace {
// Answers the animation control's calls without loading or animating anything. One flag, shared by
// the whole program, records whether the manager was created, and a resource request returns a
// default-constructed handle whatever file is named.
bool sManagerExists = false;
} // namespace

void CStateMachineRes::CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>&, gfxScnObj&, gfxScnGrp&,
                                           unsigned int)
{
}

void gutStateMachineRes::CreateDbgObjFromRes(const vyn::HashString<vyn::CHStrMgrNS>& name, gfxScnObj& object,
                                             gfxScnGrp& group)
{
    // A default-constructed handle may hold no resource, so the call is passed on only when there
    // is one.
    if (mRes)
        mRes->CreateDbgObjFromRes(name, object, group, 0);
}

void gutStateMachineMgr::Create() { sManagerExists = true; }

void gutStateMachineMgr::Destroy() { sManagerExists = false; }

bool gutStateMachineMgr::Exists() { return sManagerExists; }

gutStateMachineRes gutStateMachineMgr::GetRes(const vyn::io::CFileId&) { return gutStateMachineRes(); }

gutStateMachine::gutStateMachine(const gutStateMachineRes& res)
    : mMachine(dtl::NewRefCounted<CStateMachine>(res.Get()))
{
}

} // namespace qor
