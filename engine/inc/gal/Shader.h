#pragma once
// Shader: the GPU resource that turns named, typed parameter values into what
// is drawn.
//
// SEAM. Only what the render manager needs is here: construction with the
// number the manager hands out, the resource kind, and the hand-back of the
// record to the manager when the last reference goes. Constants, variations,
// pass scripts and instances come with the shader module, which completes
// this class; the program module adds description constants (AddConstants).

#include <cstdint>

#include "gal/Resource.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal {

class CPPProgramDesc;
class CFPProgramDesc;

class CShader : public CResource {
public:
    // Empty and not loaded; `id` is the number the render manager gave it.
    CShader(const HStr& name, std::uint32_t id, CRenderAPI* api);
    ~CShader() override;

    // Hands the shader to its render manager's DeleteShader, which frees the
    // number, destroys the record and returns it to the shader pool
    // (nothing without a render API).
    void DeleteMe() override;
    using CResource::Init;

    std::uint32_t GetID() const { return mID; }
    const CPropTable& GetConstants() const { return mConstants; }

    // Adds the constants a program description declares to mConstants (local
    // ones) or to the render manager's global table; false when they cannot
    // be added. Defined by the program module.
    bool AddConstants(const CPPProgramDesc& program);
    bool AddConstants(const CFPProgramDesc& program);

    CPropTable mConstants; // the shader's constants
    std::uint32_t mID;
};

} // namespace qor::gal
