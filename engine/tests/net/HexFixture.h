#pragma once
// Reads a hex fixture beside the net tests: pairs of hex digits separated by
// blanks, "#" starting a comment to the end of its line.
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qortest {

inline std::vector<std::uint8_t> ReadHexFixture(const std::string& name)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/engine/tests/net/" + name);
    std::vector<std::uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

} // namespace qortest
