#pragma once

// The application icon, 32 x 32 in the VGA colours: a radiator giving off heat. Letters name
// palette entries (see kIconInks); a full stop is transparent.

#include <array>
#include <string_view>

#include "drawing/assets/vga_palette.h"

namespace jtx::pictures {

inline constexpr int kIconSize = 32;

struct IconInk {
  char letter;
  Vga colour;
};
inline constexpr std::array<IconInk, 6> kIconInks = {{
    {'Y', kYellow},  // rising heat
    {'W', kWhite},   // lit side of a rib
    {'R', kRed},     // rib
    {'M', kMaroon},  // shaded side of a rib, connectors
    {'K', kBlack},   // feet
    {'8', kGrey},    // floor
}};

inline constexpr std::array<std::string_view, kIconSize> kIconMap = {
    "................................",  //
    ".........Y......Y......Y........",  //
    "........Y......Y......Y.........",  //
    "........Y......Y......Y.........",  //
    ".........Y......Y......Y........",  //
    "..........Y......Y......Y.......",  //
    "..........Y......Y......Y.......",  //
    ".........Y......Y......Y........",  //
    "........Y......Y......Y.........",  //
    "................................",  //
    "...RR....RR....RR....RR....RR...",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRMMMWRRMMMWRRMMMWRRMMMWRRM..",  //
    "..WRRMMMWRRMMMWRRMMMWRRMMMWRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRMMMWRRMMMWRRMMMWRRMMMWRRM..",  //
    "..WRRMMMWRRMMMWRRMMMWRRMMMWRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "..WRRM..WRRM..WRRM..WRRM..WRRM..",  //
    "...RR....RR....RR....RR....RR...",  //
    "...KK......................KK...",  //
    "...KK......................KK...",  //
    ".88KK8888888888888888888888KK88.",  //
    "................................",  //
};

}  // namespace jtx::pictures
