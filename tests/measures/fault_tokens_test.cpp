/*
 * Checks how ReadFaultTokens takes the text of one column apart, handing each token to a callback
 * and returning a message when something is wrong. The flag says which column it is, a branch's or
 * the pumps', and the same token can be good in one and refused in the other.
 */
#include "measures/fault_tokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jtx {
namespace {

struct Read {
  std::vector<FaultToken> tokens;
  std::optional<std::string> error;
};

// No error means that the whole text was read; the tokens are kept in the order in which they
// came.
Read ReadAll(std::string_view text, bool pumps) {
  Read read;
  read.error = ReadFaultTokens(text, pumps, [&](const FaultToken& t) { read.tokens.push_back(t); });
  return read;
}

// Every token the simulator writes, in one column, reads as its kind and magnitude.
TEST(FaultTokens, ReadsEveryTokenOfABranchAndOfThePumps) {
  const Read branch = ReadAll(
      "heat_load=-0.05 sensor_bias=1.5 sensor_noise=0.2 sensor_frozen valve_stuck valve_slow=3 "
      "external",
      false);
  // The message is evaluated only if the assertion fails, and then there is an error to
  // dereference.
  ASSERT_FALSE(branch.error) << *branch.error;
  ASSERT_EQ(branch.tokens.size(), 7u);
  // "external" belongs in a branch's column but is none of the fault kinds, so its token has no
  // kind.
  const std::optional<FaultKind> kinds[] = {FaultKind::kHeatLoad,
                                            FaultKind::kSensorBias,
                                            FaultKind::kSensorNoise,
                                            FaultKind::kSensorFrozen,
                                            FaultKind::kValveStuck,
                                            FaultKind::kValveSlow,
                                            std::nullopt};
  // No magnitude for a token written without a value, which differs from a magnitude of 0.
  const std::optional<double> magnitudes[] = {-0.05,        1.5, 0.2,         std::nullopt,
                                              std::nullopt, 3.0, std::nullopt};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(branch.tokens[i].kind, kinds[i]) << i;
    EXPECT_EQ(branch.tokens[i].magnitude, magnitudes[i]) << i;
  }
  EXPECT_EQ(branch.tokens[0].text, "heat_load=-0.05");

  const Read pumps = ReadAll("converter_fault pump_fails=2 pump_fails=3", true);
  ASSERT_FALSE(pumps.error) << *pumps.error;
  ASSERT_EQ(pumps.tokens.size(), 3u);
  // converter_fault carries no number and still names pump 1. For pump_fails the number is kept as
  // written, 2 for pump 2, not turned into an index from 0.
  EXPECT_EQ(pumps.tokens[0].pump, 1u);
  EXPECT_EQ(pumps.tokens[1].kind, FaultKind::kPumpFails);
  EXPECT_EQ(pumps.tokens[1].pump, 2u);
  EXPECT_EQ(pumps.tokens[2].pump, 3u);

  // An empty column is good in both modes: no tokens and no error.
  EXPECT_TRUE(ReadAll("", false).tokens.empty());
  EXPECT_FALSE(ReadAll("", true).error);
}

// A token that is no fault of its column is refused with what is wrong with it.
TEST(FaultTokens, RefusesWhatNoColumnHolds) {
  struct Case {
    std::string_view text;
    bool pumps;
    std::string_view says;
  };
  // Numbers are read strictly: a plus sign, inf or a trailing letter is refused, and valve_slow
  // takes whole numbers only. A fault may not come twice even with another magnitude, while
  // pump_fails counts as repeated only for the same pump.
  const Case cases[] = {
      {"bogus", false, "'bogus' is not a fault or disturbance of a branch"},
      {"heat_load", false, "needs its magnitude"},
      {"heat_load=", false, "not a number"},
      {"heat_load=abc", false, "not a number"},
      {"heat_load=+0.1", false, "not a number"},
      {"heat_load=inf", false, "not a number"},
      {"heat_load=0.1x", false, "not a number"},
      {"heat_load=2", false, "out of the range"},
      {"valve_slow=2.5", false, "out of the range"},
      {"valve_stuck=1", false, "takes no value"},
      {"external=1", false, "takes no value"},
      {"heat_load=0.1 heat_load=0.2", false, "comes twice"},
      {"pump_fails=2", false, "not a fault or disturbance of a branch"},
      {"external", true, "not a pump's fault"},
      {"valve_stuck", true, "not a pump's fault"},
      {"pump_fails=1", true, "pump 2 or 3"},
      {"pump_fails", true, "pump 2 or 3"},
      {"converter_fault=1", true, "takes no value"},
      {"pump_fails=2 pump_fails=2", true, "comes twice"},
  };
  for (const Case& c : cases) {
    const Read read = ReadAll(c.text, c.pumps);
    // Asserted, because the next line dereferences the error.
    ASSERT_TRUE(read.error) << c.text;
    EXPECT_NE(read.error->find(c.says), std::string::npos) << c.text << ": " << *read.error;
  }
  // Both pumps may fail at once: one token of each pump.
  EXPECT_FALSE(ReadAll("pump_fails=2 pump_fails=3", true).error);
}

}  // namespace
}  // namespace jtx
