/*
 * Clears a GUI object's layer pointer and name on destruction, and maps type numbers to names,
 * with "Unknown" for unlisted ones.
 */
#include "gfx/gui/CGuiObj.h"

namespace qor::gfx {

CGuiObj::~CGuiObj()
{
    mLayer = nullptr;
    mName = HStr();
}

const char* CGuiObj::TypeName(std::uint32_t type)
{
    switch (type) {
    case eDebugObj: return "DebugObj";
    case eSpriteBatch: return "SpriteBatch";
    case eSceneDraw: return "SceneDraw";
    case ePostProcess: return "PostProcess";
    default: return "Unknown";
    }
}

} // namespace qor::gfx
