#pragma once
// Percent-encoding of text that goes into a URL.

#include <cstdint>

namespace qor {

// Every byte becomes "%" and two upper-case hexadecimal digits ("a b" gives
// "%61%20%62"). Before each byte, when fewer than four characters remain in
// the buffer, the text so far is terminated and the answer is false; at the
// end the text is terminated and the answer is true. A null buffer or a
// size below 1 writes nothing and answers false; a null text is empty.
bool vynNetMakeSafeURL(char* buffer, std::int32_t size, const char* text);
// Encodes only blank and " # $ % & + , / : ; < = > ? @ [ \ ] ^ ` { | } ~ and
// copies every other byte; it stops the same way when an encoded character
// (three places) or a copied byte (one place) would leave no room for the
// terminator.
bool vynNetMakeSafeURL_old(char* buffer, std::int32_t size, const char* text);

} // namespace qor
