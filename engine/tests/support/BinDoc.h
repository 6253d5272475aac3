#pragma once
// A binary resource document that tests load or parse into and that frees its
// data; nothing registers, collects or saves it.
#include "res/CRes.h"

namespace qortest {

class CBinDoc : public qor::res::CBinRes {
public:
    ~CBinDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

} // namespace qortest
