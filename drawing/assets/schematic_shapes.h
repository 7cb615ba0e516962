#pragma once

// The plant schematic as tables of shapes in logical units: x 0..16000 to the right, y 0..10053
// downwards. schematic.cpp paints them in the order the drawing needs (later covers earlier).

#include <array>
#include <cstdint>

namespace jtx::schematic {

inline constexpr int kLogicalWidth = 16000;
inline constexpr int kLogicalHeight = 10053;

// Placeable header: bounding box and units per inch, from which the natural size follows.
inline constexpr int kBoundsWidth = 6334;
inline constexpr int kBoundsHeight = 3980;
inline constexpr int kUnitsPerInch = 1000;

// Colours as 0xRRGGBB.
enum class Ink : std::uint8_t { kSteam, kSupply, kReturn, kRadiator, kSensor, kOutline, kWhite };
inline constexpr std::array<std::uint32_t, 7> kInkRgb = {
    0xD73F38,  // steam red
    0x7C367C,  // supply purple
    0x362B74,  // return blue
    0x84863B,  // radiator olive
    0x008887,  // sensor teal
    0x1C2022,  // outline black
    0xFFFFFF,  // white
};

// Outline pen widths in logical units.
inline constexpr int kExchangerPen = 25;
inline constexpr int kValvePen = 8;
inline constexpr int kSensorPen = 25;

struct Point {
  int x;
  int y;
};

struct Box {  // left, top, right, bottom
  int left;
  int top;
  int right;
  int bottom;
};

struct Pipe {
  Ink ink;
  Box box;
};

// The heat exchanger: its rectangle split by the diagonal from top-left to bottom-right.
inline constexpr std::array<Point, 3> kSteamSide = {{{1471, 5031}, {3432, 9004}, {1471, 9004}}};
inline constexpr std::array<Point, 3> kWaterSide = {{{1471, 5031}, {3432, 5031}, {3432, 9004}}};

inline constexpr Pipe kSteamInlet = {Ink::kSteam, {0, 6963, 1471, 7072}};
inline constexpr std::array<Pipe, 2> kCondensate = {{
    {Ink::kReturn, {2397, 9004, 2505, 10053}},  // down from the exchanger's bottom
    {Ink::kReturn, {0, 9944, 2505, 10053}},     // along the bottom edge to the left edge
}};

// The riser out of the exchanger (also the pump group's middle leg), the pump group, the supply
// main along the top edge.
inline constexpr std::array<Pipe, 6> kSupplySide = {{
    {Ink::kSupply, {2397, 0, 2505, 5031}},     // exchanger outlet riser
    {Ink::kSupply, {927, 1490, 3976, 1600}},   // pump group, upper header
    {Ink::kSupply, {927, 3477, 3976, 3587}},   // pump group, lower header
    {Ink::kSupply, {927, 1490, 1035, 3587}},   // pump group, left leg
    {Ink::kSupply, {3868, 1490, 3976, 3587}},  // pump group, right leg
    {Ink::kSupply, {2397, 0, 13299, 109}},     // supply main
}};

inline constexpr Pipe kReturnMain = {Ink::kReturn, {3432, 6963, 16000, 7072}};

inline constexpr Pipe kSensorLineUpper = {Ink::kSupply, {5181, 55, 5223, 4028}};
inline constexpr Pipe kSensorLineLower = {Ink::kReturn, {5181, 4526, 5223, 7017}};

inline constexpr std::array<Point, 18> kSensorDisc = {{
    {4952, 4282},
    {4969, 4197},
    {5011, 4122},
    {5077, 4063},
    {5160, 4038},
    {5243, 4038},
    {5326, 4063},
    {5393, 4122},
    {5434, 4197},
    {5451, 4282},
    {5434, 4366},
    {5393, 4441},
    {5326, 4501},
    {5243, 4526},
    {5160, 4526},
    {5077, 4501},
    {5011, 4441},
    {4969, 4366},
}};

// Per heating branch: c the pipe's centre line above and below the valve, e the end of the stub
// into the radiator, s the start of the return stub, r the return drop's centre line, b the return
// drop's bottom; valve body from L to R.
struct Branch {
  int c;
  int e;
  int s;
  int r;
  int b;
  int valve_left;
  int valve_right;
};
inline constexpr int kPipeHalf = 54;
inline constexpr int kValveTop = 1545;
inline constexpr int kValveBottom = 2538;
inline constexpr int kActuatorTipY = 2042;
inline constexpr int kActuatorTop = 1940;
inline constexpr int kActuatorBottom = 2143;
inline constexpr int kActuatorLength = 490;
inline constexpr int kDropTop = 55;
inline constexpr int kPipeDownBottom = 4581;
inline constexpr int kStubTop = 4471;
inline constexpr int kReturnStubTop = 6062;
inline constexpr int kReturnStubBottom = 6171;

inline constexpr std::array<Branch, 3> kBranches = {{
    {6872, 7263, 9174, 9814, 7017, 6623, 7113},
    {10063, 10453, 12365, 13004, 7017, 9814, 10304},
    {13245, 13644, 15555, 15946, 7072, 13004, 13495},
}};

// Radiators: ten ribs, and nine connector pairs each bridging ribs k and k + 1.
struct Span {
  int from;
  int to;
};
struct Rib {
  Span rows;
  std::array<Span, 3> columns;  // branch 1, 2, 3
};
struct Connector {
  Span upper_rows;
  Span lower_rows;
  std::array<Span, 3> columns;  // branch 1, 2, 3
};

inline constexpr std::array<Rib, 10> kRibs = {{
    {{4374, 6260}, {{{7292, 7433}, {10482, 10624}, {13673, 13815}}}},
    {{4374, 6260}, {{{7483, 7624}, {10674, 10815}, {13864, 14006}}}},
    {{4382, 6269}, {{{7682, 7823}, {10873, 11014}, {14064, 14205}}}},
    {{4382, 6269}, {{{7882, 8023}, {11072, 11214}, {14255, 14396}}}},
    {{4374, 6269}, {{{8073, 8214}, {11264, 11405}, {14454, 14596}}}},
    {{4374, 6269}, {{{8272, 8413}, {11463, 11604}, {14654, 14795}}}},
    {{4391, 6277}, {{{8472, 8613}, {11654, 11795}, {14845, 14986}}}},
    {{4391, 6277}, {{{8663, 8804}, {11854, 11995}, {15044, 15186}}}},
    {{4382, 6269}, {{{8862, 9003}, {12053, 12194}, {15244, 15385}}}},
    {{4382, 6269}, {{{9053, 9194}, {12244, 12385}, {15435, 15576}}}},
}};

inline constexpr std::array<Connector, 9> kConnectors = {{
    {{4462, 4606}, {6054, 6197}, {{{7420, 7520}, {10611, 10711}, {13802, 13894}}}},
    {{4462, 4606}, {6054, 6197}, {{{7620, 7711}, {10802, 10902}, {13993, 14093}}}},
    {{4471, 4614}, {6062, 6205}, {{{7811, 7911}, {11002, 11102}, {14193, 14292}}}},
    {{4462, 4606}, {6054, 6197}, {{{8010, 8110}, {11201, 11293}, {14384, 14484}}}},
    {{4462, 4606}, {6054, 6197}, {{{8202, 8301}, {11392, 11492}, {14583, 14683}}}},
    {{4462, 4606}, {6054, 6197}, {{{8401, 8501}, {11592, 11692}, {14783, 14882}}}},
    {{4479, 4622}, {6070, 6214}, {{{8600, 8692}, {11791, 11883}, {14974, 15073}}}},
    {{4462, 4606}, {6054, 6197}, {{{8791, 8891}, {11982, 12082}, {15173, 15273}}}},
    {{4471, 4614}, {6062, 6205}, {{{8991, 9091}, {12182, 12281}, {15373, 15464}}}},
}};

}  // namespace jtx::schematic
