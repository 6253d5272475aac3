#pragma once
// What the end-to-end tests of the inspection commands share: commands sent
// through a recording debug manager as a client would send them, the
// frames read back top row first, and answer lines matched by prefix.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "dbg_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"

namespace inspectiontest {

using Lines = std::vector<std::string>;
using TFrame = std::vector<unsigned char>; // rows top first, RGBA

// Sends `command` with `params` as a "RemoteCommand" from the run's client
// (`run.mMgr`, `run.mClient`) and gives the "CommandOutput" lines it made,
// also kept in `run.mOutputs`.
template <class TRun> Lines Command(TRun& run, const std::string& command, const std::vector<std::string>& params)
{
    std::string request = "{ .Command \"" + command + "\" .Params [";
    for (const std::string& p : params) request += " \"" + p + "\"";
    request += " ] }";
    run.mMgr.mSent.clear();
    EXPECT_TRUE(run.mMgr.Deliver("RemoteCommand", &run.mClient, request)) << request;
    Lines out;
    for (const qortest::TSentMsg& msg : run.mMgr.Sent("CommandOutput"))
        for (const auto& line : msg.mLines) out.push_back(line.second);
    run.mOutputs.push_back(out);
    return out;
}

// The shell's last frame of w x h pixels, top row first; empty without a
// display.
inline TFrame ReadFrame(qor::sal::app::sdl::CSdlShell& shell, unsigned w, unsigned h)
{
    TFrame raw(std::size_t(w) * h * 4u), rows(raw.size());
    if (!qor::sal::IDisplay::GetMainDisplay() || !shell.ReadFrame(raw.data(), w, h)) return {};
    for (unsigned y = 0; y < h; ++y) // the frame comes bottom row first
        std::copy_n(&raw[std::size_t(h - 1 - y) * w * 4u], w * 4u, &rows[std::size_t(y) * w * 4u]);
    return rows;
}

// Whether a line begins with `prefix`, ignoring letter case: names are
// interned with the first spelling the process met.
inline bool Has(const Lines& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.size() >= prefix.size() && strncasecmp(l.c_str(), prefix.c_str(), prefix.size()) == 0;
    });
}

} // namespace inspectiontest
