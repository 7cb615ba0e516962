#include <QWidget>

#include <memory>

#include "drawing/pictures.h"
#include "fieldbus_qt/window_bus.h"
#include "screen/top.h"
#include "shell/program.h"
#include "shell/signals.h"

int main(int argc, char** argv) {
  // Before anything else: a quit signal during the start-up ends the program at once with 0.
  jtx::HaltOnQuitSignals();
  // Only --modbus is read; the address is had before anything shows.
  std::unique_ptr<jtx::PlantBus> bus;
  if (const auto refused = jtx::ListenFromArguments(argc, argv, bus)) return *refused;
  return jtx::Main(argc, argv, [&bus] {
    jtx::ProgramParts parts;
    parts.icon = jtx::ApplicationIcon();
    parts.create_form = [&bus](const jtx::FormContext& c) -> std::unique_ptr<QWidget> {
      auto form = std::make_unique<jtx::TForm1>(c.timers, c.errors, c.format, c.logical_dpi);
      if (bus) jtx::WindowBus::Serve(*form, std::move(bus));
      return form;
    };
    return parts;
  });
}
