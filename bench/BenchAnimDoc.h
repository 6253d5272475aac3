#pragma once
// What the animation benchmarks share to load their documents: a raw
// document that leaves its block to the animation parsed from it, an
// animation that frees its own block, the bytes of a value array, and the
// animation module they are handed.
#include <cstring>
#include <vector>

#include "BenchRequire.h"
#include "anm/CAnimRes.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/util/IAnimParts.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"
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

// The module parts the benchmarks' animations are handed, with the module
// made on them once for the program (kept to its end).
inline qor::anm::CModuleParts& StartModule()
{
    static qor::anm::CModuleParts* parts = [] {
        BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
        BenchRequire(qor::CPropDef::mHolder || qor::CPropHolder::StartGlobal(), "property registry");
        qor::anm::CModuleParts* made = qor::anm::CModuleParts::Create();
        BenchRequire(made != nullptr, "animation module");
        made->AddRef();
        BenchRequire(qor::anm::CAPI::Create(*made, nullptr, qor::anm::AnimCodecLayer()) != nullptr, "animation module");
        return made;
    }();
    return *parts;
}

} // namespace benchanim
