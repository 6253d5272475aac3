/*
 * Forwards the front-end's calls to the flat SL_ functions and keeps no state of its own.
 * GetSocialLibrary builds the one shared object on its first call and returns that same object
 * afterwards.
 */
#include "SocialLib/SocialLibrary.h"

#include "SocialLib/SocialLib.h"
#include "SocialLib/SocialNetwork.h"

namespace qor {

std::int32_t CSocialLibrary::GetNewCrossSellCount() const { return SL_GetNewCrossSellCount(); }
bool CSocialLibrary::IsSignedIn() const { return SL_IsLoggedIntoFacebook(); }
void CSocialLibrary::SignIn() { SL_LoginToFacebook(); }

bool CSocialLibrary::Post(const TSocialPost& post)
{
    return SL_PostToFacebook(post.mName, post.mLink, post.mCaption, post.mDescription, post.mPicture,
                             post.mPictureLink);
}

ISocialLibrary& GetSocialLibrary()
{
    static CSocialLibrary library;
    return library;
}

} // namespace qor
