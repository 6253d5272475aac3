// Shader instance: the part the render manager's pool needs. The
// shader-instance module completes it.
#include "gal/ShaderInstance.h"

namespace qor::gal {

void CShaderInstance::_Update(bool, bool) { ++mUpdates; }

} // namespace qor::gal
