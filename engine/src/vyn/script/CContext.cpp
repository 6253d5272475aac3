/*
 * Storage for CContext's static members, one set for the whole program.
 */
#include "vyn/script/CContext.h"

namespace qor::vyn {

dtl::any_ptr CContext::mDataPtr;
dtl::any_ptr CContext::mReturnPtr;
bool CContext::mExit = false;

} // namespace qor::vyn
