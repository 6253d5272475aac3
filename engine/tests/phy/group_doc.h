#pragma once
// Text group documents for the tests: parsed into an unmanaged resource that
// a world's CreateGroup reads, and the mesh documents of the fuzz seeds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qortest {

// Collides and reports with everything.
inline const char* const kCOP =
    ".collision_class 0xFFFFFFFF .collision_filter 0xFFFFFFFF .intersection_class 0xFFFFFFFF "
    ".intersection_filter 0xFFFFFFFF .intersection_response 0 ";

inline ::testing::AssertionResult ParseGroupDoc(const std::string& text, qor::res::CUnmanagedRes& doc)
{
    qor::vyn::CMemInputStream in(text.c_str(), static_cast<unsigned int>(text.size()));
    qor::res::TTextError error;
    if (qor::res::CTextParser::Load(&in, doc, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error.mLine << ":" << error.mColumn << " "
                                         << (error.mReason ? error.mReason : "") << " at "
                                         << text.substr(error.mColumn > 20 ? error.mColumn - 20 : 0, 40);
}

// The body of a mesh document's root dictionary: its "phyMesh_Descriptor" entry.
inline std::string MeshBody(const char* file)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/phy_meshdesc/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::size_t open = all.find('{'), close = all.rfind('}');
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                   : all.substr(open + 1, close - open - 1);
}

} // namespace qortest
