/*
 * Decodes Modbus TCP frames into Request values and builds exception answers. The frame size
 * functions come first: one takes the size from the header, the other from the function code, so
 * that a caller can drop a broken frame before decoding. DecodeRequest then checks the unit,
 * function, quantity and addresses, and hands on to Read, Write or CoilWrite, which fill the
 * Request. Those helpers lean on the checks made before them, above all on InMap, and do not
 * repeat them. RefusedByThePlant comes last, since it needs the plant's published image as well as
 * the decoded request.
 */
#include "fieldbus/request.h"

#include <cmath>

namespace jtx {
namespace {

// Big-endian: the bytes 0x01, 0x2C give 300. The caller makes sure that at + 1 is inside `bytes`.
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

Request Exception(std::uint8_t code) {
  Request request;
  request.kind = Request::Kind::kException;
  request.exception = code;
  return request;
}

constexpr std::uint8_t kReadCoils = 1;
constexpr std::uint8_t kReadDiscreteInputs = 2;
constexpr std::uint8_t kReadHoldingRegisters = 3;
constexpr std::uint8_t kReadInputRegisters = 4;
constexpr std::uint8_t kWriteSingleCoil = 5;
constexpr std::uint8_t kWriteSingleRegister = 6;
constexpr std::uint8_t kWriteMultipleCoils = 15;
constexpr std::uint8_t kWriteMultipleRegisters = 16;
constexpr std::uint8_t kMaskWriteRegister = 22;
constexpr std::uint8_t kReadWriteRegisters = 23;

// The most a read or write may ask for at once, as the protocol has it.
constexpr std::uint16_t kMaxReadBits = 2000;
constexpr std::uint16_t kMaxReadRegisters = 125;
// A full write of 123 registers takes 7 + 6 + 246 = 259 bytes, which fits in kMaxFrameSize.
constexpr std::uint16_t kMaxWriteRegisters = 123;
constexpr std::uint16_t kMaxWriteBits = 1968;

Request Read(std::span<const std::uint8_t> pdu, RegisterTable table, std::uint16_t max_count,
             BusOptions options) {
  // Function code, address and count: 1 + 2 + 2 bytes.
  if (pdu.size() != 5) return Exception(kIllegalDataValue);
  const std::uint16_t address = Word(pdu, 1);
  const std::uint16_t count = Word(pdu, 3);
  // This has to precede InMap, which refuses a count of 0 too and would turn the answer into an
  // address exception.
  if (count < 1 || count > max_count) return Exception(kIllegalDataValue);
  if (!InMap(table, address, count, options)) return Exception(kIllegalDataAddress);
  Request request;
  request.kind = Request::Kind::kRead;
  request.table = table;
  request.address = address;
  request.count = count;
  return request;
}

// A magnitude or an opening written to holding register `address`, or an exception.
std::optional<BusWrite> RegisterWrite(std::uint16_t address, std::uint16_t word) {
  BusWrite write;
  // The word is taken as signed, so 0xFFFF is -1 and is refused as an opening.
  const auto value = static_cast<std::int16_t>(word);
  if (address >= kHrOpenings) {
    if (value < 0 || value > 100) return std::nullopt;
    write.kind = BusWrite::Kind::kOpening;
    write.index = address - kHrOpenings;
    write.opening = value;
    return write;
  }
  // The reverse of the layout in ImageOf: register 25 gives m = 5 / 3 = 1, the sensor bias, and
  // index 5 % 3 = 2, the third branch.
  const std::size_t m = (address - kHrMagnitudes) / 3;
  write.kind = BusWrite::Kind::kMagnitude;
  write.fault = kMagnitudeKinds[m];
  write.index = (address - kHrMagnitudes) % 3;
  // Undoes the scaling of ImageOf, so a bias of 200 hundredths becomes 2. The range is tested on
  // the unscaled magnitude.
  write.magnitude = value / InfoOf(write.fault).modbus_scale;
  if (!MagnitudeFits(write.fault, write.magnitude)) return std::nullopt;
  return write;
}

// `values` go to the holding registers from `address` on, whose range is in the map. Tenths
// refuse -32768; floats must be written whole (both words) and finite; a magnitude must fit its
// range, an opening 0..100. All or nothing.
Request Write(std::uint16_t address, std::span<const std::uint8_t> values) {
  const std::size_t count = values.size() / 2;
  Request request;
  request.kind = Request::Kind::kWrite;
  request.address = address;
  request.count = static_cast<std::uint16_t>(count);
  // The groups are told apart by the start address alone: from 20 on magnitudes and openings, from
  // 10 on floats, below that tenths. This holds because InMap has admitted the range.
  if (address >= kHrMagnitudes) {
    // The map's spans keep a range within one group of registers.
    for (std::size_t i = 0; i < count; ++i) {
      const auto write =
          RegisterWrite(static_cast<std::uint16_t>(address + i), Word(values, 2 * i));
      // Writes collected so far are dropped with the local request, so one bad value refuses the
      // whole range.
      if (!write) return Exception(kIllegalDataValue);
      request.writes[request.write_count++] = *write;
    }
    return request;
  }
  // BusWrite starts out as kTarget, so only the target itself needs setting.
  const auto target = [&](TargetWrite write) {
    BusWrite bus;
    bus.target = write;
    request.writes[request.write_count++] = bus;
  };
  if (address < kHrTargetFloats) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint16_t word = Word(values, 2 * i);
      // The marker a read returns for a target without tenths is no value; writing such a block
      // back unchanged is refused.
      if (word == kNoTenths) return Exception(kIllegalDataValue);
      target({static_cast<int>(address - kHrTargetTenths + i), TargetWrite::Kind::kTenths,
              static_cast<std::int16_t>(word), 0});
    }
    return request;
  }
  // Starting at register 11, or writing 3 registers, would split a float. A single-register write
  // to 10..15 ends here as well, its count being 1.
  if ((address - kHrTargetFloats) % 2 != 0 || count % 2 != 0) return Exception(kIllegalDataValue);
  for (std::size_t i = 0; i < count / 2; ++i) {
    const float value = FloatOfRegisters(Word(values, 4 * i), Word(values, 4 * i + 2));
    if (!std::isfinite(value)) return Exception(kIllegalDataValue);
    // Two registers make one target: a start at 12 gives branch (12 - 10) / 2 = 1 for the first
    // value.
    target({static_cast<int>((address - kHrTargetFloats) / 2 + i), TargetWrite::Kind::kFloat, 0,
            value});
  }
  return request;
}

// The coils from `address` on, their states the bits of `bits` from the lowest of the first byte.
Request CoilWrite(std::uint16_t address, std::uint16_t count, std::span<const std::uint8_t> bits) {
  Request request;
  request.kind = Request::Kind::kWrite;
  request.table = RegisterTable::kCoils;
  request.address = address;
  request.count = count;
  // Coil i is bit i % 8 of byte i / 8, so i = 9 is bit 1 of the second byte. The range lies within
  // one span of the map, so `writes` has room for it.
  for (std::size_t i = 0; i < count; ++i) {
    const bool on = ((bits[i / 8] >> (i % 8)) & 1) != 0;
    const std::uint16_t coil = static_cast<std::uint16_t>(address + i);
    BusWrite write;
    write.on = on;
    if (coil >= kCoilExternal) {
      write.kind = BusWrite::Kind::kOutside;
      write.index = coil - kCoilExternal;
    } else {
      // The result is used without a test, which relies on InMap: each coil in the instructor's
      // spans must be one that FaultExists accepts. Change the two together.
      const auto fault = FaultOfCoil(coil);
      write.kind = BusWrite::Kind::kFaultSwitch;
      write.fault = fault->first;
      write.index = fault->second;
    }
    request.writes[request.write_count++] = write;
  }
  return request;
}

}  // namespace

bool IsOurUnit(std::uint8_t unit) {
  return unit == 1 || unit == 0 || unit == 0xFF;
}

std::size_t DeclaredFrameSize(std::span<const std::uint8_t> start) {
  // Six bytes suffice, as the length field ends there; the server calls this before it has read
  // the unit id.
  if (start.size() < 6 || Word(start, 2) != 0) return 0;
  // The length counts the unit id, the function code and its data.
  const std::size_t size = 6 + std::size_t{Word(start, 4)};
  // The smallest frame has a unit id and a function code, a declared length of 2 and a size of 8.
  // The upper limit keeps the size within the server's frame buffer.
  if (size < kHeaderSize + 1 || size > kMaxFrameSize) return 0;
  return size;
}

std::size_t FunctionFrameSize(std::span<const std::uint8_t> frame) {
  if (frame.size() <= kHeaderSize) return kHeaderSize + 1;
  const std::uint8_t function = frame[kHeaderSize];
  // After the function code: the fields of fixed size, and where among them a byte count is.
  std::size_t fields = 0;
  std::size_t count_at = 0;
  // Codes 0 to 6 carry two 16-bit fields, which makes 12 bytes in all.
  if (function <= kWriteSingleRegister) {
    fields = 4;
  } else if (function == kWriteMultipleCoils || function == kWriteMultipleRegisters) {
    // Address, count and the byte count, which is the fifth byte after the function code.
    fields = 5;
    count_at = 5;
  } else if (function == kMaskWriteRegister) {
    // Codes 22 and 23 are measured here although DecodeRequest answers them with an illegal
    // function: a frame cut short is broken, a complete one gets an answer.
    fields = 6;
  } else if (function == kReadWriteRegisters) {
    fields = 9;
    count_at = 9;
  }
  const std::size_t fixed = kHeaderSize + 1 + fields;
  // If the frame ends before its byte count, the fixed size is returned; it exceeds the frame's
  // own size, so the caller still sees the frame as too short.
  if (count_at == 0 || frame.size() < fixed) return fixed;
  // Writing two registers gives 7 + 1 + 5 = 13 fixed bytes and 4 of data, 17 in all.
  return fixed + frame[kHeaderSize + count_at];
}

// The 3 is the length of what follows it: unit id, function code and exception code. Function 3 is
// answered as 0x83.
std::array<std::uint8_t, 9> ExceptionFrame(std::span<const std::uint8_t> frame, std::uint8_t code) {
  // Codes from 128 up have the bit already: adding 0x80 would wrap to a normal answer's code.
  return {frame[0], frame[1], 0,        0,
          0,        3,        frame[6], static_cast<std::uint8_t>(frame[kHeaderSize] | 0x80),
          code};
}

Request DecodeRequest(std::span<const std::uint8_t> frame, BusOptions options) {
  // An empty Request is kMalformed by default. Past this line the PDU has at least its function
  // code, so pdu[0] can be read.
  if (frame.size() < kHeaderSize + 1 || DeclaredFrameSize(frame) != frame.size()) return {};
  if (!IsOurUnit(frame[6])) return Exception(kGatewayTargetFailed);
  const std::span<const std::uint8_t> pdu = frame.subspan(kHeaderSize);
  // The coils are there only for an instructor or outside control: else no function of theirs is.
  const bool coils = options.Coils();
  switch (pdu[0]) {
    case kReadCoils:
      if (!coils) return Exception(kIllegalFunction);
      return Read(pdu, RegisterTable::kCoils, kMaxReadBits, options);
    case kWriteSingleCoil: {
      if (!coils) return Exception(kIllegalFunction);
      if (pdu.size() != 5) return Exception(kIllegalDataValue);
      const std::uint16_t address = Word(pdu, 1);
      const std::uint16_t value = Word(pdu, 3);
      // A single coil is switched by exactly these two words; any other is refused, not read as
      // "on".
      if (value != 0xFF00 && value != 0x0000) return Exception(kIllegalDataValue);
      if (!InMap(RegisterTable::kCoils, address, 1, options)) {
        return Exception(kIllegalDataAddress);
      }
      // The word becomes one packed bit so that both coil functions share CoilWrite, which copies
      // the state and keeps no reference to this local.
      const std::uint8_t bit = value == 0xFF00 ? 1 : 0;
      return CoilWrite(address, 1, std::span<const std::uint8_t>(&bit, 1));
    }
    case kWriteMultipleCoils: {
      if (!coils) return Exception(kIllegalFunction);
      // pdu[5], the byte count, is read below and has to exist.
      if (pdu.size() < 6) return Exception(kIllegalDataValue);
      const std::uint16_t address = Word(pdu, 1);
      const std::uint16_t count = Word(pdu, 3);
      const std::size_t bytes = pdu[5];
      // The bytes are rounded up, so 10 coils need 2. The byte count has to agree both with the
      // quantity and with the data present, as CoilWrite indexes the bits without a check.
      if (count < 1 || count > kMaxWriteBits || bytes != (count + 7u) / 8 ||
          pdu.size() != 6 + bytes) {
        return Exception(kIllegalDataValue);
      }
      if (!InMap(RegisterTable::kCoils, address, count, options)) {
        return Exception(kIllegalDataAddress);
      }
      return CoilWrite(address, count, pdu.subspan(6, bytes));
    }
    case kReadDiscreteInputs:
      return Read(pdu, RegisterTable::kDiscreteInputs, kMaxReadBits, options);
    case kReadHoldingRegisters:
      return Read(pdu, RegisterTable::kHoldingRegisters, kMaxReadRegisters, options);
    case kReadInputRegisters:
      return Read(pdu, RegisterTable::kInputRegisters, kMaxReadRegisters, options);
    case kWriteSingleRegister: {
      if (pdu.size() != 5) return Exception(kIllegalDataValue);
      const std::uint16_t address = Word(pdu, 1);
      if (!InMap(RegisterTable::kHoldingRegisters, address, 1, options)) {
        return Exception(kIllegalDataAddress);
      }
      return Write(address, pdu.subspan(3, 2));
    }
    case kWriteMultipleRegisters: {
      if (pdu.size() < 6) return Exception(kIllegalDataValue);
      const std::uint16_t address = Word(pdu, 1);
      const std::uint16_t count = Word(pdu, 3);
      const std::size_t bytes = pdu[5];
      // Two bytes per register, as declared and as present: Write derives its count from the size
      // of the data alone.
      if (count < 1 || count > kMaxWriteRegisters || bytes != 2u * count ||
          pdu.size() != 6 + bytes) {
        return Exception(kIllegalDataValue);
      }
      // Besides refusing unknown addresses, this keeps the range inside one span, on which Write's
      // choice of group depends.
      if (!InMap(RegisterTable::kHoldingRegisters, address, count, options)) {
        return Exception(kIllegalDataAddress);
      }
      return Write(address, pdu.subspan(6, bytes));
    }
    default:
      return Exception(kIllegalFunction);
  }
}

std::uint8_t RefusedByThePlant(const Request& request, const RegisterImage& image) {
  for (std::size_t i = 0; i < request.write_count; ++i) {
    const BusWrite& write = request.writes[i];
    // The coil must already be on in the image, so a client first hands the branch to outside
    // control and can set its opening once a later image shows that. One refused opening refuses
    // the whole request; other kinds of write pass.
    if (write.kind == BusWrite::Kind::kOpening && !image.coils[kCoilExternal + write.index]) {
      return kIllegalDataValue;
    }
  }
  return 0;
}

}  // namespace jtx
