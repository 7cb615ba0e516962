#pragma once

#include <QString>

#include <cstddef>
#include <optional>

class QThreadPool;

namespace jtx {

// What a trend window needs of the system before it may open, had while a refusal can still be
// told apart from a failure that Qt cannot survive.
//
// Qt's raster painting hands the parts of a large fill or image conversion to the threads of the
// global pool and waits for them. Qt 6.4 counts a pool thread that the system refused to start as
// running: the painting then waits for it for ever, and so would the pool at the end of the
// program. A chart's first painting starts such threads, and an idle one ends after 30 s and is
// started anew by the next painting. So the threads are first tried with threads of our own,
// which fail cleanly, and then started in the pool for good, the pool kept to them: it never
// starts another one.
//
// Returns the system's reason where it refuses the threads (the pool is left as it was), nothing
// once they run; after that at once. At most `count` threads, and no more than the pool allows.
std::optional<QString> KeepPaintingThreads(QThreadPool& pool, int count);
// The address space that keeping them takes, their stacks: none once they are kept.
std::size_t PaintingThreadsMemory(const QThreadPool& pool, int count);

// As many as Qt splits a fill into.
inline constexpr int kPaintingThreads = 4;

// Whether `bytes` more of address space and of committed memory can be had at the moment. Qt
// does not check most of its allocations, and crashes where one fails: so what a trend window
// will take is asked for first, all at once, while a refusal leaves everything as it was and
// some room for the report that says so.
bool MemoryLeft(std::size_t bytes);

// The module of the trend windows with Qt Charts and what it loads: about 4 MiB.
inline constexpr std::size_t kTrendModuleMemory = std::size_t{8} << 20;
// A trend window takes about 5 MiB as it is made and first drawn; the rest is left for the plant
// and the windows already open.
inline constexpr std::size_t kTrendWindowMemory = std::size_t{16} << 20;

}  // namespace jtx
