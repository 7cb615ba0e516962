#pragma once

#include <cstddef>
#include <vector>

namespace jtx {

// The clocks' rule for which countdown fires next: the one due first; of those due at the same
// moment, the one started last (the highest handle). `countdowns` must not be empty; each has a
// `due` and a `handle`.
template <class Countdown>
std::size_t FirstDue(const std::vector<Countdown>& countdowns) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < countdowns.size(); ++i) {
    const Countdown& c = countdowns[i];
    const Countdown& b = countdowns[best];
    // Without branches: which countdown is due first changes from tick to tick.
    const bool first = (c.due < b.due) | ((c.due == b.due) & (c.handle > b.handle));
    best = first ? i : best;
  }
  return best;
}

}  // namespace jtx
