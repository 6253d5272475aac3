// The settings, translation and format services.
#include "gut/app/services/ProviderServices.h"

#include "sal/DebugLog.h"
#include "vyn/writer/CTextWriter.h"

namespace qor {

namespace {

// A provider the manager could not take answers no query: said in the log,
// since a constructor has no result to carry it.
void RegisterWith(gui::CGameDataManager& manager, gui::IGameDataProvider& provider)
{
    if (!manager.AddProvider(&provider))
        QOR_LOG(eLibGut, eLogError, "%s", "game data: no memory to register a provider; its queries go unanswered\n");
}

} // namespace

CSettings::CSettings(gui::CGameDataManager* manager, const HStrNS& providerId) : gui::CSettings(providerId)
{
    if (manager) RegisterWith(*manager, *this);
    vynDebugCommand_Add(HStrNS(kDumpCommand), this);
}

CSettings::~CSettings() { vynDebugCommand_Remove(this); }

void CSettings::CommandExecute(const HStrNS& command, const res::CResLock&, vyn::CTextWriter*)
{
    if (command == HStrNS(kDumpCommand)) DoDump();
}

void CSettings::CommandHelp(const HStrNS& command, vyn::CTextWriter* output)
{
    if (!output || command != HStrNS(kDumpCommand)) return;
    output->WriteTitle("%s", kDumpCommand);
    output->WriteNormal("%s", "\tHace un log los settings actuales");
}

CTranslate::CTranslate(gui::CGameDataManager* manager) : gui::CTranslate(manager)
{
    if (manager) RegisterWith(*manager, *this);
}

CFormat::CFormat(gui::CGameDataManager* manager)
{
    if (!manager) return;
    SetGameDataManager(manager);
    RegisterWith(*manager, *this);
}

} // namespace qor
