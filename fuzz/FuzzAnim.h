#pragma once
// An animation the animation targets parse from a loaded document: it frees
// the data it took over; nothing registers or saves it.
#include "anm/CAnimRes.h"

namespace qorfuzz {

class CFuzzAnim : public qor::anm::CAnimRes {
public:
    ~CFuzzAnim() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

} // namespace qorfuzz
