/*
 * Translates an errno into Czech by a linear search of a fixed table, and hands whatever the table
 * lacks to the C library.
 */
#include "shell/system_reason.h"

#include <cerrno>
#include <cstring>

namespace jtx {
namespace {

// One row of the table: the errno macro, so that the platform's own number applies, and UTF-8 text
// without a final full stop.
struct CzechReason {
  int number;
  const char* text;
};

// The reasons a save or a write can meet, as the Czech window says them.
constexpr CzechReason kCzechReasons[] = {
    {ENOSPC, "Na zařízení není volné místo"},
    {EDQUOT, "Byla překročena disková kvóta"},
    {EACCES, "Přístup odepřen"},
    {EPERM, "Operace není povolena"},
    {EROFS, "Systém souborů je jen pro čtení"},
    {ENOENT, "Soubor nebo adresář neexistuje"},
    {ENOTDIR, "Část cesty není adresář"},
    {EISDIR, "Je to adresář"},
    {ENAMETOOLONG, "Název souboru je příliš dlouhý"},
    {EFBIG, "Soubor je příliš velký"},
    {EIO, "Chyba vstupu nebo výstupu"},
    {EEXIST, "Soubor již existuje"},
    {EMFILE, "Program má otevřeno příliš mnoho souborů"},
    {ENFILE, "V systému je otevřeno příliš mnoho souborů"},
    {EBUSY, "Zařízení nebo prostředek je zaneprázdněn"},
    {ETXTBSY, "Soubor je právě používán"},
    {ELOOP, "Příliš mnoho úrovní symbolických odkazů"},
    {ENOMEM, "Nedostatek paměti"},
    {EPIPE, "Čtenář roury skončil"},
    {ENXIO, "Zařízení nebo adresa neexistuje"},
    {ENODEV, "Zařízení neexistuje"},
    {ESTALE, "Soubor na síťovém disku už neexistuje"},
    {EINVAL, "Neplatný argument"},
};

}  // namespace

QString CzechSystemReason(int number) {
  for (const CzechReason& reason : kCzechReasons) {
    if (reason.number == number) return QString::fromUtf8(reason.text);
  }
  // strerror answers in the encoding of the program's locale, which need not be UTF-8, hence the
  // different conversion. A number without a row, such as ECONNRESET, ends up here.
  return QString::fromLocal8Bit(std::strerror(number));
}

}  // namespace jtx
