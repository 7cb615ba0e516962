#pragma once

#include <cstdio>
#include <string>

#include "rows/row_writer.h"
#include "sim/options.h"

namespace jtx {

// Makes the runs of the journal `options.replay` again, on the virtual clock, as fast as the
// machine allows: the same runs in the same order at the same plant times, with the same texts,
// faults and openings in between, and writes the rows `options` ask for to `out`: one after every
// run, or a sample at every multiple of --sample holding the plant after everything at or before
// it. Up to --until, the journal's end or until `stop_requested` says so. Returns false when the
// output could not be written; `failure` says why the journal could not be replayed
// ("'j.jsonl': line 7: ...").
bool RunReplay(const SimOptions& options, const OutputSink& out, std::string& failure,
               bool (*stop_requested)() = nullptr);

// Writes the journal's start, its target changes and its faults as the lesson file
// `options.lesson_out`. False with `failure` when the journal cannot be read or the file written.
bool WriteLessonOfJournal(const SimOptions& options, std::string& failure);

}  // namespace jtx
