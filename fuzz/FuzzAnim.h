#pragma once
// An animation the animation targets parse from a loaded document: it frees
// the data it took over; nothing registers or saves it. AnimText is a small
// animation, as text, for targets that need one to play.
#include <string>
#include <vector>

#include "anm/CAnimRes.h"

namespace qorfuzz {

class CFuzzAnim : public qor::anm::CAnimRes {
public:
    ~CFuzzAnim() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

inline std::string Hex(const std::vector<float>& v, unsigned elem)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s = "[!" + std::to_string(elem) + " ";
    const auto* b = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(float); ++i) {
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 15];
    }
    return s + " ]";
}

// A two-sample animation of "Hips" (position and rotation) and "Knee"
// (position) under "Root", as text.
inline std::string AnimText()
{
    const std::string info = " .Type 'Bone' .NodeId ";
    std::string head = "[ 'Root' {" + info + "0 .ParentId 4294967295 .TreeSize 3 .Offset { } } ";
    head += "'Hips' {" + info + "1 .ParentId 0 .TreeSize 2 .Offset { .Positions 0 .Rotations 0 } } ";
    head += "'Knee' {" + info + "2 .ParentId 1 .TreeSize 1 .Offset { .Positions 1 } } ]";
    const std::string pos = Hex({0, 0, 0, 0, 1, 0, 1, 2, 3, 0, 2, 0}, 12);
    const std::string rot = Hex({0, 0, 0, 1, 0, 0, 0.7071f, 0.7071f}, 16);
    return "{ .Properties { .Version 7 .framerate 10 .duration 2 } .AnmHeader " + head +
           " .AnmData { .Positions { .Type 'RawFloatSample' .Data " + pos + " .Offset [!2 00000100 ] } " +
           ".Rotations { .Type 'RawFloatSample' .Data " + rot + " .Offset [!2 0000 ] } } .AnmStatic { } }";
}

} // namespace qorfuzz
