// libFuzzer target: reading a GLSL stage as its compiler sees it, and the
// placement check built on it, over any bytes. The input is split at its
// first zero byte into a vertex and a pixel text. Every answer must come
// back without a read past either text; an expansion that is done must
// hold no comment opener (comments are gone, and expansions are set apart
// by spaces, so none can be made).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gal/ObjectPlacement.h"
#include "gal/ShaderTextExpansion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string vertex = input.substr(0, split);
    const std::string pixel = split == std::string::npos ? std::string() : input.substr(split + 1);

    static const char* const kWatched[] = {"g_mObj2World", "g_vPosData", nullptr};
    std::string out;
    const qor::gal::EShaderExpansion result = qor::gal::ExpandShaderText(vertex.c_str(), kWatched, out);
    if (result == qor::gal::EShaderExpansion::kDone)
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            if (out[i] == '/' && (out[i + 1] == '/' || out[i + 1] == '*')) std::abort();
    (void)qor::gal::ObjectMatrixOnlyPlacesPositions(vertex.c_str(), pixel.c_str());
    return 0;
}
