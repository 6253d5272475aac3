#pragma once
// What the animation benchmarks share to load their documents: a raw
// document that leaves its block to the animation parsed from it, an
// animation that frees its own block, and the bytes of a value array.
#include <cstring>
#include <vector>

#include "anm/CAnimRes.h"
#include "res/CRes.h"

namespace benchanim {

class CRawDoc : public qor::res::CBinRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

class CBenchAnim : public qor::anm::CAnimRes {
public:
    ~CBenchAnim() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

template <class T> std::vector<unsigned char> Bytes(const std::vector<T>& v)
{
    std::vector<unsigned char> out(v.size() * sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), v.data(), out.size());
    return out;
}

} // namespace benchanim
