#include "dtl/type_info.h"

namespace qor::dtl {

// Out of line so that the virtual table of the base lives in one place.
TTypeInfo::~TTypeInfo() = default;

} // namespace qor::dtl
