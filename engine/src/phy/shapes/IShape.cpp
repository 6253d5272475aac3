/*
 * Supplies the answers of a shape that defines none of its own, plus two helpers for concrete
 * shapes. Such a shape has identity inertia whatever its mass and yields no witness, so the
 * generic mesh loop finds no contact.
 */
#include "phy/shapes/IShape.h"

namespace qor::phy {

GMat3x3<float> IShape::ComputeLocalInertia(float) const { return GMat3x3<float>{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

bool IShape::ContactWitness(const GMat3x4<float>&, const CTriMesh_Descriptor&, unsigned, col::TContactWitness&) const
{
    return false;
}

void IShape::AddContactFromWitness(const GMat3x4<float>&, const CTriMesh_Descriptor&, const col::TContactWitness&,
                                   col::TContactManifold&) const
{}

namespace shape_detail {

bool RecordHit(col::TRayCollisionData& out, float t, const GVec3<float>& normal)
{
    // The count guards mT, which need not be set before the first hit.
    if (out.mNumHits == 0 || t < out.mT) {
        out.mT = t;
        out.mNormal = normal;
    }
    ++out.mNumHits;
    return true;
}

void DebugColours(int flags, const GVec4<float>& colour, GVec4<float>& line, GVec4<float>& fill)
{
    const GVec4<float> none{0, 0, 0, 0};
    line = (flags & 1) ? colour : none;
    fill = (flags & 2) ? colour : none;
}

} // namespace shape_detail

} // namespace qor::phy
