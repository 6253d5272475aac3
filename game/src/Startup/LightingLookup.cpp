/*
 * Computes a small RGB image on the CPU and turns it into a texture that shaders reach by name.
 * The fill step writes into a buffer its caller owns and needs no graphics device. The second
 * function supplies that buffer, has the graphics manager make the texture, and publishes it only
 * when creation succeeded.
 */
#include "Startup/LightingLookup.h"

#include <cmath>
#include <vector>

#include "gfx/root/gfxAPI.h"
#include "gut/app/Engine.h"
#include "sal/app/ShellLog.h"

namespace qorhockey {

void FillLightingLookup(unsigned char* texels)
{
    if (!texels) return;
    for (unsigned y = 0; y < kLightingLookupSide; ++y) {
        // Worked in double: single precision puts row 181's 1.06 and
        // similar values close to an integer at risk of the wrong side.
        const double level = std::pow(static_cast<double>(y) / 255.0, 16.0) * 255.0;
        // The cast drops the fraction: row 240 gives about 96.67 and stores 96. Rows 0 to 180 stay
        // below 1 and store 0; row 255 gives 255, so the value fits a byte.
        const auto green = static_cast<unsigned char>(level);
        unsigned char* row = texels + std::size_t{y} * kLightingLookupSide * 3;
        for (unsigned x = 0; x < kLightingLookupSide; ++x) {
            row[x * 3] = static_cast<unsigned char>(x);
            row[x * 3 + 1] = green;
            row[x * 3 + 2] = 0;
        }
    }
}

bool AddLightingLookup(qor::CEngine& engine)
{
    qor::gfxManager manager = engine.GetManager();
    std::vector<unsigned char> texels(kLightingLookupBytes);
    FillLightingLookup(texels.data());
    const qor::gfxManager::HashString name(kLightingLookupName);
    const qor::galTexture texture = manager.CreateTextureFromBytes(engine.GetRenderAPI(), name, kLightingLookupSide,
                                                                   kLightingLookupSide, texels.data());
    if (texture.IsEmpty()) {
        qor::sal::app::ShellLog("the lighting lookup texture %s could not be made (no graphics device?)",
                                kLightingLookupName);
        return false;
    }
    manager.SetGlobalTexture(name, texture);
    return true;
}

} // namespace qorhockey
