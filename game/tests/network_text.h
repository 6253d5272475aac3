#pragma once
// What the tests of the skaters' networks share: a built file's bytes, and
// names compared as the network descriptions spell them, without regard to
// case.
#include <cctype>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

namespace networktest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool Same(const std::string& a, const char* b)
{
    if (a.size() != std::char_traits<char>::length(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace networktest
