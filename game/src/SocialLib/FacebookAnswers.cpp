/*
 * Turns the social network's answers, redirect addresses and image bytes into plain values, and
 * builds form and attachment texts, with no state kept between calls. An answer goes through
 * IdentifyFacebookResponse, which picks its kind from the request address, and then
 * ParseFacebookAnswer, which checks length and nesting before the JSON parse and reads only the
 * fields of that kind. ParseFacebookAnswer and ReadLoginRedirect fill local values first and write
 * the caller's variables only on success.
 */
#include "SocialLib/FacebookAnswers.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace qor::social {

namespace {

using nlohmann::json;

// The deepest nesting of arrays and objects in `text`, outside strings;
// checked before the parse so that no answer nests without bound.
int NestingDepth(std::string_view text)
{
    // Brackets inside strings do not count, and a backslash skips the character after it so that
    // an escaped quote does not end the string. For {"a":["]"]} the result is 2.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<std::string> Text(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get_ref<const std::string&>();
}

} // namespace

EFBAnswer IdentifyFacebookResponse(std::string_view url)
{
    // Both this text and "/me/friends" contain "/me", so the bare "/me" test has to come last or
    // it would claim their answers.
    if (url.find("/method/photos.upload") != std::string_view::npos) return EFBAnswer::ePhoto;
    if (url.find("/me/friends") != std::string_view::npos) return EFBAnswer::eFriends;
    if (url.find("/me") != std::string_view::npos) return EFBAnswer::eDetails;
    return EFBAnswer::eUnknown;
}

bool IsValidFacebookId(std::string_view id)
{
    if (id.empty() || id.size() > 128) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

bool ParseFacebookAnswer(EFBAnswer kind, std::string_view text, TFBParsed& parsed)
{
    if (text.size() > kMaxAnswerBytes || NestingDepth(text) > kMaxJsonDepth) return false;
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return false;
    TFBParsed out;
    // An unknown kind with a valid object still returns true, and then parsed is reset to empty
    // fields.
    switch (kind) {
    case EFBAnswer::eFriends: {
        const auto data = root.find("data");
        if (data != root.end() && data->is_array())
            for (const json& element : *data) {
                // Counts the friends kept, so dropped elements do not use up the limit.
                if (out.mFriends.size() >= kMaxFriends) break;
                if (!element.is_object()) continue;
                TFBPerson person{Text(element, "name"), Text(element, "id"), std::nullopt};
                // An id names a cache file and an address: only safe ones.
                if (!person.mId || !IsValidFacebookId(*person.mId)) continue;
                out.mFriends.push_back(std::move(person));
            }
        break;
    }
    case EFBAnswer::eDetails: out.mDetails = {Text(root, "name"), Text(root, "id"), Text(root, "email")}; break;
    case EFBAnswer::ePhoto: out.mPhotoLink = Text(root, "src_big"); break;
    case EFBAnswer::eUnknown: break;
    }
    parsed = std::move(out);
    return true;
}

std::string MakeAttachmentJson(const char* title, const char* link, const char* caption, const char* description,
                               const char* image, const char* imageLink)
{
    json attachment = json::object();
    if (title) attachment["name"] = title;
    if (link) attachment["href"] = link;
    if (caption) attachment["caption"] = caption;
    if (description) attachment["description"] = description;
    if (image) {
        json media = {{"type", "image"}, {"src", image}};
        if (imageLink) media["href"] = imageLink;
        // The image becomes a one-element array: title "A" and image "i" give
        // {"media":[{"src":"i","type":"image"}],"name":"A"}, since the object keeps its keys
        // sorted.
        attachment["media"] = json::array({media});
    }
    // Texts that are not UTF-8 are written with replacement characters
    // rather than refused.
    return attachment.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "x#access_token=ab&expires_in=60" gives "ab" and 60. A field without an equals sign is skipped,
// a repeated key overrides the earlier one, and a bad value of either key fails the whole address
// even when a good one came before.
bool ReadLoginRedirect(std::string_view url, std::string& token, long long& expiresIn)
{
    const std::size_t start = url.find_first_of("#?");
    if (start == std::string_view::npos) return false;
    std::string foundToken;
    long long foundExpiry = 0;
    std::string_view rest = url.substr(start + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view field = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t eq = field.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "access_token") {
            if (value.empty() || value.size() > 1024) return false;
            for (char c : value)
                if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                      c == '-' || c == '.' || c == '~'))
                    return false;
            foundToken = value;
        } else if (key == "expires_in") {
            long long seconds = 0;
            for (char c : value) {
                // Checked before the multiplication, so the largest result is 100000000000 * 10 +
                // 9, well inside a long long.
                if (c < '0' || c > '9' || seconds > 100000000000ll) return false;
                seconds = seconds * 10 + (c - '0');
            }
            foundExpiry = seconds;
        }
    }
    if (foundToken.empty()) return false;
    token = std::move(foundToken);
    expiresIn = foundExpiry;
    return true;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        for (const std::string* part : {&key, &value}) {
            // Read as unsigned, so a byte such as 0xC3 gives the indexes 12 and 3 and is written
            // %C3; a space becomes %20, not a plus sign.
            for (unsigned char c : *part) {
                if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                    c == '_' || c == '.' || c == '~') {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                }
            }
            if (part == &key) out += '=';
        }
    }
    return out;
}

void ImageSize(const std::string& bytes, int& width, int& height)
{
    width = height = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes and the chunk length 4, so the chunk name stands at 12, the
    // width at 16 and the height at 20, which is why 24 bytes are needed.
    if (bytes.size() >= 24 && std::equal(kPng, kPng + 8, b) && std::string_view(bytes.data() + 12, 4) == "IHDR") {
        const auto be = [&](std::size_t at) {
            // The bytes 00 00 02 80 give 640; the top byte is made unsigned first because shifting
            // it as an int could reach the sign bit.
            return (static_cast<unsigned>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
        };
        const unsigned w = be(16), h = be(20);
        if (w > 0 && h > 0 && w <= 65535 && h <= 65535) {
            width = static_cast<int>(w);
            height = static_cast<int>(h);
        }
        return;
    }
    // A JPEG starts with FF D8; the decoder is created only past this check, and its handle is
    // freed whether or not the header can be read.
    if (bytes.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return;
    tjhandle decoder = tjInitDecompress();
    if (!decoder) return;
    int w = 0, h = 0, sub = 0, space = 0;
    if (tjDecompressHeader3(decoder, b, bytes.size(), &w, &h, &sub, &space) == 0) {
        width = w;
        height = h;
    }
    tjDestroy(decoder);
}

} // namespace qor::social
