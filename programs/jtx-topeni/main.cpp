#include <QWidget>

#include <memory>

#include "drawing/pictures.h"
#include "fieldbus_qt/window_bus.h"
#include "screen/top.h"
#include "shell/program.h"

int main(int argc, char** argv) {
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
