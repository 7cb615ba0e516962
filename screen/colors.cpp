#include "screen/colors.h"

#include <QGuiApplication>

#include <array>
#include <optional>

namespace jtx {
namespace {

struct SchemeEntry {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// The desktop scheme's colours by index, expressed in the roles of a Qt palette.
std::optional<SchemeEntry> SchemeEntryOf(int index) {
  constexpr auto A = QPalette::Active;
  constexpr auto I = QPalette::Inactive;
  constexpr auto D = QPalette::Disabled;
  static constexpr std::array<SchemeEntry, 31> kScheme{{
      {A, QPalette::Button},           // 0 scroll bar
      {A, QPalette::Dark},             // 1 desktop
      {A, QPalette::Highlight},        // 2 active caption
      {I, QPalette::Highlight},        // 3 inactive caption
      {A, QPalette::Window},           // 4 menu
      {A, QPalette::Base},             // 5 window
      {A, QPalette::Shadow},           // 6 window frame
      {A, QPalette::WindowText},       // 7 menu text
      {A, QPalette::Text},             // 8 window text
      {A, QPalette::HighlightedText},  // 9 caption text
      {A, QPalette::Button},           // 10 active border
      {A, QPalette::Button},           // 11 inactive border
      {A, QPalette::Mid},              // 12 application workspace
      {A, QPalette::Highlight},        // 13 highlight
      {A, QPalette::HighlightedText},  // 14 highlight text
      {A, QPalette::Button},           // 15 button face
      {A, QPalette::Dark},             // 16 button shadow
      {D, QPalette::Text},             // 17 grey text
      {A, QPalette::ButtonText},       // 18 button text
      {I, QPalette::HighlightedText},  // 19 inactive caption text
      {A, QPalette::Light},            // 20 button highlight
      {A, QPalette::Shadow},           // 21 3-D dark shadow
      {A, QPalette::Midlight},         // 22 3-D light
      {A, QPalette::ToolTipText},      // 23 hint text
      {A, QPalette::ToolTipBase},      // 24 hint background
      {A, QPalette::NoRole},           // 25 unassigned
      {A, QPalette::Link},             // 26 hot light
      {A, QPalette::Highlight},        // 27 active caption gradient
      {I, QPalette::Highlight},        // 28 inactive caption gradient
      {A, QPalette::Highlight},        // 29 menu highlight
      {A, QPalette::Window},           // 30 menu bar
  }};
  constexpr int kUnassigned = 25;
  if (index < 0 || index >= static_cast<int>(kScheme.size()) || index == kUnassigned) {
    return std::nullopt;
  }
  return kScheme[static_cast<std::size_t>(index)];
}

}  // namespace

QColor ResolveColor(TColor color, const QPalette& palette) {
  if (IsSystemColor(color)) {
    const auto entry = SchemeEntryOf(static_cast<int>(color & 0xFF));
    if (!entry) return QColor(0, 0, 0);
    // Only the 8-bit channels reach the screen; finer palette colours would never compare equal.
    const QColor scheme = palette.color(entry->group, entry->role);
    return QColor(scheme.red(), scheme.green(), scheme.blue());
  }
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QColor ResolveColor(TColor color) {
  return ResolveColor(color, QGuiApplication::palette());
}

}  // namespace jtx
