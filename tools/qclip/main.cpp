// qclip: encodes a table of per-frame bone transforms into a "zna" clip.
//
//   qclip [--frames-per-section N] <table.txt> <clip.zna>
//
// The table's form is described in TrackTable.h. The clip is written beside
// its final name and renamed over it, so a failed run leaves no half clip.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ToolIO.h"
#include "TrackTable.h"
#include "ZnaEncoder.h"

using namespace qor::tools;

int main(int argc, char** argv)
{
    SetToolName("qclip");
    qclip::ZnaOptions options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: qclip [--frames-per-section N] <table.txt> <clip.zna>\n"
                        "Encodes per-frame bone transforms into a zna clip.\n");
            return kExitOk;
        }
        if (a == "--frames-per-section") {
            if (i + 1 >= argc) return UsageError("--frames-per-section needs a number");
            const std::string v = argv[++i];
            char* end = nullptr;
            const unsigned long n = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 1 || n > 65534)
                return UsageError("--frames-per-section takes 1 to 65534, not '%s'", v.c_str());
            options.framesPerSection = uint32_t(n);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return UsageError("unknown option '%s'", a.c_str());
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) return UsageError("give a table and a clip file");

    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(paths[0], bytes, std::size_t(1) << 30)) return kExitFailure;
    qclip::Tracks tracks;
    std::string error;
    if (!qclip::parseTrackTable(std::string(bytes.begin(), bytes.end()), tracks, error)) {
        Error("%s: %s", paths[0].c_str(), error.c_str());
        return kExitFailure;
    }
    qclip::ZnaClip clip;
    if (!qclip::encodeZNA(tracks, options, clip, error)) {
        Error("%s: %s", paths[0].c_str(), error.c_str());
        return kExitFailure;
    }
    if (!WriteWholeFile(paths[1], clip.bytes.data(), clip.bytes.size())) return kExitFailure;
    return kExitOk;
}
