/*
 * Streams that pass bytes to or from another stream while hashing them or limiting how many can be
 * read.
 */
#include "vyn/io/PackageStreams.h"

namespace qor::vyn {

unsigned int CMD5InputStream::Read(void* buffer, unsigned int count)
{
    if (!mSource) return 0;
    unsigned int got = mSource->Read(buffer, count);
    if (got > count) got = count;
    if (got) mMD5.AddData(static_cast<const unsigned char*>(buffer), got);
    return got;
}

unsigned int CBoundedInputStream::Read(void* buffer, unsigned int count)
{
    if (!mSource || mLeft == 0) return 0;
    unsigned int got = mSource->Read(buffer, count < mLeft ? count : mLeft);
    // Clamping keeps mLeft from wrapping below zero if the source reports more than was asked.
    if (got > mLeft) got = mLeft;
    mLeft -= got;
    return got;
}

unsigned int CMD5OutputStream::Write(const void* buffer, unsigned int count)
{
    if (!buffer && count) return 0;
    // The hash covers the bytes offered, even without a target or after a short write.
    if (count) mMD5.AddData(static_cast<const unsigned char*>(buffer), count);
    return mTarget ? mTarget->Write(buffer, count) : 0;
}

} // namespace qor::vyn
