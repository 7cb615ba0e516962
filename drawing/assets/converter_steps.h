#pragma once

// The frequency converter picture, 60 x 60, as its painting steps in order; later steps cover
// earlier ones. Columns x and rows y count from 0 at the top-left; every range is inclusive.

#include <array>

#include "drawing/assets/vga_palette.h"

namespace jtx::pictures {

inline constexpr int kConverterSize = 60;

struct Block {  // x from..to, y from..to
  Vga colour;
  int left;
  int right;
  int top;
  int bottom;
};

// Step 1: the body.
inline constexpr Vga kConverterBody = kPurple;

// Step 2: the frame and the corners, navy. Counting rows from the nearer of the top and bottom
// edges: the edge row is navy whole, the next five rows have this many navy pixels at each end,
// and every row further in has one.
inline constexpr Vga kConverterFrame = kNavy;
inline constexpr std::array<int, 6> kConverterFrameDepth = {kConverterSize, 6, 4, 3, 2, 2};
inline constexpr int kConverterFrameSide = 1;

// Steps 3 to 6.
inline constexpr std::array<Block, 14> kConverterBlocks = {{
    {kGreen, 12, 47, 7, 18},  // display
    // keypad: two rows of two key pairs
    {kGreen, 12, 15, 23, 25},
    {kGreen, 17, 20, 23, 25},
    {kGreen, 23, 26, 23, 25},
    {kGreen, 28, 31, 23, 25},
    {kGreen, 12, 15, 28, 30},
    {kGreen, 17, 20, 28, 30},
    {kGreen, 23, 26, 28, 30},
    {kGreen, 28, 31, 28, 30},
    // the letter F
    {kBlack, 15, 15, 36, 45},
    {kBlack, 15, 20, 36, 36},
    {kBlack, 15, 19, 40, 40},
    // the letter I
    {kBlack, 23, 23, 36, 45},
    // the bar at the lower right
    {kBlack, 39, 52, 53, 56},
}};

}  // namespace jtx::pictures
