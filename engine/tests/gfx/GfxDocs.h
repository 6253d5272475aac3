#pragma once
// Small resource documents the graphics tests write to files: a plain white
// shader drawn in "DiffuseOpaque" and a 2 x 2 RGBA texture whose first texel
// tells one texture from another.
#include <cstdio>
#include <string>

namespace qortest {

inline std::string PlainShaderDoc()
{
    return "{ .Constants { .Mode [ Unsigned 1 1 ] } .Programs { .Plain { .Programable { .Variations { "
           ".alphatest_none_fog_none { .FS \"precision mediump float; void main() { gl_FragColor = vec4(1.0); }\" "
           ".VS \"attribute vec3 g_vPosData; uniform mat4 g_mWorld2View; void main() { gl_Position = "
           "g_mWorld2View * vec4(g_vPosData, 1.0); }\" } } .Constants [ ] } } } .PixelModes { .Solid { } } "
           ".Variations [ [ Plain Solid ] ] .Passes { .DiffuseOpaque (Return +0) } }";
}

// The first texel is (seed, 0, 0, 0); the other three are fixed.
inline std::string TextureDoc(int seed)
{
    char texel[3];
    std::snprintf(texel, sizeof texel, "%02x", seed & 0xFF);
    return std::string("{ .Type Texture2D .Format R8G8B8A8 .SizeX 2 .SizeY 2 .Mips [ [!1 ") + texel +
           "00000001020304050607080910111213141516 ] ] }";
}

} // namespace qortest
