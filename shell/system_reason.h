#pragma once

#include <QString>

namespace jtx {

// A system error (an errno) as the Czech window says it: our own text of each reason that saving
// or writing a file can meet, else the system's.
QString CzechSystemReason(int number);

}  // namespace jtx
