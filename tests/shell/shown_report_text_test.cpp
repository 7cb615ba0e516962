/*
 * Checks that ShownReportText returns a short report unchanged and cuts huge ones down to a
 * bounded size, number of lines and word length while keeping their beginning and ending. All the
 * huge texts go through one set of checks, so another shape of text needs only another row.
 */
#include "shell/shown_report_text.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace jtx {
namespace {

TEST(ShownReportText, KeepsOrdinaryTextsAndBoundsHugeOnes) {
  const QString ordinary = QStringLiteral("'abc def' is not a valid floating point value.");
  EXPECT_EQ(ShownReportText(ordinary), ordinary);

  const QString ending = QStringLiteral("' is not a valid floating point value.");
  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"a megabyte of words", "'" + QString("ab cd ").repeated(170000) + ending},
      {"a megabyte without blanks", "'" + QString("x").repeated(1 << 20) + ending},
      {"ten thousand lines", "'" + QString("line\n").repeated(10000) + ending},
      {"characters beyond the basic plane",
       "'" + QString::fromUcs4(U"\U0001F321").repeated(5000) + ending},
  };
  for (const Case& c : cases) {
    const QString shown = ShownReportText(c.text);
    // QString::size counts UTF-16 units, so the character beyond the basic plane counts as two
    // here.
    EXPECT_LE(shown.size(), 700) << c.name;
    EXPECT_TRUE(shown.startsWith(c.text.left(20))) << c.name;
    EXPECT_TRUE(shown.endsWith(ending)) << c.name;
    EXPECT_LE(shown.count(QLatin1Char('\n')), 12) << c.name;
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
      // The text without blanks holds a run of 1048576 letters, so it passes only if that run is
      // cut or broken up.
      for (const QString& word : line.split(QLatin1Char(' '))) EXPECT_LE(word.size(), 80) << c.name;
    }
    // No half of a surrogate pair is left on its own.
    for (qsizetype i = 0; i < shown.size(); ++i) {
      // A cut counted in units can fall inside a pair.
      if (shown[i].isHighSurrogate()) {
        EXPECT_TRUE(i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) << c.name;
      } else if (shown[i].isLowSurrogate()) {
        EXPECT_TRUE(i > 0 && shown[i - 1].isHighSurrogate()) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace jtx
