#pragma once
// A rigid transform as a linear part and a translation: for the scene graph a
// 3x3 rotation stored row by row (nine floats) followed by the position
// (three floats). Storage only.

namespace qor::anm {

template <class TMat, class TVec> struct TAffineTranform {
    TMat mRot;
    TVec mPos;

    friend constexpr bool operator==(const TAffineTranform&, const TAffineTranform&) = default;
};

} // namespace qor::anm
