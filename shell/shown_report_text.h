#pragma once

#include <QString>

namespace jtx {

// The part of a report's text that its box shows: all of an ordinary message; of a very long
// one the head and the ending, with long runs without blanks broken into lines.
QString ShownReportText(const QString& text);

}  // namespace jtx
