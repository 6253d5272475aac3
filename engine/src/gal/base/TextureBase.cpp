/*
 * Describes a texture resource, whose End puts the size, format and other details back to defaults
 * before the base class marks it unloaded.
 */
#include "gal/base/TextureBase.h"

namespace qor::gal {

CTextureBase::CTextureBase(const HStr& name, CRenderAPI* api, std::uint32_t serial)
    : CResource(name, api, eResourceTexture, serial)
{}

CTextureBase::~CTextureBase() = default;

void CTextureBase::End()
{
    mWidth = 0;
    mHeight = 0;
    mDepth = 0;
    mMemSize = 0;
    mType = eType2D;
    mFormat = HStr();
    mMips = 0;
    mHasAlpha = true;
    CResource::End();
}

} // namespace qor::gal
