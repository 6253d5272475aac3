// Picture controls that widgets make for their images (see CreatePicture in
// CControl.h); the picture itself is reached through ControlSeam.h.
#include "gui/base/CControl.h"
#include "gui/base/ControlSeam.h"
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

CControl* CControl::CreatePicture(const res::CResLock& resource, resFileId defaultFile, bool keep)
{
    return MakePicture(resource, nullptr, defaultFile, keep);
}

CControl* CControl::CreatePicture(const res::CResLock& resource, unsigned x, unsigned y, unsigned width,
                                  unsigned height, resFileId defaultFile, bool keep)
{
    const TSubRect rect{x, y, width, height};
    return MakePicture(resource, &rect, defaultFile, keep);
}

CControl* CControl::MakePicture(const res::CResLock& resource, const TSubRect* rect, const resFileId& defaultFile,
                                bool keep)
{
    const res::EType kind = resource.GetType();
    if (kind != res::eDict && kind != res::eFileId && defaultFile.IsEmpty())
        return nullptr;
    const TControlSeam& seam = GetControlSeam();
    CControl* picture = seam.mNewPicture ? seam.mNewPicture() : nullptr;
    if (!picture)
        return nullptr;
    // Drawn by its owner: no section of its own.
    picture->mLayout = mLayout;
    picture->mCanvas = nullptr;
    picture->Init(resource, mContext, mGameDataManager);
    if (seam.mLoadPicture) {
        if (kind == res::eFileId) {
            const StrId name = FullName(resource.AsFile(resFileId()));
            if (!name.IsEmpty()) {
                const unsigned area[4] = {rect ? rect->mX : 0u, rect ? rect->mY : 0u, rect ? rect->mWidth : 0u,
                                          rect ? rect->mHeight : 0u};
                (void)seam.mLoadPicture(picture, name, rect ? area : nullptr, keep);
            }
        } else if (!seam.mPictureHasImage || !seam.mPictureHasImage(picture)) {
            // The default file is loaded whole: the sub-rectangle belongs to
            // the resource's own file.
            const StrId name = FullName(defaultFile);
            if (!name.IsEmpty())
                (void)seam.mLoadPicture(picture, name, nullptr, keep);
        }
    }
    picture->SetPropertyBool(kPictureAlphaBlend, true);
    picture->SetPropertyBool(kPictureScale, true);
    return picture;
}

} // namespace qor::gui
