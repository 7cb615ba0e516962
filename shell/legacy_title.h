#pragma once

class QWidget;

namespace jtx {

// Writes the caption of `window` into the legacy title property WM_NAME as Latin-1 text (type
// STRING), which is what old tools and window managers read, under any locale. Qt writes that
// property in the encoding of the program's locale, so that under the C locale "topení" reads
// "topenÃ­". The modern title _NET_WM_NAME stays Qt's, in UTF-8. A caption that Latin-1 cannot
// hold, and a window that is not an X11 window yet, are left alone.
void WriteLegacyWindowName(QWidget& window);

}  // namespace jtx
