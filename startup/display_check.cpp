#include "startup/display_check.h"

#ifdef JTX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace jtx {

std::optional<std::string> DisplayProblem(const std::function<const char*(const char*)>& getenv,
                                          const std::function<bool(const char*)>& can_open_x) {
  const auto value = [&getenv](const char* name) {
    const char* v = getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  const std::string platform = value("QT_QPA_PLATFORM");
  // Another platform was asked for by name: Qt decides, and a failure is caught as it starts.
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return std::nullopt;
  const std::string display = value("DISPLAY");
  if (display.empty()) {
    if (platform.empty() && !value("WAYLAND_DISPLAY").empty()) return std::nullopt;
    return "cannot open a window: no display (DISPLAY is not set)";
  }
  if (!can_open_x(display.c_str()))
    return "cannot open a window: cannot open display \"" + display + "\"";
  return std::nullopt;
}

bool CanOpenXDisplay(const char* name) {
#ifdef JTX_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return ok;
#else
  // Without libxcb the start of Qt's own platform tells, through StartupMessages.
  (void)name;
  return true;
#endif
}

}  // namespace jtx
