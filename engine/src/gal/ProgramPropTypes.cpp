// The property types of program constant values: how a parameter table entry
// of each constant type is found by name and type.
#include "gal/BakedTexture.h"
#include "gal/ProgramTypes.h"
#include "gal/base/Color.h"
#include "gal/base/TextureBase.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal::Data {

const CPropType* GetPropType(std::int32_t type)
{
    // Built on first use, so a caller during static initialisation finds them too.
    static const CPropType* const kPropTypes[kTypeCount] = {
        PropTypeOf<dtl::CRefPtrConst<CTextureBase>>(),
        PropTypeOf<dtl::CRefPtrConst<CTextureBase>>(),
        PropTypeOf<dtl::CRefPtr<CBakedTexture>>(),
        PropTypeOf<dtl::CRefPtr<CBakedTexture>>(),
        PropTypeOf<float>(),
        PropTypeOf<GVec2<float>>(),
        PropTypeOf<GVec3<float>>(),
        PropTypeOf<GVec4<float>>(),
        PropTypeOf<TColor>(),
        PropTypeOf<GMat4x4<float>>(),
        PropTypeOf<const void*>(),
    };
    return IsValid(type) ? kPropTypes[type] : nullptr;
}

} // namespace qor::gal::Data

namespace {
// The property types exist from start-up on, before any render manager.
[[maybe_unused]] const qor::CPropType* const sBuiltAtStart = qor::gal::Data::GetPropType(qor::gal::Data::Texture2D);
} // namespace
