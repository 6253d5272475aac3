#include "gfx/api/CHierarchyRoot.h"

namespace qor::gfx {

CHierarchyRoot::CHierarchyRoot(CScnFrame* frame, const THStr& name) : CHierarchyNode(frame, name, this) {}

CHierarchyRoot::~CHierarchyRoot() { Teardown(); }

} // namespace qor::gfx
