#pragma once
// The parameters a renderer draws a scene view with: its passes, the order of
// blended geometry, reflections, lighting, shadows and fog. Plain data;
// pass names are shared interned strings.

#include <cstdint>

#include "gal/base/Color.h"
#include "gal/base/StateManagerBase.h"
#include "gal/base/galPass.h"

namespace qor::gfx {

struct TRenderParams {
    struct TPasses {
        galPass Opaque, Blend, Test, ZFill, Postprocess;
    } Passes;
    // 0 no sorting, 1 by depth, 2 by layer.
    std::uint32_t BlendSorter = 1;
    struct TReflection {
        bool Enabled = false;
        galPass ZFillPass, OpaquePass, BlendPass, TestPass;
        bool Render2Texure = true;
        gal::TColor ClearColor{0, 0, 0, 0};
        float Scale = 1.0f;
    } Reflection;
    struct TLighting {
        bool Enabled = false;
        std::uint32_t LightsPerObject = 1;
    } Lighting;
    struct Shadows {
        enum EShadowType : std::uint32_t { eNone = 0, eShadowMap = 1, ePlanar = 2 };
        std::uint32_t ShadowType = eNone;
        struct ShadowMap {
            enum EProjectionType : std::uint32_t { eLightView = 0, eLightSpacePerspective = 1 };
            std::uint32_t ProjectionType = eLightView;
            std::uint32_t Size = 256;
            float DepthBias = 0.0f;
            galPass Pass;
        } ShadowMap;
        struct TPlannar {
            float Plane[4] = {0, 0, 0, 1};
            galPass Pass;
        } Plannar;
    } Shadows;
    struct TFog {
        bool Enabled = false;
        gal::TFogParams Params;
    } Fog;
};

} // namespace qor::gfx
