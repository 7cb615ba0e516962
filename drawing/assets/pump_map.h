#pragma once

// The pump picture, 25 x 25, rows top to bottom: X black outline and symbol, o the disc colour
// (lime when running, white when stopped), . silver outside the disc.

#include <array>
#include <string_view>

namespace jtx::pictures {

inline constexpr int kPumpSize = 25;

inline constexpr std::array<std::string_view, kPumpSize> kPumpMap = {
    ".........XXXXXXX.........",  //
    ".......XXoooooooXX.......",  //
    ".....XXoooooooooooXX.....",  //
    "....XoooooooXoooooooX....",  //
    "...XoooooooXXXoooooooX...",  //
    "..XooooooooXXXooooooooX..",  //
    "..XoooooooXXXXXoooooooX..",  //
    ".XooooooooXXXXXooooooooX.",  //
    ".XooooooooXXXXXooooooooX.",  //
    "XooooooooXXXXXXXooooooooX",  //
    "XooooooooXXXXXXXooooooooX",  //
    "XooooooooXXXXXXXooooooooX",  //
    "XoooooooXXXXXXXXXoooooooX",  //
    "XoooooooXXXXXXXXXoooooooX",  //
    "XoooooooXXXXXXXXXoooooooX",  //
    "XooooooXXXXXXXXXXXooooooX",  //
    ".XoooooXXXXXXXXXXXoooooX.",  //
    ".XoooooXXXXXXXXXXXoooooX.",  //
    "..XoooXXXXXXXXXXXXXoooX..",  //
    "..XoooXXXXXXXXXXXXXoooX..",  //
    "...XoooooooooooooooooX...",  //
    "....XoooooooooooooooX....",  //
    ".....XXoooooooooooXX.....",  //
    ".......XXoooooooXX.......",  //
    ".........XXXXXXX.........",  //
};

}  // namespace jtx::pictures
