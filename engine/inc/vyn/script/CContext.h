#pragma once
// The evaluation context that every script shares.
//
// Before compiling a script that may `Return`, and again before each
// evaluation, the caller sets:
//   mReturnPtr = any_ptr(&result)  where result is of the expected type
//                                  (unsigned, int or a case-insensitive
//                                  name) and holds the default answer;
//   mDataPtr   = any_ptr(&data)    whatever its own commands read;
//   mExit      = false.
// After Eval() the result holds what a `Return` wrote, or its default.
//
// Global state: main thread only, and one evaluation at a time (an
// evaluation function that evaluated another script would overwrite it).

#include "dtl/any_ptr.h"

namespace qor::vyn {

class CContext {
public:
    static dtl::any_ptr mDataPtr;   // the caller's data, read by owners' commands
    static dtl::any_ptr mReturnPtr; // expected return type and where Return writes
    static bool mExit;              // set by Return; a running Seq stops when set
};

} // namespace qor::vyn
