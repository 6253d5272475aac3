// The kinds that scene frames make for themselves (gfx/api/AnimKinds.h).
#include "gfx/api/AnimKinds.h"

#include "gfx/api/animation/CAnimLayerList.h"
#include "gfx/api/animation/CHierarchyAnimBase.h"
#include "gfx/api/animation/CPropAnim.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CScnAnim* NewHierarchyAnim() { return vyn::mem::New<CHierarchyAnim>(); }
CScnAnim* NewPropAnim() { return vyn::mem::New<CPropAnim>(); }
IAnimController* NewAnimLayerList() { return vyn::mem::New<CAnimLayerList>(); }
dtl::TTypeId AnimLayerListType() { return CAnimLayerList::GetClassType(); }

} // namespace qor::gfx
