#include <QWidget>

#include <memory>

#include "drawing/pictures.h"
#include "screen/top.h"
#include "shell/program.h"
#include "shell/signals.h"

int main(int argc, char** argv) {
  // Before anything else: a quit signal during the start-up ends the program at once with 0.
  jtx::HaltOnQuitSignals();
  return jtx::Main(argc, argv, [] {
    jtx::ProgramParts parts;
    parts.icon = jtx::ApplicationIcon();
    parts.create_form = [](const jtx::FormContext& c) -> std::unique_ptr<QWidget> {
      return std::make_unique<jtx::TForm1>(c.timers, c.errors, c.format, c.logical_dpi);
    };
    return parts;
  });
}
