/*
 * Turns a filled TMimeMail into the text of one message. WriteMimeMail puts the headers first,
 * passing the addresses and the subject through HeaderText, then adds the body as quoted-printable
 * text. With an attachment, the body becomes the first part of a multipart message and the Base64
 * text of the file the second. The helpers keep no state, and the whole message is built in
 * memory.
 */
#include "ContactsLib/MimeMail.h"

namespace qor::contacts {

namespace {

// Each break character becomes one space, so "a\r\nb" gives two spaces between the letters and the
// length stays the same.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

bool IsAscii(const std::string& text)
{
    // Read as unsigned char, because a signed char would be negative for such bytes and never
    // reach 0x80.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// A header value: as it is when ASCII, else one encoded word.
std::string HeaderText(const std::string& text)
{
    // Breaks go before the encoding; inside the Base64 text they would pass unseen and come back
    // on decoding.
    const std::string line = OneLine(text);
    return IsAscii(line) ? line : "=?UTF-8?B?" + Base64(line) + "?=";
}

// Works byte by byte: printable ASCII other than "=" stays, other bytes become "=" and two hex
// digits. "=" gives "=3D", and a two-byte UTF-8 character with the bytes C3 A9 gives "=C3=A9".
std::string QuotedPrintable(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // Dropped because the line feed alone writes the full "\r\n"; both "\r\n" and "\n" in the
        // body thus give one break.
        if (c == '\r') continue;
        std::string piece;
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
            piece = static_cast<char>(c);
        else
            piece = {'=', kHex[c >> 4], kHex[c & 15]};
        // A space or tab before a line break is encoded, so it is not lost.
        const bool lineEnds = i + 1 >= text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
        if ((c == ' ' || c == '\t') && lineEnds) piece = {'=', kHex[c >> 4], kHex[c & 15]};
        // Stops at 75 so that the "=" of the soft break still fits into the 76 characters a line
        // may have. The piece moves over whole, so an escape is never split.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

} // namespace

// Three bytes make four digits: "Man" is 0x4D616E, cut into 19, 22, 5 and 46, which gives "TWFu".
std::string Base64(const std::string& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    // One or two bytes are left, padded with zero bits and "=": "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string WriteMimeMail(const TMimeMail& mail)
{
    std::string out;
    if (!mail.mDate.empty()) out += "Date: " + OneLine(mail.mDate) + "\r\n";
    out += "From: \r\n";
    if (!mail.mTo.empty()) out += "To: " + HeaderText(mail.mTo) + "\r\n";
    if (!mail.mCc.empty()) out += "Cc: " + HeaderText(mail.mCc) + "\r\n";
    if (!mail.mBcc.empty()) out += "Bcc: " + HeaderText(mail.mBcc) + "\r\n";
    out += "Subject: " + HeaderText(mail.mSubject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Begins with its own content headers, so it serves both cases: straight after the mail
    // headers it completes them, after a boundary line it is a part. The empty line in it ends the
    // headers, and the final break lets the next boundary start a line.
    const std::string textPart = std::string("Content-Type: text/") + (mail.mHtml ? "html" : "plain") +
                                 "; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                 QuotedPrintable(mail.mBody) + "\r\n";
    if (!mail.mHasAttachment) return out + textPart;
    out += "Content-Type: multipart/mixed; boundary=\"" + mail.mBoundary + "\"\r\n\r\n";
    out += "--" + mail.mBoundary + "\r\n" + textPart;
    std::string name = OneLine(mail.mAttachmentName);
    // Quotes and backslashes would disturb the quoted file name, and slashes would make it a path:
    // a/b"c.txt becomes a_b_c.txt.
    for (char& c : name)
        if (c == '"' || c == '\\' || c == '/') c = '_';
    const std::string mime = OneLine(mail.mAttachmentMime.empty() ? "application/octet-stream" : mail.mAttachmentMime);
    out += "--" + mail.mBoundary + "\r\nContent-Type: " + mime + "\r\nContent-Transfer-Encoding: base64\r\n" +
           "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    const std::string encoded = Base64(mail.mAttachmentBytes);
    // 76 digits hold 57 bytes of the file. An empty attachment writes no line, and the closing
    // boundary follows at once.
    for (std::size_t at = 0; at < encoded.size(); at += 76) out += encoded.substr(at, 76) + "\r\n";
    out += "--" + mail.mBoundary + "--\r\n";
    return out;
}

} // namespace qor::contacts
