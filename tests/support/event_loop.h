#pragma once

#include <functional>

namespace jtx::testing {

// Runs the event loop for about `ms` milliseconds.
void RunFor(int ms);
// Runs the event loop until `done` holds or `timeout_ms` has passed; returns `done()`.
bool RunUntil(const std::function<bool()>& done, int timeout_ms);
// Gives the loop `passes` passes without waiting.
void RunPasses(int passes);
// Two passes: what a shown or changed widget posted, and the paint that queues, are done.
void Settle();

// After QCoreApplication::exit outside the main loop Qt would end every later loop at once;
// one pass of the main loop clears that.
void ClearQuit();

}  // namespace jtx::testing
