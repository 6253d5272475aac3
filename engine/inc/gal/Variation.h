#pragma once
// One variation of a shader: a GPU program with the fixed render state (the
// pixel mode) it is drawn with. The pass scripts of a shader pick one
// variation per pass for each shader instance.
//
// A variation built from a programmable description also holds program
// variants, its sub-programs, for GPU skinning and fog (and the pixel mode's
// alpha test, which programs carry instead of the render state):
//   2 sub-programs (pixel mode without fog): 0 plain, 1 skinned;
//   8 sub-programs (pixel mode with fog): 0-3 plain for fog 0..3, 4-7 skinned.
// Fog k (1..3) is the state manager's fog mode k - 1. At each draw GetProgram
// picks one from the geometry's skinning data and the current fog state.
//
// A variation owns the layout of its segment in a shader instance's
// parameter cache (a typed buffer). With n sub-programs a segment starting at
// element b is: b an unsigned short header holding n + 1; b+1..b+n unsigned
// shorts, the start of sub-program j's part relative to b; then the main
// program's elements, then each sub-program's. Without sub-programs the
// segment is the main program's elements only.
//
// The id is the complement of a CRC-32 register (started at 0) over the
// stored pixel mode's 92-byte image, exclusive-or'ed with the main program's
// id. The stored pixel mode keeps depth, blend, cull, stencil and fog of the
// given mode; alpha test, alpha function, alpha reference and colour mask are
// fixed at their defaults (they never reach the render state).
//
// A plain value: copies share the programs through counted references.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/typed_buffer.h"
#include "dtl/vector.h"
#include "gal/PixelMode.h"
#include "gal/base/ProgramBase.h"

namespace qor {
class ptable;
} // namespace qor

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::gal {

class CStateManagerBase;
class CShader;
class CPPProgramDesc;
class CFPProgramDesc;

class CVariation {
public:
    using TProgramRef = dtl::CRefPtrConst<CProgramBase>;

    // Most palette entries a GPU-skinned draw can take: the programs upload
    // a palette of 32 matrices but refuse more than 31 entries, so a longer
    // palette draws with the variant without skinning.
    static constexpr std::uint32_t kMaxSkinPalette = 31;

    // The default pixel mode, no program.
    CVariation();
    // `program` (may be null) in `mode`.
    CVariation(const TPixelMode& mode, const CProgramBase* program);
    CVariation(const TProgramRef& program, const TPixelMode& mode);
    // The render manager's program for (shader, fixed-function description).
    CVariation(CShader* shader, const CFPProgramDesc& desc, const TPixelMode& mode);
    // The main program and the sub-programs of a programmable description.
    CVariation(CShader* shader, const CPPProgramDesc& desc, const TPixelMode& mode);
    // Reads the compiled program entry `program` into a description and
    // builds from it; no program when the entry does not load.
    CVariation(CShader* shader, const res::CResLock& program, const TPixelMode& mode);

    // Releases the main program, stores the normalised pixel mode and sets
    // the id from it.
    void _Init(const TPixelMode& mode);
    // Holds `program` and exclusive-ors its id into the variation id (the id
    // of a program held before is not taken out).
    void _SetProgram(const TProgramRef& program);
    void _SetProgram(CShader* shader, const CFPProgramDesc& desc);
    void _SetProgram(CShader* shader, const CPPProgramDesc& desc, const TPixelMode& mode);

    // Appends this variation's segment to `buffer`. When the buffer cannot
    // grow the segment stays incomplete; the readers below check a segment's
    // header and offsets and treat one they cannot trust as having no
    // program.
    void AddCache(dtl::typed_buffer& buffer) const;
    // Brings the segment that begins at `it` up to date with `params`.
    void UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& it) const;
    // The main program's hash of the parameters it uses; 0 without one.
    std::uint32_t GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& it) const;
    // Stream bits the main program and every sub-program need; 0 without a
    // main program.
    std::uint32_t GetStreams() const;

    // Picks the program of one draw and the start of its part of the
    // segment at `it`. Skinned when the "Geometry" parameter (slot 0 of
    // `params`) holds a geometry with bone and weight streams and `skin` is
    // not empty; a palette (`paletteToMesh` when not empty, else `skin`)
    // longer than kMaxSkinPalette draws without skinning. False when the
    // chosen program is empty or the segment is malformed.
    [[nodiscard]] bool GetProgram(const ptable& params, const dtl::typed_buffer::const_iterator& it,
                                  const dtl::TBaseStrideIterator& skin,
                                  const dtl::TStrideConstIterator<unsigned char>& paletteToMesh,
                                  CStateManagerBase* states, const CProgramBase*& program,
                                  dtl::typed_buffer::const_iterator& programIt) const;

    // The variation bits of a variant (alpha test, skinning, fog, alpha
    // function) as the program cache keys them.
    static std::uint32_t ComputeBits(bool alphaTest, bool skinning, std::uint32_t fog, std::uint32_t alphaFunc);

    std::uint32_t GetID() const { return mID; }
    const TPixelMode& GetPixelMode() const { return mPixelMode; }
    const CProgramBase* GetMainProgram() const { return mProgram.get(); }
    std::uint32_t GetSubProgramCount() const { return mSubPrograms.size(); }
    const CProgramBase* GetSubProgram(std::uint32_t i) const
    {
        return i < mSubPrograms.size() ? mSubPrograms[i].get() : nullptr;
    }

    std::uint32_t mID = 0;
    TPixelMode mPixelMode;
    TProgramRef mProgram;
    dtl::svector<TProgramRef> mSubPrograms;

private:
    // Start of sub-program k's part, or false when the segment is not one
    // this variation laid out.
    [[nodiscard]] bool _SubStart(const dtl::typed_buffer& buffer, std::uint32_t b, std::uint32_t k,
                                 std::uint32_t& start) const;
};

} // namespace qor::gal
