// Arbitrary bytes as the text of the GUI's text input (a layout's text or a
// typed one): the lenient UTF-8 decoding never reads past the terminator,
// and encoding the code points back is self-consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gui/input/TextInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The text ends at its first zero byte; it lives on a block of its own so
    // a read one byte too far is caught.
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t len = zero ? static_cast<std::size_t>(zero - data) : size;
    std::vector<char> text(data, data + len);
    text.push_back(0);

    qor::gui::CTextInput input;
    input.SetText(text.data());
    const int points = input.GetLength();
    if (points < 0 || static_cast<std::size_t>(points) > len) std::abort();
    const char* encoded = input.GetText();
    const std::size_t bytes = std::strlen(encoded);
    if (static_cast<std::size_t>(input.GetCursorX()) != bytes || bytes > 4 * static_cast<std::size_t>(points))
        std::abort();
    // What was encoded decodes to the same number of code points.
    std::vector<char> again(encoded, encoded + bytes + 1);
    input.SetText(again.data());
    if (input.GetLength() != points) std::abort();
    return 0;
}
