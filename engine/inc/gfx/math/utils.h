#pragma once
// Projection, look-at, reflection and oblique-clip matrix builders.
// Right-handed cameras looking along -z, OpenGL clip convention
// (-w <= x, y, z <= w); matrices row by row acting on column vectors. The
// coordinate-system argument is accepted and ignored. Degenerate input (equal
// near and far, a zero field of view, a zero up or view direction) gives
// non-finite values.

#include "numeric/matrix.h"
#include "numeric/posquat.h"
#include "numeric/vector.h"

namespace qor {

// Coordinate convention a caller names; the builders always build the
// right-handed matrices described above.
enum ECoordSystemType : int {
    eCoordSystem_LeftHanded = 0,
    eCoordSystem_RightHanded = 1,
};

} // namespace qor

namespace qor::gfx::math {

void SetToPerspective(float width, float height, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& m);
void SetToPerspectiveFovY(float fovY, float aspect, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& m);
void SetToPerspectiveFovX(float fovX, float aspect, float zNear, float zFar, ECoordSystemType, GMat4x4<float>& m);
void SetToPerspectiveOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                               ECoordSystemType, GMat4x4<float>& m);
// Maps z = near to +1 and z = far to -1 (a depth range looking along +z).
void SetToProjectionOrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                   ECoordSystemType, GMat4x4<float>& m);

// The world-to-camera transform of a camera at eye looking at target.
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GMat3x4<float>& m);
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GMat4x4<float>& m);
void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, ECoordSystemType,
                 GPosQuat<float>& pq);

// Mirror across the plane n.p = w given as (n, w); n should be unit length.
void SetToReflection(const GVec4<float>& plane, ECoordSystemType, GMat4x4<float>& m);
void SetToReflection(const GVec4<float>& plane, ECoordSystemType, GMat3x4<float>& m);

// Replaces the near plane of a perspective projection (fourth row
// (0, 0, -1, 0)) by the world-space plane through point with normal. False,
// projection unchanged, when the camera is not behind the plane.
[[nodiscard]] bool AddClipPlane(const GVec3<float>& point, const GVec3<float>& normal, const GMat4x4<float>& view,
                                GMat4x4<float>& projection);

} // namespace qor::gfx::math
