#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fieldbus/register_map.h"

namespace jtx {

// Modbus TCP requests: a 7-byte header (transaction id, protocol id 0, length of what follows,
// unit id), then the function code and its data. At most 260 bytes in all.
inline constexpr std::size_t kHeaderSize = 7;
inline constexpr std::size_t kMaxFrameSize = 260;

// The exception codes this device answers with.
inline constexpr std::uint8_t kIllegalFunction = 1;
inline constexpr std::uint8_t kIllegalDataAddress = 2;
inline constexpr std::uint8_t kIllegalDataValue = 3;
inline constexpr std::uint8_t kServerBusy = 6;
inline constexpr std::uint8_t kGatewayTargetFailed = 11;

// The unit ids this device answers: 1, and 0 and 255, which Modbus TCP clients use for "the
// device at this address".
bool IsOurUnit(std::uint8_t unit);

// A new text for target `branch` (0..2), still as a value: the text is written with the
// separator in use when the plant's thread applies it.
struct TargetWrite {
  enum class Kind { kTenths, kFloat };
  int branch = 0;
  Kind kind = Kind::kTenths;
  std::int16_t tenths = 0;
  float value = 0;

  bool operator==(const TargetWrite&) const = default;
};

// One value written, on its way to the plant's thread: a target's text, an instructor's fault
// switched or its magnitude set, a branch's valve given to outside control or back, or the
// opening set of a valve driven from outside.
struct BusWrite {
  enum class Kind { kTarget, kFaultSwitch, kMagnitude, kOutside, kOpening };
  Kind kind = Kind::kTarget;
  TargetWrite target{};
  FaultKind fault = FaultKind::kHeatLoad;
  std::size_t index = 0;  // branch or pump 0..2
  bool on = false;        // a fault on, a branch driven from outside
  double magnitude = 0;
  std::int32_t opening = 0;

  bool operator==(const BusWrite&) const = default;
};

struct Request {
  enum class Kind {
    kMalformed,  // the frame itself is broken: the connection is closed
    kException,  // answered with `exception`
    kRead,       // answered from the image: `table`, `address`, `count`
    kWrite,      // `writes` are applied, then the request is echoed
  };
  // The most one request writes: every coil of the map.
  static constexpr std::size_t kMostWrites = kCoilCount;
  Kind kind = Kind::kMalformed;
  std::uint8_t exception = 0;
  RegisterTable table = RegisterTable::kInputRegisters;
  std::uint16_t address = 0;
  std::uint16_t count = 0;
  std::array<BusWrite, kMostWrites> writes{};
  std::size_t write_count = 0;
};

// The total size of the frame whose first bytes are `start` (at least the header), as its header
// declares it; 0 when the declaration is impossible (protocol id not 0, too short or too long).
std::size_t DeclaredFrameSize(std::span<const std::uint8_t> start);

// The least size of a frame by what its function code asks for: the fields before the data and
// the data its byte count announces, for the functions that have them (codes 0 to 6, 15, 16, 22
// and 23); the function code alone for the rest. A frame its header ends before that is broken.
// `frame` is a whole frame by its header.
std::size_t FunctionFrameSize(std::span<const std::uint8_t> frame);

// The exception answer to `frame` (at least the header and the function code): the same
// transaction and unit, the function code with its high bit set, and `code`.
std::array<std::uint8_t, 9> ExceptionFrame(std::span<const std::uint8_t> frame, std::uint8_t code);

// Decodes one whole frame against the map of `options`. Checks go in the protocol's order: the
// frame, the unit, the function, the quantity and the form of its data (exception 3), the
// addresses (2), then the values (3). Nothing is allocated.
[[nodiscard]] Request DecodeRequest(std::span<const std::uint8_t> frame, BusOptions options = {});

// The exception the plant as `image` shows it gives a decoded write, or 0: an opening is set only
// of a valve driven from outside (3).
[[nodiscard]] std::uint8_t RefusedByThePlant(const Request& request, const RegisterImage& image);

}  // namespace jtx
