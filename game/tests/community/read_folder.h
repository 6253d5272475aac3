#pragma once
// A read folder for a headless run of the whole game over a configuration
// of its own: links to every entry of the built data beside a copy of its
// configuration with some of its texts replaced.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace communitytest {

// A text of the configuration and what it becomes: the first match of the
// pattern (ECMAScript, letter case ignored, across lines) is replaced by
// the replacement's format ("$01" the first group, two digits so a digit may follow).
struct TConfigEdit {
    std::string mPattern;
    std::string mReplacement;
};

// The game's own back end off: no request to a server the test has not
// started.
inline const TConfigEdit kOwnBackEndOff = {R"((\.type\s+wyndell[^}]*\.Enabled\s+)1)", "$010"};
// Both communities off: the platform service (its stand-in) makes no
// request either, and no answer moves a screen on.
inline const std::vector<TConfigEdit> kCommunitiesOff = {
    {R"((\.type\s+GCenter\s+\.Enabled\s+)1)", "$010"},
    kOwnBackEndOff,
};

// Fills `folder` (made when missing) for `dataDir`; empty, or the edit
// whose pattern the configuration does not hold.
inline std::string MakeReadFolder(const std::filesystem::path& folder, const std::filesystem::path& dataDir,
                                  const std::vector<TConfigEdit>& edits)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(dataDir))
        if (entry.path().filename() != "appconfig_20.cfg")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    std::ifstream in(dataDir / "appconfig_20.cfg", std::ios::binary);
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TConfigEdit& edit : edits) {
        const std::regex pattern(edit.mPattern, std::regex::ECMAScript | std::regex::icase);
        if (!std::regex_search(config, pattern)) return edit.mPattern;
        config = std::regex_replace(config, pattern, edit.mReplacement, std::regex_constants::format_first_only);
    }
    std::ofstream(folder / "appconfig_20.cfg", std::ios::binary) << config;
    return {};
}

} // namespace communitytest
