#pragma once
// The filter in front of the library's entry points that drops calls setting
// what the current context already holds (see StateShadow.cpp).
#include "sal/gles/gl.h"

namespace qor::sal::gles {

// `next` with the state-setting entry points replaced by ones that skip a
// call changing nothing and pass every other call on to `next`.
TDispatch WithStateShadow(const TDispatch& next);

} // namespace qor::sal::gles
