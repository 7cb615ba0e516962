#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

#include "fieldbus/plant_bus.h"
#include "plant/values.h"
#include "tasks/plant_tasks.h"

namespace jtx {

class TForm1;

// The operator window's plant on the fieldbus. The server answers reads on threads of its own
// from the image published here after every run of a task and every change of a target's text,
// so that no socket traffic reaches the user-interface thread, where it would delay the tasks'
// ticks. Writes come over as ordinary events and are applied to the target edits exactly as if
// typed, in batches spaced so that the lowest-priority ticks always find the loop idle between
// them. A child of the form: it goes with it.
class WindowBus : public QObject {
 public:
  // The least time between two batches of writes.
  static constexpr int kBatchSpacingMs = 10;

  // Serves the plant of `form` through `bus` from now on; with an instructor, clients may switch
  // `faults` (those the form's plant carries), with outside control drive the valves `outside`
  // names. The bus stays the returned object's, for whoever listens to its writes.
  static WindowBus& Serve(TForm1& form, std::unique_ptr<PlantBus> bus, BusOptions options = {},
                          PlantFaults* faults = nullptr, OutsideControl* outside = nullptr);
  PlantBus& Bus() const { return *bus_; }

  ~WindowBus() override;

 protected:
  bool event(QEvent* event) override;

 private:
  WindowBus(TForm1& form, std::unique_ptr<PlantBus> bus, BusOptions options, PlantFaults* faults,
            OutsideControl* outside);
  void ApplyWrites();

  std::unique_ptr<PlantBus> bus_;
  std::array<TextValue*, 3> targets_{};
  QTimer spacing_;
  QElapsedTimer since_batch_;
};

}  // namespace jtx
