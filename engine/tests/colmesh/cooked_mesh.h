#pragma once
// A cooked triangle list loaded as a descriptor, the way a game loads one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PhyCook.h"
#include "phy/res/TriMeshDescriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace qortest {

struct TCookedMesh {
    qor::res::CUnmanagedRes mRes;
    qor::phy::CTriMesh_Descriptor mDesc;

    explicit TCookedMesh(const qor::tools::phycook::TTriangleList& list)
    {
        std::string error;
        EXPECT_TRUE(qor::tools::phycook::CookResource(list, {}, mRes, error)) << error;
        const qor::res::CResLock root(&mRes);
        EXPECT_TRUE(mDesc.Init(root(qor::res::CResLock::HStrNS("phyMesh_Descriptor")), nullptr))
            << (mDesc.GetError() ? mDesc.GetError() : "");
    }
};

} // namespace qortest
