// Addresses opened outside the game: xdg-open started directly (no shell),
// with the address as its one argument.
#include <spawn.h>
#include <sys/wait.h>

#include "SocialLib/SocialLib.h"
#include "SocialLib/SocialLibState.h"
#include "sal/http/HttpClient.h"

extern char** environ;

namespace {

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
    // xdg-open hands the address to the browser and ends; it is not waited
    // for here, and SIGCHLD's default reaps nothing, so reap it without
    // blocking when it is done already.
    (void)waitpid(pid, nullptr, WNOHANG);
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

} // namespace qor::social
