#pragma once
// The public handle on a texture, read-only or writable, holding one
// reference on it (none for a null texture). Copies share the texture and
// its flag; assignment takes the new reference before it releases the old
// one, so assigning a handle to itself keeps the texture alive.

#include "gal/base/TextureBase.h"

namespace qor {

class galTexture {
public:
    galTexture() = default;
    // A read-only handle.
    explicit galTexture(const gal::CTextureBase* texture)
        : mTexture(const_cast<gal::CTextureBase*>(texture)), mReadOnly(true)
    {
        if (mTexture) mTexture->AddRef();
    }
    // A writable handle.
    explicit galTexture(gal::CTextureBase* texture) : mTexture(texture), mReadOnly(false)
    {
        if (mTexture) mTexture->AddRef();
    }
    galTexture(const galTexture& other) : mTexture(other.mTexture), mReadOnly(other.mReadOnly)
    {
        if (mTexture) mTexture->AddRef();
    }
    galTexture& operator=(const galTexture& other)
    {
        // Read the other handle before anything is released: the release may
        // destroy whatever holds it.
        gal::CTextureBase* texture = other.mTexture;
        const bool readOnly = other.mReadOnly;
        if (texture) texture->AddRef();
        gal::CTextureBase* old = mTexture;
        mTexture = texture;
        mReadOnly = readOnly;
        if (old) old->Release(); // at 0 the texture's DeleteMe runs
        return *this;
    }
    ~galTexture()
    {
        if (mTexture) mTexture->Release();
    }

    // The texture for reading (null when none).
    const gal::CTextureBase* Get() const { return mTexture; }
    // The texture for writing: null for a read-only handle.
    gal::CTextureBase* GetWritable() const { return mReadOnly ? nullptr : mTexture; }
    bool IsReadOnly() const { return mReadOnly; }
    bool IsEmpty() const { return mTexture == nullptr; }

    gal::CTextureBase* mTexture = nullptr;
    bool mReadOnly = false;
};

} // namespace qor
