#pragma once
// The application's game module of type T, or null when it has none (or no
// module manager): looked up when asked, so a module added later is found.
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"

namespace qorhockey {

template <class T> T* FindModule(qor::CGameModuleManager* modules)
{
    const int id = modules ? modules->GetGameModuleIDFromType(T::GetClassType()) : qor::CGameModuleManager::kInvalidId;
    return id == qor::CGameModuleManager::kInvalidId ? nullptr : static_cast<T*>(modules->GetGameModule(id));
}

template <class T> T* FindModule(const qor::CGameApp& app) { return FindModule<T>(app.GetModuleManager()); }

} // namespace qorhockey
