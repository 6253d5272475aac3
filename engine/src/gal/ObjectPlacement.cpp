#include "gal/ObjectPlacement.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "gal/ShaderNameChars.h"
#include "gal/ShaderTextExpansion.h"
#include "gal/base/ProgramBase.h"

namespace qor::gal {

namespace {

constexpr char kMatrix[] = "g_mObj2World";
constexpr char kPositionName[] = "g_vPosData";

const char* SkipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

// `p` past the spaces and `token`, or null when the text there is not it.
const char* Expect(const char* p, const char* token)
{
    p = SkipSpace(p);
    const std::size_t n = std::strlen(token);
    if (std::strncmp(p, token, n) != 0) return nullptr;
    // A word must end where the token ends ("vec4" is not "vec4x").
    if (shadernames::IsNameChar(token[n - 1]) && shadernames::IsNameChar(p[n])) return nullptr;
    return p + n;
}

// The next whole-word occurrence of `name` at or after `from`; null when none.
const char* FindName(const char* text, const char* from, const char* name)
{
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(from, name); p; p = std::strstr(p + 1, name)) {
        const bool startsWord = p == text || !shadernames::IsNameChar(p[-1]);
        if (startsWord && !shadernames::IsNameChar(p[n])) return p;
    }
    return nullptr;
}

// A declaration: the name between its type and ';' (an array or an
// initialiser is no plain declaration; `x * g_mObj2World;` is no
// declaration either).
bool IsDeclaration(const char* text, const char* name, std::size_t length, const char* type)
{
    if (!Expect(name + length, ";")) return false;
    const char* p = name;
    while (p != text && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n' || p[-1] == '\r')) --p;
    const std::size_t n = std::strlen(type);
    if (static_cast<std::size_t>(p - text) < n) return false;
    const char* start = p - n;
    return std::strncmp(start, type, n) == 0 && (start == text || !shadernames::IsNameChar(start[-1]));
}

// `g_mObj2World * vec4(g_vPosData, 1.0)` from just past the matrix's name:
// the end of the product, or null.
const char* PlacedPoint(const char* matrixEnd)
{
    const char* p = Expect(matrixEnd, "*");
    if (p) p = Expect(p, "vec4");
    if (p) p = Expect(p, "(");
    if (p) p = Expect(p, kPositionName);
    if (p) p = Expect(p, ",");
    if (p) p = Expect(p, "1.0");
    if (p) p = Expect(p, ")");
    return p;
}

bool PixelCodeNamesNeither(const char* pixelCode)
{
    return pixelCode && !FindName(pixelCode, pixelCode, kMatrix) && !FindName(pixelCode, pixelCode, kPositionName);
}

// The vertex half of the test, on the code its compiler sees: branches the
// program's switches leave out do not count, a macro naming the matrix or
// the position refuses, and a text whose branches cannot be decided refuses.
bool VertexCodeOnlyPlaces(const char* source)
{
    if (!source) return false;
    static const char* const kWatched[] = {kMatrix, kPositionName, nullptr};
    std::string expanded;
    if (ExpandShaderText(source, kWatched, expanded) != EShaderExpansion::kDone) return false;
    const char* vertexCode = expanded.c_str();

    unsigned products = 0;
    unsigned positionDeclarations = 0;
    const std::size_t matrixLength = std::strlen(kMatrix);
    for (const char* m = FindName(vertexCode, vertexCode, kMatrix); m;
         m = FindName(vertexCode, m + matrixLength, kMatrix)) {
        if (IsDeclaration(vertexCode, m, matrixLength, "mat4")) continue;
        if (!PlacedPoint(m + matrixLength)) return false;
        ++products;
    }
    const std::size_t positionLength = std::strlen(kPositionName);
    unsigned positions = 0;
    for (const char* p = FindName(vertexCode, vertexCode, kPositionName); p;
         p = FindName(vertexCode, p + positionLength, kPositionName)) {
        ++positions;
        if (IsDeclaration(vertexCode, p, positionLength, "vec3") ||
            IsDeclaration(vertexCode, p, positionLength, "vec4"))
            ++positionDeclarations;
    }
    // Each product holds one use of the position; any other use reads it
    // where the object matrix would be missing.
    return products > 0 && positions == products + positionDeclarations;
}

// A stage's answer, read from its text once and kept until its text changes.
template <class TTest> bool CachedAnswer(const CProgramStage& stage, TTest test)
{
    if (stage.mPlacementAnswer == CProgramStage::kPlacementUnread)
        stage.mPlacementAnswer = test(stage.GetCode()) ? CProgramStage::kPlacementYes : CProgramStage::kPlacementNo;
    return stage.mPlacementAnswer == CProgramStage::kPlacementYes;
}

} // namespace

bool ObjectMatrixOnlyPlacesPositions(const char* vertexCode, const char* pixelCode)
{
    return PixelCodeNamesNeither(pixelCode) && VertexCodeOnlyPlaces(vertexCode);
}

bool ObjectMatrixOnlyPlacesPositions(const CProgramBase* program)
{
    if (!program || !program->mVertexProgram || !program->mPixelProgram) return false;
    return CachedAnswer(*program->mPixelProgram, PixelCodeNamesNeither) &&
           CachedAnswer(*program->mVertexProgram, VertexCodeOnlyPlaces);
}

} // namespace qor::gal
