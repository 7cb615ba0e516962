#include "shell/shown_report_text.h"

namespace jtx {
namespace {

// The most of a report's text that the box shows. A pasted megabyte would otherwise make the
// box taller and wider than the screen and hold the whole thread up while it is laid out; the
// text itself stays in the edit, so nothing is lost.
constexpr qsizetype kShownCharacters = 600;
constexpr qsizetype kShownTail = 80;
constexpr int kShownLines = 12;
constexpr qsizetype kShownRun = 80;  // characters without a blank before a line is broken

}  // namespace

QString ShownReportText(const QString& text) {
  QString shown = text;
  if (text.size() > kShownCharacters || text.count(QLatin1Char('\n')) >= kShownLines) {
    QString head = text.left(kShownCharacters - kShownTail);
    for (qsizetype i = 0, lines = 0; i < head.size(); ++i) {
      if (head[i] == QLatin1Char('\n') && ++lines == kShownLines - 2) {
        head.truncate(i);
        break;
      }
    }
    QString tail = text.right(kShownTail);
    if (const qsizetype nl = tail.lastIndexOf(QLatin1Char('\n')); nl >= 0) tail = tail.mid(nl + 1);
    if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
    if (!tail.isEmpty() && tail.front().isLowSurrogate()) tail.remove(0, 1);
    shown = head + QStringLiteral(" \u2026 ") + tail;
  }
  // A long run without blanks cannot be word-wrapped: break it for the box.
  QString wrapped;
  wrapped.reserve(shown.size() + shown.size() / kShownRun);
  qsizetype run = 0;
  for (const QChar c : shown) {
    // A surrogate pair counts as two when its first half comes, so it is never split.
    const qsizetype width = c.isHighSurrogate() ? 2 : c.isLowSurrogate() ? 0 : 1;
    if (c.isSpace()) {
      run = -1;
    } else if (width > 0 && run + width > kShownRun) {
      wrapped += QLatin1Char('\n');
      run = 0;
    }
    run += width;
    wrapped += c;
  }
  return wrapped;
}

}  // namespace jtx
