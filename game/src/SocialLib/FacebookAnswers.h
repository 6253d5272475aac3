#pragma once
// The social network's protocol as plain functions: which answer a request
// gets, the answers' fields, the publish dialog's attachment, the token of a
// login redirect, and the ids that may name a file or an address.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::social {

enum class EFBAnswer : int { eFriends = 0, eDetails = 1, ePhoto = 2, eUnknown = 3 };

// The kind of answer the request at `url` gets.
[[nodiscard]] EFBAnswer IdentifyFacebookResponse(std::string_view url);
// [0-9A-Za-z_]+, at most 128 characters.
[[nodiscard]] bool IsValidFacebookId(std::string_view id);

struct TFBPerson {
    std::optional<std::string> mName, mId, mEmail;
};
struct TFBParsed {
    TFBPerson mDetails;
    std::vector<TFBPerson> mFriends;
    std::optional<std::string> mPhotoLink;
};

inline constexpr std::size_t kMaxAnswerBytes = 1u << 20;
inline constexpr std::size_t kMaxFriends = 5000;
inline constexpr int kMaxJsonDepth = 32;

// Reads the answer of `kind` from the JSON text. False for text that is not
// a JSON object, too long or too deep; a missing or mistyped field is
// skipped. Friends whose id is not valid are dropped.
[[nodiscard]] bool ParseFacebookAnswer(EFBAnswer kind, std::string_view json, TFBParsed& parsed);

// The publish dialog's attachment as JSON text; null texts are left out.
[[nodiscard]] std::string MakeAttachmentJson(const char* title, const char* link, const char* caption,
                                             const char* description, const char* image, const char* imageLink);

// The access token and its lifetime in seconds (0: none stated) of a login
// redirect address; false when it carries no token of safe characters.
[[nodiscard]] bool ReadLoginRedirect(std::string_view url, std::string& token, long long& expiresIn);

// "a=b&c=d" with each value percent-encoded.
[[nodiscard]] std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// Width and height of PNG or JPEG bytes; 0 and 0 when they are neither.
void ImageSize(const std::string& bytes, int& width, int& height);

} // namespace qor::social
