/*
 * Tests how request frames are decoded, refused and measured. Small builders make a frame as
 * bytes, and DecodeRequest turns it into a read, a list of writes, an exception with its code, or
 * a malformed request. Two further functions tell how long a frame should be, one from the
 * header's length field and the other from the function code. The later tests repeat the decoding
 * with an instructor and outside control switched on, which adds coils and registers, and end with
 * a check that needs the plant's current image as well.
 */
#include "fieldbus/request.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace jtx {
namespace {

// A frame: header with transaction 0x1234, protocol 0, the length of what follows, `unit`, then
// the function code and data.
std::vector<std::uint8_t> Frame(std::initializer_list<int> pdu, int unit = 1) {
  // The length counts the unit byte too, hence the + 1: a read of 5 bytes gives length 6 and a
  // frame of 12 bytes. Its high byte is fixed at 0, which is enough for the short frames built
  // here.
  std::vector<std::uint8_t> f = {0x12,
                                 0x34,
                                 0,
                                 0,
                                 0,
                                 static_cast<std::uint8_t>(pdu.size() + 1),
                                 static_cast<std::uint8_t>(unit)};
  for (int b : pdu) f.push_back(static_cast<std::uint8_t>(b));
  return f;
}

// Builds a write of several registers with function 16. Each float takes two registers and four
// bytes, so two floats give a count of 4 and a byte count of 8.
std::vector<std::uint8_t> WriteFloats(int address, std::initializer_list<float> values) {
  std::vector<std::uint8_t> f = {0x12,
                                 0x34,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 16,
                                 0,
                                 static_cast<std::uint8_t>(address),
                                 0,
                                 static_cast<std::uint8_t>(2 * values.size()),
                                 static_cast<std::uint8_t>(4 * values.size())};
  for (float v : values) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    // The highest byte goes first, which also puts the high word in the lower register: 21.5 is
    // sent as 41 AC 00 00.
    for (int shift : {24, 16, 8, 0}) f.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  // The length is known only once the data is in: it counts everything after the first six bytes.
  // Two floats make 13 + 8 = 21 bytes and a length of 15.
  f[5] = static_cast<std::uint8_t>(f.size() - 6);
  return f;
}

// Leaves the options at their default, which has neither instructor nor outside control, so the
// coil functions are unknown to these tests.
Request Decode(const std::vector<std::uint8_t>& frame) {
  return DecodeRequest(frame);
}

// Units 0, 1 and 255 are all answered. The refusals below show that others, such as 2 and 247, get
// exception 11.
TEST(Request, ReadsOfEachTable) {
  const struct {
    std::vector<std::uint8_t> frame;
    RegisterTable table;
    std::uint16_t address, count;
  } cases[] = {
      {Frame({4, 0, 0, 0, 14}), RegisterTable::kInputRegisters, 0, 14},
      {Frame({4, 0, 16, 0, 12}), RegisterTable::kInputRegisters, 16, 12},
      {Frame({3, 0, 10, 0, 6}), RegisterTable::kHoldingRegisters, 10, 6},
      {Frame({3, 0, 0, 0, 3}), RegisterTable::kHoldingRegisters, 0, 3},
      {Frame({2, 0, 3, 0, 3}), RegisterTable::kDiscreteInputs, 3, 3},
      {Frame({4, 0, 7, 0, 1}, 0), RegisterTable::kInputRegisters, 7, 1},    // unit 0
      {Frame({4, 0, 7, 0, 1}, 255), RegisterTable::kInputRegisters, 7, 1},  // unit 255
  };
  for (const auto& c : cases) {
    const Request r = Decode(c.frame);
    ASSERT_EQ(r.kind, Request::Kind::kRead);
    EXPECT_EQ(r.table, c.table);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(r.count, c.count);
  }
}

TEST(Request, RefusalsAndTheirCodes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Codes 1, 2 and 3 are for an unknown function, an address outside the map and a bad quantity or
  // value; 11 is for another unit. In the bytes, 0x07, 0xD1 is 2001 and 0x80, 0 is -32768, the
  // word a target shows when it has no tenths, so it is no value to write. A float has to be
  // written with both its words in one request.
  const struct {
    const char* what;
    std::vector<std::uint8_t> frame;
    std::uint8_t code;
  } cases[] = {
      {"read coils", Frame({1, 0, 0, 0, 1}), 1},
      {"write coil", Frame({5, 0, 0, 0xFF, 0}), 1},
      {"read/write registers", Frame({23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}), 1},
      {"mask write", Frame({22, 0, 0, 0, 0, 0, 0}), 1},
      {"device identification", Frame({43, 14, 1, 0}), 1},
      {"function 0", Frame({0}), 1},
      {"an exception code as function", Frame({0x84, 0, 0, 0, 1}), 1},
      {"input register 14", Frame({4, 0, 14, 0, 1}), 2},
      {"a read across the gap", Frame({4, 0, 13, 0, 3}), 2},
      {"a read past the end", Frame({4, 0, 27, 0, 2}), 2},
      {"input register 65535", Frame({4, 0xFF, 0xFF, 0, 1}), 2},
      {"holding register 3", Frame({3, 0, 3, 0, 1}), 2},
      {"discrete input 6", Frame({2, 0, 6, 0, 1}), 2},
      {"discrete inputs 0..6", Frame({2, 0, 0, 0, 7}), 2},
      {"writing holding register 3", Frame({6, 0, 3, 0, 1}), 2},
      {"writing 2..3", Frame({16, 0, 2, 0, 2, 4, 0, 1, 0, 1}), 2},
      {"count 0", Frame({4, 0, 0, 0, 0}), 3},
      {"126 registers", Frame({4, 0, 0, 0, 126}), 3},
      {"2001 bits", Frame({2, 0, 0, 0x07, 0xD1}), 3},
      {"126 holding registers", Frame({3, 0, 0, 0, 126}), 3},
      {"a read with a byte more", Frame({4, 0, 0, 0, 1, 0}), 3},
      {"a read a byte short", Frame({4, 0, 0, 0}), 3},
      {"-32768 tenths", Frame({6, 0, 1, 0x80, 0}), 3},
      {"-32768 among several", Frame({16, 0, 0, 0, 3, 6, 0, 200, 0x80, 0, 0, 200}), 3},
      {"half a float", Frame({6, 0, 10, 0x41, 0xAC}), 3},
      {"the second half of a float", Frame({16, 0, 11, 0, 2, 4, 0, 0, 0x41, 0xAC}), 3},
      {"an odd count of float words", Frame({16, 0, 10, 0, 3, 6, 0x41, 0xAC, 0, 0, 0x41, 0xAC}), 3},
      {"NaN", WriteFloats(10, {nan}), 3},
      {"infinity", WriteFloats(12, {inf}), 3},
      {"-infinity after a good one", WriteFloats(12, {21.5f, -inf}), 3},
      {"byte count not 2 x count", Frame({16, 0, 0, 0, 1, 3, 0, 200, 0}), 3},
      {"data shorter than the byte count", Frame({16, 0, 0, 0, 2, 4, 0, 200}), 3},
      {"124 registers written", Frame({16, 0, 0, 0, 124, 248}), 3},
      {"a write without data", Frame({16, 0, 0, 0, 0, 0}), 3},
      {"a single write a byte short", Frame({6, 0, 0, 0}), 3},
      {"unit 2", Frame({4, 0, 0, 0, 1}, 2), 11},
      {"unit 247", Frame({4, 0, 0, 0, 1}, 247), 11},
      // The quantity is checked before the address, the address before the value.
      {"count 0 outside the map", Frame({4, 0, 50, 0, 0}), 3},
      {"-32768 outside the map", Frame({6, 0, 5, 0x80, 0}), 2},
  };
  for (const auto& c : cases) {
    const Request r = Decode(c.frame);
    EXPECT_EQ(r.kind, Request::Kind::kException) << c.what;
    EXPECT_EQ(r.exception, c.code) << c.what;
    // A refused request carries no writes, not even the good ones before the bad one. In
    // "-infinity after a good one" 21.5 is valid, but the count must still be 0, or half of the
    // request could be applied.
    EXPECT_EQ(r.write_count, 0u) << c.what;
  }
}

TEST(Request, WritesOfTenthsAndFloats) {
  {
    // 0xFFDD is 65501, and 65501 - 65536 = -35. The register address 1 is the branch.
    const Request r = Decode(Frame({6, 0, 1, 0xFF, 0xDD}));  // -35
    ASSERT_EQ(r.kind, Request::Kind::kWrite);
    ASSERT_EQ(r.write_count, 1u);
    EXPECT_EQ(r.writes[0].target, (TargetWrite{1, TargetWrite::Kind::kTenths, -35, 0}));
  }
  {
    // The extremes that are still allowed: 0x7FFF is 32767 and 0x8001 is -32767, one above the
    // refused 0x8000.
    const Request r = Decode(Frame({16, 0, 0, 0, 3, 6, 0, 215, 0x7F, 0xFF, 0x80, 0x01}));
    ASSERT_EQ(r.kind, Request::Kind::kWrite);
    ASSERT_EQ(r.write_count, 3u);
    EXPECT_EQ(r.writes[0].target.tenths, 215);
    EXPECT_EQ(r.writes[1].target.tenths, 32767);
    EXPECT_EQ(r.writes[2].target.tenths, -32767);
    EXPECT_EQ(r.writes[2].target.branch, 2);
  }
  {
    // Floats start at register 10 with two for each branch, so address 12 is branch (12 - 10) / 2
    // = 1 and the second float goes to branch 2.
    const Request r = Decode(WriteFloats(12, {21.5f, -0.0f}));
    ASSERT_EQ(r.kind, Request::Kind::kWrite);
    ASSERT_EQ(r.write_count, 2u);
    EXPECT_EQ(r.writes[0].target, (TargetWrite{1, TargetWrite::Kind::kFloat, 0, 21.5f}));
    EXPECT_EQ(r.writes[1].target.branch, 2);
    // -0.0 equals 0.0, so only the sign bit shows that the value arrived unchanged.
    EXPECT_TRUE(std::signbit(r.writes[1].target.value));
  }
  {
    // The smallest and the largest finite float32 pass the decoder, which refuses just NaN and the
    // infinities among floats.
    const Request r = Decode(WriteFloats(10, {1e-45f, 3.4028235e38f, -20.0f}));
    ASSERT_EQ(r.write_count, 3u);
    EXPECT_EQ(r.writes[0].target.value, 1e-45f);
    EXPECT_EQ(r.writes[1].target.value, 3.4028235e38f);
    EXPECT_EQ(r.writes[2].target.value, -20.0f);
  }
}

TEST(Request, BrokenFramesAreMalformed) {
  // Takes the frame by value, so `good` stays intact for the next case.
  auto with = [](std::vector<std::uint8_t> f, std::size_t at, std::uint8_t value) {
    f[at] = value;
    return f;
  };
  // This frame has 12 bytes and the length 6. Each changed copy breaks one header field, so a
  // failing case points at one check.
  const std::vector<std::uint8_t> good = Frame({4, 0, 0, 0, 1});
  // These are malformed rather than refused with an exception. A header alone has a length that
  // agrees with its size, yet there is no function code to answer.
  const struct {
    const char* what;
    std::vector<std::uint8_t> frame;
  } cases[] = {
      {"empty", {}},
      {"a header alone", {0, 1, 0, 0, 0, 1, 1}},
      {"protocol 1", with(good, 3, 1)},
      {"protocol 0x0100", with(good, 2, 1)},
      {"length one more than sent", with(good, 5, 7)},
      {"length one less than sent", with(good, 5, 5)},
      {"length 1: no function code", {0, 1, 0, 0, 0, 1, 1, 4}},
      {"length 0", {0, 1, 0, 0, 0, 0, 1, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.frame).kind, Request::Kind::kMalformed) << c.what;
  }
}

TEST(Request, ExceptionFramesOfEveryFunctionCode) {
  for (int function = 0; function <= 255; ++function) {
    // The unit 255 differs from the usual 1, so the comparison shows that the answer repeats the
    // request's unit and transaction.
    auto frame = Frame({function, 0, 0, 0, 1}, 255);
    const auto answer = ExceptionFrame(frame, 4);
    // The length 3 covers the unit, the function code and the exception code. Setting the top bit
    // turns 4 into 0x84 and leaves codes from 128 up as they are.
    const std::vector<std::uint8_t> expected = {
        0x12, 0x34, 0, 0, 0, 3, 255, static_cast<std::uint8_t>(function | 0x80), 4};
    EXPECT_EQ(std::vector<std::uint8_t>(answer.begin(), answer.end()), expected) << function;
    if (function >= 128) {
      // A code from 128 up is no function: exception 1 under its own code, never one that
      // reads as a normal answer of function - 128.
      const Request r = Decode(frame);
      EXPECT_EQ(r.kind, Request::Kind::kException) << function;
      EXPECT_EQ(r.exception, kIllegalFunction) << function;
      // The header takes 7 bytes, so byte 7 is the function code.
      EXPECT_EQ(ExceptionFrame(frame, r.exception)[7], function) << function;
    }
  }
}

// The size follows from the function code and, for writes of several values, the byte count,
// whatever the header's length says. Functions 15 and 16 take 13 bytes plus the count, so a count
// of 4 gives 17; function 23 takes 17 plus the count. If the frame ends before its byte count,
// only the fixed part is returned. Functions without a known layout give 8, the header and the
// code. The result may exceed the limit for a frame, as 13 + 250 = 263 does.
TEST(Request, FunctionFrameSize) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> frame;
    std::size_t size;
  } cases[] = {
      {"a read", Frame({4, 0, 0, 0, 1}), 12},
      {"a read a byte short", Frame({4, 0, 0, 0}), 12},
      {"a read with a byte more", Frame({4, 0, 0, 0, 1, 0}), 12},
      {"a single write", Frame({6, 0, 0, 0, 200}), 12},
      {"read coils", Frame({1, 0, 0}), 12},
      {"function 0", Frame({0}), 12},
      {"a write of two", Frame({16, 0, 0, 0, 2, 4, 0, 1, 0, 2}), 17},
      {"a write short of its byte count", Frame({16, 0, 0, 0, 2, 4, 0, 1}), 17},
      {"a write that ends in its fields", Frame({16, 0, 0, 0}), 13},
      {"a byte count beyond any frame", Frame({16, 0, 0, 0, 125, 250}), 263},
      {"write coils", Frame({15, 0, 0, 0, 9, 2, 0xFF, 1}), 15},
      {"mask write", Frame({22, 0, 0}), 14},
      {"read/write registers", Frame({23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}), 19},
      {"read/write registers in its fields", Frame({23, 0, 0, 0, 1}), 17},
      {"report server id", Frame({17}), 8},
      {"device identification", Frame({43, 14, 1, 0}), 8},
      {"a function we do not know", Frame({0x41, 1, 2, 3}), 8},
      {"an exception code", Frame({0x83}), 8},
  };
  for (const auto& c : cases) EXPECT_EQ(FunctionFrameSize(c.frame), c.size) << c.what;
}

// Needs only the first six bytes and returns 6 plus the length field. 0 means that no usable size
// can be told, so callers must not take it for a length. The largest frame is 260 bytes: a length
// of 254 passes and 255 does not.
TEST(Request, DeclaredFrameSize) {
  EXPECT_EQ(DeclaredFrameSize(Frame({4, 0, 0, 0, 1})), 12u);
  EXPECT_EQ(DeclaredFrameSize(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 254}), 260u);
  EXPECT_EQ(DeclaredFrameSize(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 255}), 0u) << "too long";
  EXPECT_EQ(DeclaredFrameSize(std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0}), 0u) << "too long";
  EXPECT_EQ(DeclaredFrameSize(std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1}), 0u) << "too short";
  EXPECT_EQ(DeclaredFrameSize(std::vector<std::uint8_t>{0, 0, 0, 1, 0, 6}), 0u) << "protocol";
  EXPECT_EQ(DeclaredFrameSize(std::vector<std::uint8_t>{0, 0, 0, 0, 0}), 0u) << "cut short";
}

}  // namespace
}  // namespace jtx

namespace jtx {
namespace {

// The coils and the registers an instructor and outside control add: answered only when the
// program was started with them; without, as the plant's own map answers (coils' functions
// unknown, the registers outside the map).
TEST(Request, AnInstructorsAndOutsideControlsAddressesOnlyWithThem) {
  // The first flag is the instructor, the second outside control.
  const BusOptions none{}, instructor{true, false}, outside{false, true}, both{true, true};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> frame;
    BusOptions options;
    Request::Kind kind;
    std::uint8_t exception;
  };
  using K = Request::Kind;
  // One extra is enough to make the coil functions known. Reading coil 0 gives an illegal function
  // with neither, but an illegal address with outside control alone, whose coils start at 30.
  // Among the values, 0xFF, 0xCE is -50 and 0x13, 0x88 is 5000, a coil is switched on with 0xFF00
  // and 0x1234 is no switch value, nine coils need two data bytes, and an opening goes from 0 to
  // 100.
  const Case cases[] = {
      {"read coils, none", Frame({1, 0, 0, 0, 1}), none, K::kException, kIllegalFunction},
      {"write coil, none", Frame({5, 0, 12, 0xFF, 0}), none, K::kException, kIllegalFunction},
      {"write coils, none", Frame({15, 0, 0, 0, 2, 1, 3}), none, K::kException, kIllegalFunction},
      {"magnitude, none", Frame({6, 0, 20, 0, 1}), none, K::kException, kIllegalDataAddress},
      {"read magnitudes, none", Frame({3, 0, 20, 0, 1}), none, K::kException, kIllegalDataAddress},
      {"opening, none", Frame({6, 0, 40, 0, 1}), none, K::kException, kIllegalDataAddress},
      {"read coils 0..17", Frame({1, 0, 0, 0, 18}), instructor, K::kRead, 0},
      {"read across the gap", Frame({1, 0, 0, 0, 22}), instructor, K::kException,
       kIllegalDataAddress},
      {"read coils 19..21", Frame({1, 0, 19, 0, 3}), instructor, K::kRead, 0},
      {"the outside's coils without it", Frame({1, 0, 30, 0, 1}), instructor, K::kException,
       kIllegalDataAddress},
      {"the instructor's coils without him", Frame({1, 0, 0, 0, 1}), outside, K::kException,
       kIllegalDataAddress},
      {"write coil on", Frame({5, 0, 12, 0xFF, 0}), instructor, K::kWrite, 0},
      {"write coil 0x1234", Frame({5, 0, 12, 0x12, 0x34}), instructor, K::kException,
       kIllegalDataValue},
      {"write coil 18", Frame({5, 0, 18, 0xFF, 0}), instructor, K::kException, kIllegalDataAddress},
      {"write coils, bytes short", Frame({15, 0, 0, 0, 9, 1, 3}), instructor, K::kException,
       kIllegalDataValue},
      {"write magnitude in range", Frame({6, 0, 20, 0xFF, 0xCE}), instructor, K::kWrite, 0},
      {"write magnitude out of range", Frame({6, 0, 20, 0x13, 0x88}), instructor, K::kException,
       kIllegalDataValue},
      {"a slow valve of 0 %", Frame({6, 0, 29, 0, 0}), instructor, K::kException,
       kIllegalDataValue},
      {"write opening", Frame({6, 0, 41, 0, 100}), outside, K::kWrite, 0},
      {"write opening 101", Frame({6, 0, 41, 0, 101}), outside, K::kException, kIllegalDataValue},
      {"write opening -1", Frame({6, 0, 41, 0xFF, 0xFF}), outside, K::kException,
       kIllegalDataValue},
      {"past the magnitudes", Frame({16, 0, 31, 0, 2, 4, 0, 1, 0, 1}), both, K::kException,
       kIllegalDataAddress},
      {"read the mode coils", Frame({1, 0, 30, 0, 3}), both, K::kRead, 0},
  };
  for (const Case& c : cases) {
    const Request r = DecodeRequest(c.frame, c.options);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    // Accepted requests are expected to leave the exception at 0, so this holds for every case.
    EXPECT_EQ(r.exception, c.exception) << c.what;
  }
}

TEST(Request, WritesOfCoilsAndRegistersSayWhatToChange) {
  const BusOptions both{true, true};
  // Coils 19..21 and 0..1 in one byte each: pump 2 fails on, pump 3 off, the converter on.
  Request r = DecodeRequest(Frame({15, 0, 19, 0, 3, 1, 0b101}), both);
  // Bits are taken lowest first: in 0b101, bit 0 is coil 19, bit 1 is coil 20 and bit 2 is coil
  // 21. Indices count from 0, so pump 2 has index 1.
  ASSERT_EQ(r.write_count, 3u);
  EXPECT_EQ(r.writes[0].kind, BusWrite::Kind::kFaultSwitch);
  EXPECT_EQ(r.writes[0].fault, FaultKind::kPumpFails);
  EXPECT_EQ(r.writes[0].index, 1u);
  EXPECT_TRUE(r.writes[0].on);
  EXPECT_FALSE(r.writes[1].on);
  EXPECT_EQ(r.writes[2].fault, FaultKind::kConverterFault);
  EXPECT_EQ(r.writes[2].index, 0u);
  EXPECT_TRUE(r.writes[2].on);

  // The scale depends on the fault: heat load is written in thousandths, so 0xFFCE, or -50,
  // becomes -0.05, while sensor bias is in hundredths, so 25 becomes 0.25. The three registers
  // also cross from one fault to the next: 21 and 22 are heat load 1 and 2, and 23 is sensor bias
  // 0.
  r = DecodeRequest(Frame({16, 0, 21, 0, 3, 6, 0xFF, 0xCE, 0, 50, 0, 25}), both);
  ASSERT_EQ(r.write_count, 3u);
  EXPECT_EQ(r.writes[0].kind, BusWrite::Kind::kMagnitude);
  EXPECT_EQ(r.writes[0].fault, FaultKind::kHeatLoad);
  EXPECT_EQ(r.writes[0].index, 1u);
  // Compared exactly, so the scaling has to give the double nearest to -0.05. Dividing -50 by 1000
  // does; multiplying by an inexact 0.001 need not in general.
  EXPECT_EQ(r.writes[0].magnitude, -0.05);
  EXPECT_EQ(r.writes[1].fault, FaultKind::kHeatLoad);
  EXPECT_EQ(r.writes[1].magnitude, 0.05);
  EXPECT_EQ(r.writes[2].fault, FaultKind::kSensorBias);
  EXPECT_EQ(r.writes[2].index, 0u);
  EXPECT_EQ(r.writes[2].magnitude, 0.25);

  // The outside coils start at 30, so coil 31 belongs to the valve with index 1.
  r = DecodeRequest(Frame({5, 0, 31, 0xFF, 0}), both);
  ASSERT_EQ(r.write_count, 1u);
  EXPECT_EQ(r.writes[0].kind, BusWrite::Kind::kOutside);
  EXPECT_EQ(r.writes[0].index, 1u);

  // An opening is set only of a valve driven from outside, as the plant shows it.
  r = DecodeRequest(Frame({6, 0, 40, 0, 33}), both);
  ASSERT_EQ(r.write_count, 1u);
  EXPECT_EQ(r.writes[0].kind, BusWrite::Kind::kOpening);
  EXPECT_EQ(r.writes[0].opening, 33);
  RegisterImage image;
  // Decoding accepted this write because it sees only the frame. Whether the valve is driven from
  // outside is in the image, so this second check has to follow with a current one. In a fresh
  // image the coil is off and the write is refused.
  EXPECT_EQ(RefusedByThePlant(r, image), kIllegalDataValue);
  image.coils[kCoilExternal] = true;
  // 0 means that the plant has no objection; it is not an exception code. Register 40 is valve 0,
  // so the first of the external coils decides.
  EXPECT_EQ(RefusedByThePlant(r, image), 0);
}

}  // namespace
}  // namespace jtx
