#pragma once
// What reading and writing scene descriptions share about names: an item
// without a name holds the empty hashed string.

#include "gut/scene/CSceneManager.h"

namespace qor::scenenames {

inline bool IsEmptyName(const CSceneManager::HStr& name) { return name == CSceneManager::HStr(); }

} // namespace qor::scenenames
