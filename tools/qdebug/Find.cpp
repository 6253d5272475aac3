// Finding games on the local network.
#include "Find.h"

#include "Client.h"
#include "sal/net/zeroconf/CNetZeroConfService.h"
#include "vyn/dbg/DebugMgr_Net.h"

namespace qdebug {

namespace {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

std::string Printable(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        if (c < ' ' || c > '~') c = '?';
    return out;
}

} // namespace

bool FindGames(CClient& client, int timeoutMs, std::vector<TFoundGame>& found, std::string& error)
{
    struct TSearcher final : qor::sal::INetZeroConfSearcher {
        bool mFailed = false;
        void NotifySearchFailed() override { mFailed = true; }
    } searcher;
    found.clear();
    // Declared after the searcher it reports to, so it is destroyed first and never outlives that
    // object.
    qor::salNetZeroConfServiceBrowser browser;
    if (!browser.BeginSearch(&searcher, qor::vyn::dbg::CDebugMgr_Net::kServiceDomain,
                             qor::vyn::dbg::CDebugMgr_Net::kServiceType)) {
        error = "the search for games cannot start";
        return false;
    }
    // A browse never says it has heard everything: it runs its time.
    (void)client.PumpUntil([&] { return searcher.mFailed; }, timeoutMs);
    if (searcher.mFailed) {
        browser.FinishSearch();
        error = "the search for games failed";
        return false;
    }
    // Everything is copied into TFoundGame before FinishSearch, so the results do not depend on
    // the browser's own entries. An instance without "Dbg_Services" is still listed, with no
    // services.
    for (const auto* info : browser.ServicesFound()) {
        TFoundGame game;
        game.mName = info->mServiceName.c_str();
        game.mAddress = info->mAddress;
        game.mPort = info->mPort;
        const qor::dtl::vector<Name> services =
            info->mUserData.GetValue(qor::TPropName("Dbg_Services"), qor::dtl::vector<Name>());
        for (const Name& service : services) game.mServices.emplace_back(service.c_str());
        found.push_back(game);
    }
    browser.FinishSearch();
    return true;
}

std::string FormatFound(const TFoundGame& game)
{
    std::string line =
        Printable(game.mName.c_str()) + " " + Printable(game.mAddress.c_str()) + ":" + std::to_string(game.mPort);
    // The first service follows a space and the others a comma; with no services the line ends at
    // the port.
    for (std::size_t i = 0; i < game.mServices.size(); ++i)
        line += (i ? "," : " ") + Printable(game.mServices[i].c_str());
    return line;
}

} // namespace qdebug
