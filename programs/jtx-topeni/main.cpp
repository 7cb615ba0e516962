#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "accessibility/form.h"
#include "drawing/pictures.h"
#include "fieldbus/address.h"
#include "fieldbus/plant_bus.h"
#include "fieldbus_qt/window_bus.h"
#include "screen/top.h"
#include "shell/program_names.h"
#include "startup/program.h"
#include "startup/signals.h"
#include "startup/window_options.h"
#include "tasks/standard_descriptors.h"
#include "trend_host/trend_host.h"
#include "trend_host/trend_module.h"

#include "session.h"

// A trend request names the trend of the same place.
static_assert(static_cast<int>(jtx::TrendRequest::kBranch1) ==
              static_cast<int>(jtx::TrendKind::kBranch1));
static_assert(static_cast<int>(jtx::TrendRequest::kBranch3) ==
              static_cast<int>(jtx::TrendKind::kBranch3));
static_assert(static_cast<int>(jtx::TrendRequest::kPumps) ==
              static_cast<int>(jtx::TrendKind::kPumps));

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a socket must never take the number of standard output.
  if (!jtx::OpenStandardDescriptors(jtx::kProgramName)) return 1;
  // Before anything else: a quit signal during the start-up ends the program at once with 0.
  jtx::HaltOnQuitSignals();
  const jtx::ParsedWindowOptions parsed =
      jtx::ParseWindowOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "%s: %s\n", jtx::kProgramName, parsed.error.c_str());
    return 2;
  }
  const jtx::WindowOptions& options = *parsed.options;
  if (options.help || options.version) {
    std::fputs(options.help ? jtx::kWindowUsage : jtx::kWindowVersion, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // A lesson that cannot be run is refused before anything shows, like a bad option.
  std::string lesson_error;
  const std::unique_ptr<jtx::WindowSession> session =
      jtx::WindowSession::Prepare(options, lesson_error);
  if (!session) {
    std::fprintf(stderr, "%s: %s\n", jtx::kProgramName, lesson_error.c_str());
    return 2;
  }
  // The Modbus address is had before anything shows.
  std::unique_ptr<jtx::PlantBus> bus;
  if (options.modbus) {
    std::string error;
    const auto address = jtx::ParseBusAddress(*options.modbus, error);
    if (!address) {
      std::fprintf(stderr, "%s: --modbus: %s\n", jtx::kProgramName, error.c_str());
      return 2;
    }
    bus = jtx::PlantBus::Listen(*address, error);
    if (!bus) {
      std::fprintf(stderr, "%s: %s\n", jtx::kProgramName, error.c_str());
      return 1;
    }
  }
  return jtx::Main(argc, argv, [&bus, &session] {
    jtx::ProgramParts parts;
    parts.icon = jtx::ApplicationIcon();
    if (const auto separator = session->Separator()) {
      parts.read_separator = [separator] { return *separator; };
    }
    parts.create_form = [&bus, &session](const jtx::FormContext& c) -> std::unique_ptr<QWidget> {
      // Before the form: Qt keeps the first accessible it makes of an object, ours only once
      // the factories are in place.
      jtx::InstallFormAccessibility();
      auto form = std::make_unique<jtx::TForm1>(c.timers, c.errors, c.format, c.logical_dpi);
      jtx::DescribeForAssistiveTechnology(*form);
      // The tasks have just started: the trends' plant time begins here. They go with the form.
      auto* trends = new jtx::TrendHost(
          form->Plant(), jtx::TrendViewsFromModule(QStringLiteral(JTX_TREND_MODULE)), form.get());
      trends->SetClearArea(form->ClientArea());
      trends->SetReport(c.report);
      form->AddRunObserver(trends);
      form->SetTrendRequestHandler([trends](jtx::TrendRequest request) {
        trends->Open(static_cast<jtx::TrendKind>(request));
      });
      jtx::PlantBus* served = nullptr;
      if (bus) {
        served = &jtx::WindowBus::Serve(*form, std::move(bus), session->Bus(), session->Faults(),
                                        session->Outside())
                      .Bus();
      }
      session->Attach(*form, *trends, served, c);
      return form;
    };
    return parts;
  });
}
