#pragma once
// The base of every texture resource and of the render-target textures:
// size, format and mip levels. The platform texture (the OpenGL ES texture)
// derives from it and builds the GPU data in Init2D, InitCUBE or Init(lock).
//
// A texture is a GPU resource of kind 0 (eResourceTexture): made by the
// render manager with a loader, counted by its users. The viewport stack
// takes a texture target's size from mWidth and mHeight.

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "gal/base/Resource.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::gal {

class CRenderAPI;

enum EFilterType : std::uint32_t { Nearest = 0, Linear = 1 };
enum EWrapType : std::uint32_t { Clamp = 0, Repeat = 1, Mirror = 2 };

class CTextureBase : public CResource {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    enum EType : std::uint32_t { eType2D = 0, eTypeCube = 1 };

    // Fields as after End (sizes 0, empty format, alpha true); not loaded.
    // `serial` as for CResource.
    CTextureBase(const HStr& name, CRenderAPI* api, std::uint32_t serial);
    // Releases the format, then the resource base; does not call End.
    ~CTextureBase() override;

    // Resets the texture's fields (sizes, memory size, type and mip count 0,
    // empty format, alpha true), then the resource's End (not loaded).
    void End() override;
    using CResource::Init;

    // Builds a 2D texture of `mips` levels from `data` (or empty, to render
    // into, when data is null).
    [[nodiscard]] virtual bool Init2D(unsigned width, unsigned height, unsigned mips, const HStr& format,
                                      EFilterType minFilter, EFilterType magFilter, EWrapType wrapS, EWrapType wrapT,
                                      const dtl::TBaseStrideIterator* data) = 0;
    // Builds a cube texture of size x size faces.
    [[nodiscard]] virtual bool InitCUBE(unsigned size, unsigned mips, const HStr& format, EFilterType minFilter,
                                        EFilterType magFilter, const dtl::TBaseStrideIterator* data) = 0;
    // Loads a texture resource node.
    [[nodiscard]] virtual bool Init(const res::CResLock& lock) = 0;

    std::uint32_t GetWidth() const { return mWidth; }
    std::uint32_t GetHeight() const { return mHeight; }

    std::uint32_t mWidth = 0; // texels
    std::uint32_t mHeight = 0;
    std::uint32_t mDepth = 0;      // 0 for 2D and cube textures
    std::uint32_t mMemSize = 0;    // bytes of texel data of all levels (six faces for a cube)
    std::uint32_t mType = eType2D; // EType
    HStr mFormat;                  // "R8G8B8A8", "R4G4B4A4", "PVRTC_RGBA4", ...
    std::uint32_t mMips = 0;
    bool mHasAlpha = true;

    // The back end's object behind the texture, as a bind needs it: its name
    // (0: none) and its binding point (0: the back end's usual one). Only the
    // platform texture writes them, when it makes or deletes its object, so
    // a bind reads them without asking which class the texture is; a texture
    // of any other class has no object. End leaves them to the platform texture.
    std::uint32_t mDeviceName = 0;
    std::uint32_t mDeviceTarget = 0;
};

} // namespace qor::gal
