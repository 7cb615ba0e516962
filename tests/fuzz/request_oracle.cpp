/*
 * Tests the Modbus request decoder by going backwards. RequestDisagreement decodes a frame and
 * first holds the kind of result against whether the frame's size matches its header. For a read
 * or a write, Encode then rebuilds the bytes from the decoded fields, and these are compared with
 * the input. What passes is held to the register map, and written targets are turned into text and
 * read back. The checks stop at the first failure and return its description; nullopt means
 * agreement.
 */
#include "request_oracle.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "fieldbus/register_map.h"
#include "fieldbus/request.h"
#include "fieldbus/target_text.h"

namespace jtx::oracle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the high byte first and drops everything above 16 bits: 0x1234 gives 0x12, 0x34.
void Word(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The frame a decoded request stands for, with the header of the original.
Bytes Encode(const Request& r, std::span<const std::uint8_t> original) {
  // Copied bytes match the original by construction, so the later comparison tests only what
  // follows them. The original must hold at least 8 bytes.
  Bytes out(original.begin(), original.begin() + 8);  // header and function code
  Word(out, r.address);
  const std::uint8_t function = original[7];
  if (r.kind == Request::Kind::kRead) {
    Word(out, r.count);
    return out;
  }
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i < r.write_count; ++i) {
    const TargetWrite& w = r.writes[i].target;
    if (w.kind == TargetWrite::Kind::kTenths) {
      // Negative tenths go out in two's complement: -5 becomes 0xFFFB.
      words.push_back(static_cast<std::uint16_t>(w.tenths));
    } else {
      // A float takes two registers, high half first: 1.0 has the bits 0x3F800000 and gives
      // 0x3F80, 0x0000.
      const auto bits = std::bit_cast<std::uint32_t>(w.value);
      words.push_back(static_cast<std::uint16_t>(bits >> 16));
      words.push_back(static_cast<std::uint16_t>(bits));
    }
  }
  // Function 16 puts a register count and a byte count before the values: two floats give 4 and 8.
  if (function == 16) {
    Word(out, static_cast<std::uint32_t>(words.size()));
    out.push_back(static_cast<std::uint8_t>(2 * words.size()));
  }
  for (std::uint16_t word : words) Word(out, word);
  return out;
}

}  // namespace

std::optional<std::string> RequestDisagreement(std::string_view input) {
  const std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t*>(input.data()),
                                            input.size());
  const Request r = DecodeRequest(frame);
  // The size is tested first, so DeclaredFrameSize is not called on a frame shorter than that.
  const bool fits = frame.size() >= kHeaderSize + 1 && DeclaredFrameSize(frame) == frame.size();
  switch (r.kind) {
    case Request::Kind::kMalformed:
      if (fits) return "a frame its header fits was taken for malformed";
      return std::nullopt;
    case Request::Kind::kException:
      if (!fits) return "an exception to a frame its header does not fit";
      if (r.exception != kIllegalFunction && r.exception != kIllegalDataAddress &&
          r.exception != kIllegalDataValue && r.exception != kGatewayTargetFailed) {
        return "exception code " + std::to_string(r.exception);
      }
      if (r.write_count != 0) return "an exception with writes";
      return std::nullopt;
    case Request::Kind::kRead:
    case Request::Kind::kWrite:
      break;
  }
  if (!fits) return "a request from a frame its header does not fit";
  if (!IsOurUnit(frame[6])) return "a request for unit " + std::to_string(frame[6]);
  const Bytes again = Encode(r, frame);
  // With both ends given, std::equal compares lengths too, so a frame with bytes left over fails.
  if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end())) {
    return "the decoded request is not the frame";
  }
  if (r.kind == Request::Kind::kRead) {
    if (!InMap(r.table, r.address, r.count)) return "a read outside the map";
    return std::nullopt;
  }
  if (r.write_count < 1 || r.write_count > 3) return "a write of " + std::to_string(r.write_count);
  if (!InMap(RegisterTable::kHoldingRegisters, r.address, r.count))
    return "a write outside the map";
  for (std::size_t i = 0; i < r.write_count; ++i) {
    const TargetWrite& w = r.writes[i].target;
    if (w.branch < 0 || w.branch > 2) return "a write to branch " + std::to_string(w.branch);
    // The text is written and read with the same separator, so each of the three must round-trip
    // by itself.
    for (DecimalSeparator separator : {U',', U'.', U'\u066B'}) {
      const TargetRegisters back = TargetRegistersOf(TargetTextOf(w, separator), separator);
      if (w.kind == TargetWrite::Kind::kTenths) {
        if (static_cast<std::uint16_t>(w.tenths) == kNoTenths) return "-32768 tenths written";
        if (back.tenths != static_cast<std::uint16_t>(w.tenths)) return "tenths do not read back";
      } else {
        if (!std::isfinite(w.value)) return "a float that is not finite written";
        // Comparing bits tells -0.0 from 0.0, which == would take as equal.
        if (std::bit_cast<std::uint32_t>(back.value) != std::bit_cast<std::uint32_t>(w.value)) {
          return "a float does not read back";
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace jtx::oracle
