/*
 * Copies a window's caption into its X11 WM_NAME property over Qt's own connection, after checking
 * that there is an X11 connection, a created top-level window and a caption of Latin-1 characters
 * only. Without xcb support it does nothing.
 */
#include "shell/legacy_title.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

#include <cstdint>

#ifdef JTX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#endif

namespace jtx {
namespace {

// Surrogates lie above 0xFF too, so characters outside the basic plane are refused.
bool FitsLatin1(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) return false;
  }
  return true;
}

}  // namespace

void WriteLegacyWindowName(QWidget& window) {
#if defined(JTX_HAVE_XCB) && QT_CONFIG(xcb)
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return;
  // Checked before winId(), which would otherwise create the native window as a side effect.
  if (!window.testAttribute(Qt::WA_WState_Created) || !window.isWindow()) return;
  const QString title = window.windowTitle();
  if (!FitsLatin1(title)) return;
  const QByteArray latin1 = title.toLatin1();
  xcb_connection_t* connection = x11->connection();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(latin1.size()), latin1.constData());
  // xcb only queues the request; the flush sends it now.
  xcb_flush(connection);
#else
  (void)window;
  (void)&FitsLatin1;
#endif
}

}  // namespace jtx
