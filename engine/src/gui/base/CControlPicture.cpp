// Picture controls that widgets make for their images (see CreatePicture in
// CControl.h).
#include <new>

#include "gui/base/CControl.h"
#include "gui/widgets/CPicture.h"
#include "res/CResLock.h"

namespace qor::gui {

namespace {

// The full name of a file id, interned; empty when it does not fit the
// 1023 characters a name may have (opening a cut name would open another
// file).
CControl::StrId FullName(const resFileId& file)
{
    char text[resFileId::kFullNameSize];
    if (!file.GetFullName(text, sizeof text))
        return CControl::StrId();
    return CControl::StrId(text);
}

} // namespace

CControl* CControl::CreatePicture(const res::CResLock& resource, resFileId defaultFile, bool doubleResolution)
{
    return MakePicture(resource, nullptr, defaultFile, doubleResolution);
}

CControl* CControl::CreatePicture(const res::CResLock& resource, unsigned x, unsigned y, unsigned width,
                                  unsigned height, resFileId defaultFile, bool doubleResolution)
{
    const TSubRect rect{x, y, width, height};
    return MakePicture(resource, &rect, defaultFile, doubleResolution);
}

CControl* CControl::MakePicture(const res::CResLock& resource, const TSubRect* rect, const resFileId& defaultFile,
                                bool doubleResolution)
{
    const res::EType kind = resource.GetType();
    if (kind != res::eDict && kind != res::eFileId && defaultFile.IsEmpty())
        return nullptr;
    auto* picture = new (std::nothrow) CPicture;
    if (!picture)
        return nullptr;
    // Drawn by its owner: no section of its own.
    picture->mLayout = mLayout;
    picture->mCanvas = nullptr;
    picture->Init(resource, mContext, mGameDataManager);
    if (kind == res::eFileId) {
        const StrId name = FullName(resource.AsFile(resFileId()));
        if (!name.IsEmpty()) {
            if (rect)
                picture->Load(name, rect->mX, rect->mY, rect->mWidth, rect->mHeight, doubleResolution);
            else
                picture->Load(name, doubleResolution);
        }
    } else if (picture->GetFile().IsEmpty()) {
        // The default file is loaded whole: the sub-rectangle belongs to the
        // resource's own file.
        const StrId name = FullName(defaultFile);
        if (!name.IsEmpty())
            picture->Load(name, doubleResolution);
    }
    picture->SetPropertyBool(kPictureAlphaBlend, true);
    picture->SetPropertyBool(kPictureScale, true);
    return picture;
}

} // namespace qor::gui
