#pragma once
// Finds the title logo's outline in a frame: the dark blue border of its
// blocky letters (ui/menus/title_logo.tex), told from the crowd's blue
// shirts and the rink's blue lines by its shape: straight runs at least a
// fortieth of the frame's long side, as thick as a four-hundredth of it.
// Runs go along the rows, or down the columns in a portrait frame (the
// engine draws it turned).
#include <algorithm>

namespace headlesstest {

// The outline's blue (27, 63, 143) as the frame draws it, filtered.
inline bool LogoOutlineBlue(const unsigned char* p)
{
    return p[0] < 90 && p[2] > 110 && p[2] - p[0] > 70 && p[2] - p[1] > 40;
}

// Calls add(x, y) for every outline pixel of a w x h frame; at(x, y) gives
// the pixel (RGBA) of column x and row y counted from the top.
template <typename At, typename Add> void ForEachLogoOutlinePixel(unsigned w, unsigned h, At&& at, Add&& add)
{
    const bool landscape = w >= h;
    const unsigned across = landscape ? h : w, along = landscape ? w : h;
    const unsigned run = std::max(4u, along / 40), thick = std::max(1u, along / 400);
    const auto blue = [&](unsigned a, unsigned b) {
        for (unsigned k = 0; k < thick; ++k) {
            if (a + k >= across) return false;
            if (!LogoOutlineBlue(landscape ? at(b, a + k) : at(a + k, b))) return false;
        }
        return true;
    };
    for (unsigned a = 0; a < across; ++a) {
        unsigned start = 0, length = 0;
        for (unsigned b = 0; b <= along; ++b) {
            if (b < along && blue(a, b)) {
                if (length++ == 0) start = b;
                continue;
            }
            if (length >= run)
                for (unsigned k = start; k < start + length; ++k) landscape ? add(k, a) : add(a, k);
            length = 0;
        }
    }
}

} // namespace headlesstest
