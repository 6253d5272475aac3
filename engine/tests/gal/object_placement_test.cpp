// Reading whether a program's object matrix only places its positions: the
// plain products pass, every other use of the matrix or of the raw position
// refuses, whatever the spacing.
#include <gtest/gtest.h>

#include "gal/ObjectPlacement.h"

namespace {

using qor::gal::ObjectMatrixOnlyPlacesPositions;

constexpr char kDecl[] = "attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; ";
constexpr char kPlainFS[] = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";

TEST(ObjectPlacement, OnlyPlainPlacementsOfThePositionAreFolded)
{
    struct TCase {
        const char* mBody;
        bool mFolds;
    };
    const TCase cases[] = {
        {"void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }", true},
        {"void main() { gl_Position = g_mWorld2View*(g_mObj2World*vec4( g_vPosData ,\n 1.0 )); }", true},
        {"varying vec4 w; void main() { w = g_mObj2World * vec4(g_vPosData, 1.0); gl_Position = g_mWorld2View * "
         "g_mObj2World * vec4(g_vPosData, 1.0); }",
         true},
        // The raw position read besides the product.
        {"varying vec3 p; void main() { p = g_vPosData; gl_Position = g_mWorld2View * g_mObj2World * "
         "vec4(g_vPosData, 1.0); }",
         false},
        // A direction turned by the matrix, its origin read, the matrix grouped.
        {"void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 0.0); }", false},
        {"void main() { gl_Position = g_mWorld2View * (g_mObj2World[3] + vec4(g_vPosData, 0.0)); }", false},
        {"void main() { gl_Position = (g_mWorld2View * g_mObj2World) * vec4(g_vPosData, 1.0); }", false},
        {"void main() { gl_Position = vec4(g_vPosData, 1.0) * g_mObj2World; }", false},
        // The matrix used after the product as a plain statement's end.
        {"varying vec4 q; void main() { q = vec4(1.0) * g_mObj2World; gl_Position = g_mWorld2View * g_mObj2World * "
         "vec4(g_vPosData, 1.0); }",
         false},
        // No placement at all, or through a macro.
        {"void main() { gl_Position = g_mWorld2View * vec4(g_vPosData, 1.0); }", false},
        {"#define M g_mObj2World\nvoid main() { gl_Position = g_mWorld2View * M * vec4(g_vPosData, 1.0); }", false},
        // Longer names are other names.
        {"uniform mat4 g_mObj2WorldInv; void main() { gl_Position = g_mWorld2View * g_mObj2World * "
         "vec4(g_vPosData, 1.0) + g_mObj2WorldInv[0]; }",
         true},
    };
    for (const TCase& c : cases) {
        const std::string vs = std::string(kDecl) + c.mBody;
        EXPECT_EQ(c.mFolds, ObjectMatrixOnlyPlacesPositions(vs.c_str(), kPlainFS)) << c.mBody;
    }

    const std::string plain = std::string(kDecl) + cases[0].mBody;
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(
        plain.c_str(), "precision mediump float; uniform mat4 g_mObj2World; void main() { gl_FragColor = "
                       "g_mObj2World[0]; }"))
        << "the pixel stage reads the matrix";
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(nullptr, kPlainFS));
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(plain.c_str(), nullptr));
    EXPECT_FALSE(ObjectMatrixOnlyPlacesPositions(static_cast<const qor::gal::CProgramBase*>(nullptr)));
}

} // namespace
