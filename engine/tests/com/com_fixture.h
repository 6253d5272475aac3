#pragma once
// Shared set-up of the community tests: the string manager running, and small
// helpers that list a dictionary's keys and build documents by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/ComParams.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::comtest {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init()); }
};

// The keys of a dictionary node, in stored order, lower-cased so that the
// spelling interned first does not matter.
inline std::vector<std::string> Keys(const res::CResLock& dict)
{
    std::vector<std::string> keys;
    for (unsigned i = 0; i < dict.GetCount(); ++i) {
        std::string key = dict.DictKey(i).AsStrId(HStr()).c_str();
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        keys.push_back(key);
    }
    return keys;
}

inline std::vector<std::string> Lower(std::vector<std::string> keys)
{
    for (std::string& key : keys)
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return keys;
}

// A response document: `fill` writes into the root dictionary of a new
// editable resource, which is then binarized.
template <class F> res::CUnmanagedRes Document(F&& fill)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    fill(doc, root);
    res::CUnmanagedRes out;
    EXPECT_TRUE(doc.Binarize(out));
    return out;
}

inline bool SameText(const HStr& a, const char* b) { return a == HStr(b); }

} // namespace qor::comtest
