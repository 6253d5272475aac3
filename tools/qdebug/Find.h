#pragma once
// Finding games on the local network: a browse of the remote debugging
// service type over the installed discovery back end, each instance
// resolved to its address, port and the debug services it announces.
#include <string>
#include <vector>

namespace qdebug {

class CClient;

struct TFoundGame {
    std::string mName;
    std::string mAddress; // the addresses found, joined with ";"
    int mPort = 0;
    std::vector<std::string> mServices;
};

// Browses for `timeoutMs` on the client's started runtime and lists what is
// found by then (the search also ends when the client is stopped); false,
// with the reason, when the search cannot start or fails.
bool FindGames(CClient& client, int timeoutMs, std::vector<TFoundGame>& found, std::string& error);

// "NAME ADDRESS:PORT SERVICE,SERVICE…", bytes outside printable ASCII shown
// as '?': everything in it comes from the network.
std::string FormatFound(const TFoundGame& game);

} // namespace qdebug
