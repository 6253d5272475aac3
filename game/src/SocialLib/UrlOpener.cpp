// Addresses opened outside the game: xdg-open started directly (no shell),
// with the address as its one argument.
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "SocialLib/SocialLib.h"
#include "SocialLib/SocialLibState.h"
#include "sal/http/HttpClient.h"

extern char** environ;

namespace {

std::vector<pid_t> sOpened;

bool SpawnXdgOpen(const std::string& url, void*)
{
    // Only web addresses: an address that xdg-open would take for an option
    // or a local file is refused.
    if (!qor::sal::http::IsAllowedUrl(url)) return false;
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the address to the browser and ends; the frame does
    // not wait for it, SL_Update reaps it once it has.
    sOpened.push_back(pid);
    return true;
}

TSLUrlOpener sOpener = &SpawnXdgOpen;
void* sOpenerContext = nullptr;

} // namespace

void SL_SetUrlOpener(TSLUrlOpener opener, void* context)
{
    sOpener = opener ? opener : &SpawnXdgOpen;
    sOpenerContext = opener ? context : nullptr;
}

namespace qor::social {

bool SLOpenUrl(const std::string& url) { return sOpener(url, sOpenerContext); }

void SLReapOpeners()
{
    std::erase_if(sOpened, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace qor::social
