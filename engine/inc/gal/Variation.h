#pragma once
// One variation of a shader: the program a pass draws with and the pixel
// mode that goes with it.
//
// SEAM. Only what a render primitive needs is here: the pixel mode and the
// choice of program for one draw. The shader module completes this class
// (construction from a shader resource entry, skinning and fog
// sub-programs, the variation's part of an instance's parameter cache); its
// GetProgram then picks among those programs.

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/typed_buffer.h"
#include "gal/PixelMode.h"
#include "gal/base/ProgramBase.h"

namespace qor {
class ptable;
} // namespace qor

namespace qor::gal {

class CStateManagerBase;

class CVariation {
public:
    CVariation() = default;
    // A variation drawing with `program` (may be null) in `mode`.
    CVariation(const TPixelMode& mode, const CProgramBase* program) : mPixelMode(mode), mProgram(program) {}

    const TPixelMode& GetPixelMode() const { return mPixelMode; }

    // The program of this variation for one draw and the program's data in
    // the instance's parameter cache. False, outputs untouched, when the
    // variation has no program.
    bool GetProgram(const ptable& params, const dtl::typed_buffer::const_iterator& data,
                    const dtl::TBaseStrideIterator& skin, const dtl::TStrideConstIterator<unsigned char>& palette,
                    CStateManagerBase* states, const CProgramBase*& program,
                    dtl::typed_buffer::const_iterator& programData) const
    {
        (void)params;
        (void)skin;
        (void)palette;
        (void)states;
        if (!mProgram)
            return false;
        program = mProgram.get();
        programData = data;
        return true;
    }

    TPixelMode mPixelMode;
    dtl::CRefPtrConst<CProgramBase> mProgram;
};

} // namespace qor::gal
