/*
 * Brings Modbus writes from the server's threads over to the user-interface thread and applies
 * them there in spaced batches. A posted event announces waiting writes; its handler either
 * applies them at once or arms the timer, and both ways end in the routine that restarts the
 * spacing clock.
 */
#include "fieldbus_qt/window_bus.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

#include "screen/top.h"

namespace jtx {
namespace {

const QEvent::Type kWritesWaiting = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

WindowBus& WindowBus::Serve(TForm1& form, std::unique_ptr<PlantBus> bus, BusOptions options,
                            PlantFaults* faults, OutsideControl* outside) {
  return *new WindowBus(form, std::move(bus), options, faults, outside);
}

WindowBus::WindowBus(TForm1& form, std::unique_ptr<PlantBus> bus, BusOptions options,
                     PlantFaults* faults, OutsideControl* outside)
    : QObject(&form), bus_(std::move(bus)), targets_(form.TargetTexts()) {
  form.AddRunObserver(bus_.get());
  spacing_.setSingleShot(true);
  connect(&spacing_, &QTimer::timeout, this, &WindowBus::ApplyWrites);
  // From the server's threads: an ordinary posted event, one per batch.
  bus_->Start(
      form.Plant(), [this] { QCoreApplication::postEvent(this, new QEvent(kWritesWaiting)); },
      options, BusPlant{targets_, faults, outside});
}

WindowBus::~WindowBus() {
  // While the form is in its own QObject destructor this cast yields null, and its observer list
  // is left alone.
  if (auto* form = qobject_cast<TForm1*>(parent())) form->RemoveRunObserver(bus_.get());
  // The server's threads are gone before the events they could post would find no receiver.
  bus_->Stop();
}

bool WindowBus::event(QEvent* event) {
  if (event->type() != kWritesWaiting) return QObject::event(event);
  // An event that finds the timer running leaves its writes to that timeout. 4 ms after a batch,
  // the timer is set for 6.
  if (!spacing_.isActive()) {
    const qint64 waited = since_batch_.isValid() ? since_batch_.elapsed() : kBatchSpacingMs;
    if (waited >= kBatchSpacingMs) {
      ApplyWrites();
    } else {
      spacing_.start(static_cast<int>(kBatchSpacingMs - waited));
    }
  }
  return true;
}

void WindowBus::ApplyWrites() {
  since_batch_.start();
  bus_->ApplyWrites(targets_);
}

}  // namespace jtx
