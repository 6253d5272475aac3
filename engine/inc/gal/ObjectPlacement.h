#pragma once
// Whether a program's object matrix can be folded into its vertices: a draw
// of such a program gives the same picture when its positions are placed in
// the world beforehand and the program gets the identity for "g_mObj2World".
//
// The test reads the program's text as its compiler sees it (branches of
// the preprocessor its switches leave out dropped, object-like macros
// expanded: gal/ShaderTextExpansion.h) and answers yes only in the one
// plain case: every use of "g_mObj2World" in the vertex stage is its declaration
// or `g_mObj2World * vec4(g_vPosData, 1.0)` (spaces free), every use of
// "g_vPosData" is its declaration or inside such a product, there is at least
// one product, and the pixel stage names neither. Anything else (normals
// turned by the matrix, the object's origin read from it, the raw position
// passed on, a used macro naming either, branches it cannot decide)
// answers no.

namespace qor::gal {

class CProgramBase;

[[nodiscard]] bool ObjectMatrixOnlyPlacesPositions(const char* vertexCode, const char* pixelCode);
// The same test on a linked program's two stages; false without them. Each
// stage keeps its half of the answer until its text changes.
[[nodiscard]] bool ObjectMatrixOnlyPlacesPositions(const CProgramBase* program);

} // namespace qor::gal
