/*
 * Tests the layout of the register tables, the conversions into register words and the image built
 * from a plant. The map tests ask which addresses exist under each set of options and which ranges
 * may be read in one go. The conversion tests fix how integers, floats and target texts become
 * 16-bit words, including what stands for a value that does not fit. The last tests fill a plant
 * through a shared fixture, call ImageOf and compare the resulting tables, so a change of layout
 * has to be made in both the map tests and the image tests.
 */
#include "fieldbus/register_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace jtx {
namespace {

TEST(RegisterMap, EveryAddressOfEveryTable) {
  // What exists: discrete inputs 0..5, input registers 0..13 and 16..27, holding 0..2, 10..15;
  // with an instructor coils 0..17 and 19..21 and holding 20..31; with outside control coils
  // 30..32 and holding 40..42.
  auto exists = [](RegisterTable table, std::uint32_t a, BusOptions o) {
    // Written out by hand as a second statement of the map, so that InMap is checked against
    // something other than itself. Moving a register means changing this too.
    switch (table) {
      case RegisterTable::kCoils:
        // Coil 18 is a hole between the two stretches, so a range over it has to fail even with an
        // instructor.
        return (o.instructor && (a <= 17 || (a >= 19 && a <= 21))) ||
               (o.outside_control && a >= 30 && a <= 32);
      case RegisterTable::kDiscreteInputs:
        return a <= 5;
      case RegisterTable::kInputRegisters:
        return a <= 13 || (a >= 16 && a <= 27);
      case RegisterTable::kHoldingRegisters:
        return a <= 2 || (a >= 10 && a <= 15) || (o.instructor && a >= 20 && a <= 31) ||
               (o.outside_control && a >= 40 && a <= 42);
    }
    return false;
  };
  for (const BusOptions options :
       {BusOptions{}, BusOptions{true, false}, BusOptions{false, true}, BusOptions{true, true}}) {
    for (RegisterTable table : {RegisterTable::kCoils, RegisterTable::kDiscreteInputs,
                                RegisterTable::kInputRegisters, RegisterTable::kHoldingRegisters}) {
      // Going to 69 passes the last address of the map, 42, and so covers the gaps and the
      // addresses after each table's end.
      for (std::uint32_t a = 0; a < 70; ++a) {
        EXPECT_EQ(InMap(table, a, 1, options), exists(table, a, options))
            << static_cast<int>(table) << " " << a << " instructor " << options.instructor
            << " outside " << options.outside_control;
      }
      EXPECT_FALSE(InMap(table, 65535, 1, options));
      EXPECT_FALSE(InMap(table, 0, 0, options)) << "a count of 0 is no range";
    }
  }
  // Each coil of the instructor's is its fault's.
  for (std::uint32_t coil = 0; coil < 30; ++coil) {
    // Checks the mapping both ways: a coil has a fault exactly when it is in the instructor's map,
    // and that fault leads back to the same coil. Coil 18 and coils 22..29 must give none.
    const auto fault = FaultOfCoil(coil);
    EXPECT_EQ(fault.has_value(), InMap(RegisterTable::kCoils, coil, 1, {true, false})) << coil;
    if (fault) {
      EXPECT_EQ(CoilOfFault(fault->first, fault->second), coil);
    }
  }
}

TEST(RegisterMap, RangesStayInsideOneStretch) {
  const struct {
    RegisterTable table;
    std::uint32_t address, count;
    bool in;
  } cases[] = {
      {RegisterTable::kInputRegisters, 0, 14, true},
      {RegisterTable::kInputRegisters, 0, 15, false},  // into the gap at 14
      {RegisterTable::kInputRegisters, 16, 12, true},
      {RegisterTable::kInputRegisters, 13, 4, false},  // across the gap
      {RegisterTable::kInputRegisters, 27, 2, false},  // past the end
      {RegisterTable::kInputRegisters, 0, 28, false},
      {RegisterTable::kHoldingRegisters, 0, 3, true},
      {RegisterTable::kHoldingRegisters, 2, 9, false},
      {RegisterTable::kHoldingRegisters, 10, 6, true},
      {RegisterTable::kHoldingRegisters, 15, 2, false},
      {RegisterTable::kDiscreteInputs, 0, 6, true},
      {RegisterTable::kDiscreteInputs, 1, 6, false},
      {RegisterTable::kDiscreteInputs, 0, 2000, false},
      // Ranges whose end overflows 16 bits must not wrap around into the map.
      {RegisterTable::kInputRegisters, 65535, 2, false},
      {RegisterTable::kInputRegisters, 0xFFFFFFFF, 2, false},
  };
  // Sums in 32 bits can wrap as well: 0xFFFFFFFF + 2 gives 1, which lies inside the first stretch.
  // A check that looks only at the computed end would let that range in.
  for (const auto& c : cases) {
    EXPECT_EQ(InMap(c.table, c.address, c.count), c.in) << c.address << "+" << c.count;
  }
}

// Values beyond the range stop at its ends. Plain narrowing would turn 32768 into -32768, and 2^40
// into 0, both of which look like valid readings.
TEST(RegisterMap, Int16RegistersSaturate) {
  const struct {
    std::int64_t value;
    std::uint16_t word;
  } cases[] = {{0, 0},
               {21, 21},
               {-1, 0xFFFF},
               {-3, 0xFFFD},
               {32767, 0x7FFF},
               {32768, 0x7FFF},
               {-32768, 0x8000},
               {-32769, 0x8000},
               {1LL << 40, 0x7FFF},
               {-(1LL << 40), 0x8000}};
  for (const auto& c : cases) EXPECT_EQ(Int16Register(c.value), c.word) << c.value;
}

TEST(RegisterMap, FloatsGoHighWordFirst) {
  const auto words = FloatRegisters(21.5f);  // 0x41AC0000
  EXPECT_EQ(words[0], 0x41AC);
  EXPECT_EQ(words[1], 0x0000);
  // Going there and back must restore the same float, so both directions have to agree on the word
  // order.
  const auto small = FloatRegisters(-1.1754944e-38f);  // 0x80800000 with a low word that is not 0
  EXPECT_EQ(FloatOfRegisters(small[0], small[1]), -1.1754944e-38f);
  EXPECT_EQ(FloatRegisters(1.0000001f)[1], 0x0001);  // 0x3F800001
  EXPECT_EQ(FloatOfRegisters(0x3F80, 0x0001), 1.0000001f);
}

TEST(RegisterMap, TargetRegistersOfTexts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* text;
    std::int32_t tenths;  // -32768: none
    float value;
  } cases[] = {
      {"20", 200, 20.0f},
      {"21,5", 215, 21.5f},
      {"-3,5", -35, -3.5f},
      {"21,3", 213, 21.3f},  // exact, though 21.3 x 10 in binary may fall below 213
      {"0,1", 1, 0.1f},
      {"21,39", 213, 21.39f},     // truncated, not rounded
      {"-21,39", -213, -21.39f},  // toward zero
      {"-0,05", 0, -0.05f},
      {" +2e1 ", 200, 20.0f},
      {",5", 5, 0.5f},
      {"1,25e1", 125, 12.5f},
      {"3276,7", 32767, 3276.7f},
      {"3276,75", 32767, 3276.75f},
      {"-3276,7", -32767, -3276.7f},
      {"3276,8", -32768, 3276.8f},  // out of range: no tenths, still a float
      {"-3276,8", -32768, -3276.8f},
      {"0000000000000000000000021,5", 215, 21.5f},
      {"0,0000000000000000000000000001", 0, 1e-28f},
      {"1e600", -32768, inf},  // a number for the plant, beyond float32
      {"-1e600", -32768, -inf},
      {"abc", -32768, nan},
      {"", -32768, nan},
      {"21.5", -32768, nan},  // not with "," as separator
  };
  // Tenths and float are two independent readings of one text: "21,39" gives 213 in tenths but
  // keeps 21.39 as a float, and "1e600" has no tenths though its float is infinity.
  for (const auto& c : cases) {
    const TargetRegisters r = TargetRegistersOf(c.text, U',');
    // Read as signed, the word 0x8000 becomes -32768, which marks a target without tenths. That is
    // why "-3276,8" cannot be given in tenths, although its number would fit 16 bits.
    EXPECT_EQ(static_cast<std::int16_t>(r.tenths), c.tenths) << c.text;
    // NaN compares unequal even to itself, so it needs a check of its own.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(r.value)) << c.text;
    } else {
      // Comparing bits also tells -0.0 from 0.0, which are equal as floats.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r.value), std::bit_cast<std::uint32_t>(c.value))
          << c.text;
    }
  }
  // The separator decides; one of several bytes as well.
  EXPECT_EQ(TargetRegistersOf("21.5", U'.').tenths, 215);
  // The escape takes exactly four hex digits, so the 5 after it is a digit of the text. In UTF-8
  // this separator is two bytes, and the reader has to step over both.
  EXPECT_EQ(TargetRegistersOf("21\u066B5", U'\u066B').tenths, 215);
}

// A plant fixture with a distinct value everywhere, to tell which register shows which.
class PlantImage : public testing::Test {
 protected:
  // periods[0] and stopped[1] keep their defaults on purpose: the tests expect 500 for the first
  // and a visible sign for the second.
  PlantImage() {
    plant.periods[1].SetInterval(1800);
    plant.periods[2].SetInterval(70000);
    plant.format.SetSeparator(U',');
    for (int i = 0; i < 3; ++i) {
      plant.valves[i].SetProgress(10 + i);
      plant.pumps[i].SetProgress(40 + i);
    }
    plant.stopped[0].SetVisible(false);
    plant.stopped[2].SetVisible(false);
    plant.valve_total = 203;
    // Temperatures are 20 plus the offset, so these give 21.5, -5.3 and just under 21. In double
    // the last sum would round to 21; only extended precision keeps it below, and truncation then
    // gives 20.
    plant.offsets = {1.5, -25.3, 0.9999999999999999};  // the last: 1 - 2^-53
    plant.targets[0].SetText("21,5");
    plant.targets[1].SetText("abc");
    plant.targets[2].SetText("-3,5");
    plant.flow.SetText("typed by the operator");
  }

  PlainPlant plant;
  // Must stay declared after plant: members are initialised in order of declaration, and this one
  // calls into plant.
  const PlantObjects& objects = plant.Objects();
};

// `at` is the register with the high word; the low word is in the next one.
float InputFloat(const RegisterImage& image, std::size_t at) {
  return FloatOfRegisters(image.input[at], image.input[at + 1]);
}

TEST_F(PlantImage, EveryInputRegister) {
  const RegisterImage image = ImageOf(objects, {false, true, false});
  // Flow is (40 + 41 + 42) / 3 = 41. The period of 70000 does not fit 16 bits and stops at 0xFFFF,
  // and -5.3 becomes -5, or 0xFFFB, since truncation goes toward zero.
  const std::uint16_t expected[14] = {
      10,  11,     12,      // openings
      40,  41,     42,      // pump gauges
      41,                   // flow: what the pumps deliver / 3, not the typed text
      203,                  // valve total
      500, 1800,   0xFFFF,  // periods, saturating
      21,  0xFFFB, 20,      // 21.5, -5.3 and 20.999... truncated toward zero in extended
  };
  for (std::size_t a = 0; a < 14; ++a) EXPECT_EQ(image.input[a], expected[a]) << "register " << a;
  // Registers 14 and 15 are the gap that the map refuses to read; the image keeps them at 0.
  EXPECT_EQ(image.input[14], 0);
  EXPECT_EQ(image.input[15], 0);
  EXPECT_EQ(InputFloat(image, 16), 21.5f);
  EXPECT_EQ(InputFloat(image, 18), -5.3f);
  EXPECT_EQ(InputFloat(image, 20), 21.0f);  // the nearest float32
  EXPECT_EQ(InputFloat(image, 22), 21.5f);
  EXPECT_TRUE(std::isnan(InputFloat(image, 24)));
  EXPECT_EQ(InputFloat(image, 26), -3.5f);
}

TEST_F(PlantImage, DiscreteInputsAndHoldingRegisters) {
  const RegisterImage image = ImageOf(objects, {false, true, false});
  // The first three are true where the stopped sign is hidden, which is branches 0 and 2. The last
  // three repeat the flags passed to ImageOf.
  EXPECT_EQ(image.discrete, (std::array<bool, 6>{true, false, true, false, true, false}));
  EXPECT_EQ(image.holding[0], 215);
  EXPECT_EQ(image.holding[1], 0x8000);
  EXPECT_EQ(image.holding[2], 0xFFDD);  // -35
  // The holding addresses between the two stretches stay 0, as nothing is mapped there.
  for (std::size_t a = 3; a < 10; ++a) EXPECT_EQ(image.holding[a], 0) << a;
  for (std::size_t a = 0; a < 6; ++a) {
    EXPECT_EQ(image.holding[10 + a], image.input[22 + a]) << "the same floats in both tables";
  }
}

TEST_F(PlantImage, TemperaturesSaturateAtTheEnds) {
  // The third sum is -39980: too low for a 16-bit register, which stops at 0x8000, but exact as a
  // float. The first is too large even for float32 and becomes infinity.
  plant.offsets = {1e300, -1e300, -40000.0};
  const RegisterImage image = ImageOf(objects, {});
  EXPECT_EQ(image.input[11], 0x7FFF);
  EXPECT_EQ(image.input[12], 0x8000);
  EXPECT_EQ(image.input[13], 0x8000);
  EXPECT_EQ(InputFloat(image, 16), std::numeric_limits<float>::infinity());
  EXPECT_EQ(InputFloat(image, 20), -39980.0f);
}

TEST_F(PlantImage, TargetsFollowTextAndSeparator) {
  EXPECT_EQ(ImageOf(objects, {}).holding[0], 215);
  plant.targets[0].SetText("22");
  EXPECT_EQ(ImageOf(objects, {}).holding[0], 220) << "a changed text is read again";
  plant.targets[0].SetText("22,5");
  EXPECT_EQ(ImageOf(objects, {}).holding[0], 225);
  // The text stays "22,5" here and only the separator changes. An image that reread targets only
  // when their text changed would still show 225.
  plant.format.SetSeparator(U'.');
  const RegisterImage image = ImageOf(objects, {});
  EXPECT_EQ(image.holding[0], 0x8000) << "a changed separator is read again";
  EXPECT_TRUE(std::isnan(InputFloat(image, 22)));
}

}  // namespace
}  // namespace jtx
