#pragma once
// A mail as a MIME message (RFC 5322 and 2045): headers with non-ASCII text
// as encoded words, the body as quoted-printable text (plain or HTML) and
// an attachment in base64. Header texts lose their line breaks, so no text
// can add a header of its own.
#include <string>

namespace qor::contacts {

struct TMimeMail {
    std::string mTo, mCc, mBcc, mSubject, mBody;
    bool mHtml = false;
    std::string mAttachmentName, mAttachmentMime, mAttachmentBytes;
    bool mHasAttachment = false;
    // "Date:" as RFC 5322 gives it; the caller fills it.
    std::string mDate;
    std::string mBoundary = "qorvane-mail-0c3b8e21";
};

[[nodiscard]] std::string WriteMimeMail(const TMimeMail& mail);
[[nodiscard]] std::string Base64(const std::string& bytes);

} // namespace qor::contacts
