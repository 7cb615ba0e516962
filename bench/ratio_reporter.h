#pragma once

// What the console reporter prints, then each figure against its reference of the same run, in a
// table that bench/run.sh reads (the lines after "figure").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace jtx {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    const char* figure;
    const char* reference;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      failed_ = failed_ || run.error_occurred;
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      ns_[run.benchmark_name()] =
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  bool Failed() const { return failed_; }

  // Every figure against its reference, where both ran.
  void PrintRatios(std::initializer_list<Pair> pairs) const {
    std::printf("\n%-36s %12s  %-36s %12s %8s\n", "figure", "time", "reference", "time", "ratio");
    for (const Pair& p : pairs) {
      const auto figure = ns_.find(p.figure);
      const auto reference = ns_.find(p.reference);
      if (figure == ns_.end() || reference == ns_.end()) continue;
      std::printf("%-36s %9.2f us  %-36s %9.2f us %7.2fx\n", p.figure, figure->second / 1e3,
                  p.reference, reference->second / 1e3, figure->second / reference->second);
    }
  }

 private:
  std::map<std::string, double> ns_;
  bool failed_ = false;
};

}  // namespace jtx
