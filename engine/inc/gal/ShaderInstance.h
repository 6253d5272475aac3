#pragma once
// Shader instance: one use of a shader with its own parameter values.
//
// SEAM. Only what the render manager's instance pool needs is here: default
// construction and the update that the context-loss passes run on every
// live instance. Parameters, ids, pass variations and caches come with the
// shader-instance module, which completes this class.

#include <cstdint>

#include "dtl/refcount.h"

namespace qor::gal {

class CShaderInstance : public dtl::CRefCount {
public:
    CShaderInstance() = default;
    ~CShaderInstance() override = default;

    // Recomputes the instance from its parameters: every parameter taken as
    // changed when `markAll`, every pass variation chosen again when
    // `reselect`. Nothing to do while instances carry no parameters.
    void _Update(bool markAll, bool reselect);

    std::uint32_t mUpdates = 0; // how often _Update ran (inspection)
};

} // namespace qor::gal
