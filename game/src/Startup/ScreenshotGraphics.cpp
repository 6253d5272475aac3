#include "Startup/ScreenshotGraphics.h"

#include "SysInfoLib/SysInfoLib.h"

namespace qorhockey {

void CScreenshotGraphics::EndFrame(qor::gal::CRenderAPI* api)
{
    // The frame is still the bound target's: read it before it is shown.
    if (api) (void)SI_TakeRequestedScreenshot();
    mDevice.EndFrame(api);
}

bool CScreenshotGraphics::MaySkipDraws(qor::gal::CRenderAPI* api)
{
    return !SI_ScreenshotRequested() && mDevice.MaySkipDraws(api);
}

} // namespace qorhockey
