/*
 * Checks the journal reader against itself: the input is read into a header and a list of events,
 * the events are held to the journal's rules, and the whole is written out and read again. The two
 * readings are compared as values, not as text, so an input may be spelled differently from what
 * the writer produces. A refusal counts as agreement as long as its message is well formed.
 */
#include "journal_oracle.h"

#include <cctype>
#include <vector>

#include "journal/journal.h"

namespace jtx::oracle {
namespace {

struct Read {
  JournalReadResult result;
  std::vector<JournalHeader> headers;
  std::vector<JournalEvent> events;
};

Read ReadAll(std::string_view input) {
  Read read;
  read.result = ReadJournal(
      input, [&](const JournalHeader& h) { read.headers.push_back(h); },
      [&](const JournalEvent& e) {
        read.events.push_back(e);
        // True asks the reader to go on, so that all events are collected.
        return true;
      });
  return read;
}

// "line N: " with N from 1, or a whole-input reason.
bool NamesItsLine(const std::string& error) {
  if (error.starts_with("a line longer than") || error.starts_with("cannot be read")) return true;
  if (!error.starts_with("line ")) return false;
  std::size_t at = 5;
  const std::size_t start = at;
  while (at < error.size() && std::isdigit(static_cast<unsigned char>(error[at]))) ++at;
  return at > start && error[start] != '0' && error.substr(at, 2) == ": ";
}

// `before` is the time of the preceding event; equal times are allowed.
std::optional<std::string> BrokenRule(const JournalEvent& e, std::uint64_t before) {
  if (e.t_ms < before) return "an event going back in time";
  switch (e.kind) {
    case JournalEvent::Kind::kRun:
      if (e.task >= kPlantTasks.size()) return "a run of no task";
      break;
    case JournalEvent::Kind::kFault:
    case JournalEvent::Kind::kMagnitude:
      if (!FaultExists(e.fault.kind, e.fault.index)) return "a fault that is none";
      // The magnitude counts only when the fault is switched on.
      if (e.kind == JournalEvent::Kind::kFault && e.fault.on &&
          !MagnitudeFits(e.fault.kind, e.fault.magnitude)) {
        return "a magnitude out of its range";
      }
      if (e.kind == JournalEvent::Kind::kMagnitude && !MagnitudeFits(e.fault.kind, e.magnitude)) {
        return "a magnitude out of its range";
      }
      break;
    case JournalEvent::Kind::kTarget:
    case JournalEvent::Kind::kOutside:
    case JournalEvent::Kind::kOpening:
      if (e.index > 2) return "an event of no branch";
      if (e.opening < 0 || e.opening > 100) return "an opening out of 0..100";
      break;
    case JournalEvent::Kind::kEnd:
      if (e.until_ms > e.t_ms) return "an end before the samples it went up to";
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> JournalDisagreement(std::string_view input) {
  const Read read = ReadAll(input);
  if (!read.result.ok) {
    if (!NamesItsLine(read.result.error)) return "a refusal without its line: " + read.result.error;
    return std::nullopt;
  }
  if (read.headers.size() != 1) return "a journal accepted without its one header";
  // Zero lets the first event have any time.
  std::uint64_t before = 0;
  for (const JournalEvent& e : read.events) {
    if (const auto broken = BrokenRule(e, before)) return *broken;
    before = e.t_ms;
  }
  std::string written = JournalLine(read.headers[0]);
  for (const JournalEvent& e : read.events) written += JournalLine(e);
  const Read again = ReadAll(written);
  if (!again.result.ok) return "the journal written again is refused: " + again.result.error;
  if (again.headers != read.headers || again.events != read.events) {
    return "the journal written again reads otherwise:\n" + written;
  }
  return std::nullopt;
}

bool JournalAccepted(std::string_view input) {
  return ReadAll(input).result.ok;
}

}  // namespace jtx::oracle
