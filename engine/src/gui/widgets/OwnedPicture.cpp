// Picture controls that widgets make for their images (CreateOwnedPicture).
#include <new>

#include "gui/widgets/CPicture.h"
#include "res/CResLock.h"

namespace qor::gui {

namespace {

using StrId = CControl::StrId;

// A rectangle of an image, in its pixels.
struct TSubRect {
    unsigned mX = 0;
    unsigned mY = 0;
    unsigned mWidth = 0;
    unsigned mHeight = 0;
};

// The full name of a file id, interned; empty when it does not fit the
// 1023 characters a name may have (opening a cut name would open another
// file).
StrId FullNameId(const resFileId& file)
{
    char text[resFileId::kFullNameSize];
    if (!file.GetFullName(text, sizeof text)) return StrId();
    return StrId(text);
}

CPicture* MakePicture(const CControl& owner, const res::CResLock& resource, const TSubRect* rect,
                      const resFileId& defaultFile, bool doubleResolution)
{
    const res::EType kind = resource.GetType();
    if (kind != res::eDict && kind != res::eFileId && defaultFile.IsEmpty()) return nullptr;
    auto* picture = new (std::nothrow) CPicture;
    if (!picture) return nullptr;
    // Drawn by its owner: no section of its own.
    picture->mLayout = owner.mLayout;
    picture->mCanvas = nullptr;
    picture->mDefaults = owner.mDefaults;
    picture->Init(resource, owner.mContext, owner.mGameDataManager);
    if (kind == res::eFileId) {
        // The resource's own entry, read in place (a copy would take and give
        // back a reference per name).
        const resFileId* file = resource.GetRes()->GetFile(resource.GetNode()->GetValue());
        const StrId name = file ? FullNameId(*file) : StrId();
        if (!name.IsEmpty()) {
            if (rect)
                picture->Load(name, rect->mX, rect->mY, rect->mWidth, rect->mHeight, doubleResolution);
            else
                picture->Load(name, doubleResolution);
        }
    } else if (picture->GetFile().IsEmpty()) {
        // The default file is loaded whole: the sub-rectangle belongs to the
        // resource's own file.
        const StrId name = FullNameId(defaultFile);
        if (!name.IsEmpty()) picture->Load(name, doubleResolution);
    }
    picture->SetPropertyBool(CPicture::ePropAlphaBlend, true);
    picture->SetPropertyBool(CPicture::ePropScale, true);
    return picture;
}

} // namespace

CPicture* CreateOwnedPicture(const CControl& owner, const res::CResLock& resource, resFileId defaultFile,
                             bool doubleResolution)
{
    return MakePicture(owner, resource, nullptr, defaultFile, doubleResolution);
}

CPicture* CreateOwnedPicture(const CControl& owner, const res::CResLock& resource, unsigned x, unsigned y,
                             unsigned width, unsigned height, resFileId defaultFile, bool doubleResolution)
{
    const TSubRect rect{x, y, width, height};
    return MakePicture(owner, resource, &rect, defaultFile, doubleResolution);
}

} // namespace qor::gui
