/*
 * Forwards the game-state triggers' questions and requests to the platform libraries' plain
 * functions. Starting is the exception: it goes through the application's platform module, looked
 * up at each start call, so this class keeps no record of whether the libraries run.
 */
#include "Startup/PlatformLibsBridge.h"

#include "ContactsLib/ContactsLib.h"
#include "Startup/FindModule.h"
#include "SocialLib/PlatformLibsModule.h"
#include "SocialLib/SocialLib.h"
#include "SysInfoLib/SysInfoLib.h"

namespace qorhockey {

void CPlatformLibsBridge::StartLibraries()
{
    // Without the module (it could not be made) there are no settings to
    // start them with: the libraries stay off, and answer as such.
    if (auto* module = FindModule<qor::CPlatformLibsModule>(mApp)) module->StartLibraries();
}

void CPlatformLibsBridge::SocialInit() { StartLibraries(); }

void CPlatformLibsBridge::ContactsInit() { StartLibraries(); }

bool CPlatformLibsBridge::CanLaunchCrossSell() const { return SL_CanLaunchCrossSell(); }

void CPlatformLibsBridge::LaunchCrossSell() { SL_LaunchCrossSell(); }

std::int32_t CPlatformLibsBridge::GetRankMeDialogShowCount() const { return SL_GetRankMeDialogShowCount(); }

void CPlatformLibsBridge::ShowRankMeDialog() { SL_ShowRankMeDialog(); }

bool CPlatformLibsBridge::IsComposeMailSupported() const { return CL_IsComposeMailSupported(); }

bool CPlatformLibsBridge::CanComposeMail() const { return CL_CanComposeMail(); }

void CPlatformLibsBridge::TriggerComposeMail(const char* subject, const char* body, bool html)
{
    // The caller supplies only subject, body and the html flag; the three arguments before and the
    // three after are left null. Position decides what each argument means, so the nulls must keep
    // their number on each side.
    CL_TriggerComposeMail(nullptr, nullptr, nullptr, subject, body, html, nullptr, nullptr, nullptr);
}

std::int32_t CPlatformLibsBridge::GetPlatform() const { return SI_GetPlatform(); }

} // namespace qorhockey
