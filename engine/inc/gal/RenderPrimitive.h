#pragma once
// One draw, as the render target and the geometry batcher see it: a shader
// instance's parameters and variation, the matrices, the skin matrices and
// the bone palette of one geometry subset.
//
// A primitive is a value built per draw on the stack (immediate draws) or
// copied into the batcher's queue: it holds pointers, not copies, of the
// matrices and the parameter data, which must outlive it.
//
// Bind hands the variation's pixel mode and program to the state manager;
// Draw draws an index range with the bound program, refusing geometry that
// lacks a vertex stream the program needs: it then writes a report of the
// missing streams into CRenderAPI::mError and returns false.

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "dtl/typed_buffer.h"
#include "numeric/matrix.h"

namespace qor {
class ptable;
} // namespace qor

namespace qor::gal {

class CVariation;
class CGeometry;
class CStateManagerBase;
class CRenderTargetBase;

// Vertex streams 0 to 10; a stream mask has bit 1 << stream.
constexpr unsigned int kStreamCount = 11;
// Report name of a stream ("Index", "Position", "Normal", "Tangent",
// "BiTangent", "Color0", "TexUV0", "TexUV1", "Bone", "Weight", "SkinRot");
// null for a stream outside 0..10.
const char* GetStreamReportName(unsigned int stream);

// Text of the missing-streams report for a program needing `required` on a
// geometry whose bound streams are `bound`:
//   "Mesh doesn't have required streams!!\nMissing [ Normal TexUV0 ]\n"
// Written into `buffer` (`size` bytes, always terminated when size > 0, cut
// to fit). Returns the number of characters written.
unsigned int FormatMissingStreams(char* buffer, unsigned int size, std::uint32_t required, std::uint32_t bound);

class CRenderPrimitive {
public:
    // Stores the arguments; the geometry is the value of the parameter
    // table's first entry (the `Geometry` parameter; null when the table is
    // empty or the entry holds none); builds the bone palette of `subset`,
    // the identity mID and the layout key.
    CRenderPrimitive(const ptable& params, const dtl::typed_buffer::const_iterator& data, const CVariation& variation,
                     const GMat3x4<float>* object, const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view,
                     dtl::TBaseStrideIterator skin, unsigned int subset, const char* userData);

    // Sets the variation's pixel mode when the state manager's differs (by
    // id), asks the variation for its program and the program's data, and
    // binds them. Returns whether the variation gave a program.
    [[nodiscard]] bool Bind(CStateManagerBase* states) const;

    // Draws primitives first to last (end exclusive) with the program bound
    // in the target's state manager. An empty range is true at once. Missing
    // streams: nothing drawn, report in CRenderAPI::mError, false.
    [[nodiscard]] bool Draw(int first, int last, CRenderTargetBase* target) const;

    // The transform key (mID) of this draw were its object matrix `object`.
    // The object matrix is mixed in last: draws that differ in it alone
    // carry the rest of the key (TransformKeyPrefix) on with TransformKey.
    std::uint32_t TransformKeyWith(const GMat3x4<float>* object) const;
    std::uint32_t TransformKeyPrefix() const;
    static std::uint32_t TransformKey(std::uint32_t prefix, const GMat3x4<float>* object);
    // The geometry a primitive of these parameters draws (see the constructor).
    static const CGeometry* GeometryOf(const ptable& params);

    // The bone palette of the draw: bytes of the subset's palette, stride 1;
    // empty (null first and end) for an empty palette.
    dtl::TStrideConstIterator<unsigned char> GetPalette() const { return mPalette; }
    // The skin matrices as the program gets them: mSkin when its elements are
    // 3x4 float matrices, an empty view otherwise.
    dtl::TStrideConstIterator<GMat3x4<float>> GetSkinForProgram() const;

    const ptable* mParams;
    dtl::typed_buffer::const_iterator mData;
    const CVariation* mVariation;
    const GMat3x4<float>* mObject;
    const GMat3x4<float>* mWorld2Cam;
    const GMat4x4<float>* mCam2View;
    dtl::TBaseStrideIterator mSkin;
    std::uint32_t mSubset;
    const CGeometry* mGeometry;
    const char* mUserData;
    std::uint32_t mID;        // equal for draws sharing skin start, matrix pointers and palette
    std::uint32_t mLayoutKey; // skin matrix count x 256 + palette entry count

private:
    dtl::TStrideConstIterator<unsigned char> mPalette;
};

// The bone palette of subset `subset` of `geometry`, which a primitive of that
// subset draws with: empty for a null geometry, a subset the geometry does
// not have, or a subset without a palette.
dtl::TStrideConstIterator<unsigned char> SubsetBonePalette(const CGeometry* geometry, unsigned int subset);

} // namespace qor::gal
