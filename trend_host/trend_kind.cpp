/*
 * Gives each trend window its Czech title.
 */
#include "trend_host/trend_kind.h"

namespace jtx {

QString TrendTitle(TrendKind kind) {
  switch (kind) {
    case TrendKind::kBranch1:
      return QStringLiteral("Průběh – větev 1");
    case TrendKind::kBranch2:
      return QStringLiteral("Průběh – větev 2");
    case TrendKind::kBranch3:
      return QStringLiteral("Průběh – větev 3");
    // Leaves the switch for the shared return below, so the function ends in a title for any
    // value.
    case TrendKind::kPumps:
      break;
  }
  return QStringLiteral("Průběh – čerpadla");
}

}  // namespace jtx
