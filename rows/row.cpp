#include "rows/row.h"

namespace jtx {

PlantRow RowOf(const PlantObjects& plant, std::uint64_t t_ms, std::string_view task,
               std::string_view report) {
  PlantRow row;
  row.t_ms = t_ms;
  row.task = task;
  for (std::size_t i = 0; i < 3; ++i) {
    row.openings[i] = plant.valves[i]->Progress();
    row.offsets[i] = *plant.offsets[i];
    row.readouts[i] = plant.readouts[i]->Text();
    row.intervals[i] = plant.periods[i]->Interval();
    row.pumps[i] = plant.pumps[i]->Progress();
    row.stopped[i] = plant.stopped[i]->Visible();
    row.targets[i] = plant.targets[i]->Text();
  }
  row.flow = plant.flow->Text();
  row.report = report;
  return row;
}

}  // namespace jtx
