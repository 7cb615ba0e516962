#pragma once

#include <QString>

#include <array>

namespace jtx {

// The four trends: a heating branch each, and the pump group.
enum class TrendKind { kBranch1, kBranch2, kBranch3, kPumps };
inline constexpr std::array<TrendKind, 4> kTrendKinds{TrendKind::kBranch1, TrendKind::kBranch2,
                                                      TrendKind::kBranch3, TrendKind::kPumps};

// "Průběh – větev 1" .. "Průběh – čerpadla".
QString TrendTitle(TrendKind kind);

}  // namespace jtx
