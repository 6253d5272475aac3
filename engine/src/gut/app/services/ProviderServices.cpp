// The settings, translation and format services.
#include "gut/app/services/ProviderServices.h"

#include "vyn/writer/CTextWriter.h"

namespace qor {

CSettings::CSettings(gui::CGameDataManager* manager, const HStrNS& providerId) : gui::CSettings(providerId)
{
    if (manager)
        manager->AddProvider(this);
    vynDebugCommand_Add(HStrNS(kDumpCommand), this);
}

CSettings::~CSettings() { vynDebugCommand_Remove(this); }

void CSettings::CommandExecute(const HStrNS& command, const res::CResLock&, vyn::CTextWriter*)
{
    if (command == HStrNS(kDumpCommand))
        DoDump();
}

void CSettings::CommandHelp(const HStrNS& command, vyn::CTextWriter* output)
{
    if (!output || command != HStrNS(kDumpCommand))
        return;
    output->WriteTitle("%s", kDumpCommand);
    output->WriteNormal("%s", "\tHace un log los settings actuales");
}

CTranslate::CTranslate(gui::CGameDataManager* manager) : gui::CTranslate(manager)
{
    if (manager)
        manager->AddProvider(this);
}

CFormat::CFormat(gui::CGameDataManager* manager)
{
    if (!manager)
        return;
    SetGameDataManager(manager);
    manager->AddProvider(this);
}

} // namespace qor
