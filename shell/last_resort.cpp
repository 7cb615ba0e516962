/*
 * Turns an escaped exception and a code address into one plain sentence plus the exception's
 * message, and holds the caller in a modal box until the user closes it.
 */
#include "shell/last_resort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>

#include <cstdio>

#include <dlfcn.h>

#include "plant/exceptions.h"
#include "shell/program_names.h"

namespace jtx {

void ShowLastResort(const std::exception_ptr& error, std::uint32_t address) {
  const std::string text =
      LastResortText(ExceptionClassName(error), ModuleName(), address, ExceptionMessage(error));
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                  QString::fromStdString(text), QMessageBox::Ok);
  // Qt would otherwise guess the format, and a message that looks like HTML would lose its tags on
  // screen.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

std::string LastResortText(std::string_view class_name, std::string_view module,
                           std::uint32_t address, std::string_view message) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(address));
  std::string text = "Exception ";
  text += class_name;
  text += " in module ";
  text += module;
  text += " at ";
  text += hex;
  text += ".\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

std::string ModuleName() {
  const QString path = QCoreApplication::applicationFilePath();
  if (!path.isEmpty()) return QFileInfo(path).fileName().toStdString();
  return kProgramName;
}

std::uint32_t CodeOffset(const void* code) {
  Dl_info info{};
  // dladdr finds the loaded file that holds the address; with a base of 0x400000, code at 0x401A2B
  // gives 0x1A2B, which LastResortText prints as 00001A2B.
  if (code == nullptr || dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return 0;
  const auto offset =
      reinterpret_cast<std::uintptr_t>(code) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint32_t>(offset);
}

}  // namespace jtx
