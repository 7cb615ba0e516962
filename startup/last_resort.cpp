/*
 * Turns an exception into a report and delivers it by whatever means still works. ShowLastResort
 * builds the text, tries the box and falls back to stderr, while the terminate handler goes
 * straight to stderr and ends the process. When building the text throws, a shorter one formatted
 * in a stack buffer takes its place.
 */
#include "startup/last_resort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

#include "plant/exceptions.h"
#include "shell/program_names.h"

namespace jtx {
namespace {

// The text when not even it could be made: building it only fails for want of memory.
void WriteOutOfMemory(std::uint32_t address) noexcept {
  char text[128];
  std::snprintf(text, sizeof text, "Exception EOutOfMemory in module %s at %08X.\nOut of memory.",
                program_invocation_short_name, static_cast<unsigned>(address));
  WriteLastResort(text);
}

[[noreturn]] void OnTerminate() {
  // Null when terminate was reached without an exception in flight; the generic text is used then.
  const std::exception_ptr error = std::current_exception();
  const std::uint32_t address = CodeOffset(reinterpret_cast<const void*>(&OnTerminate));
  try {
    WriteLastResort(error != nullptr ? LastResortText(ExceptionClassName(error), ModuleName(),
                                                      address, ExceptionMessage(error))
                                     : LastResortText("Exception", ModuleName(), address,
                                                      "Abnormal program termination"));
  } catch (...) {
    WriteOutOfMemory(address);
  }
  // Skips destructors and atexit handlers, which could fail again in this state; a terminate
  // handler must not return either.
  std::_Exit(1);
}

}  // namespace

void ShowLastResort(const std::exception_ptr& error, std::uint32_t address) noexcept {
  ShowLastResort(error, address, &ShowLastResortBox);
}

void ShowLastResort(const std::exception_ptr& error, std::uint32_t address,
                    const LastResortBox& box) noexcept {
  std::string text;
  try {
    text =
        LastResortText(ExceptionClassName(error), ModuleName(), address, ExceptionMessage(error));
  } catch (...) {
    WriteOutOfMemory(address);
    return;
  }
  // The text is complete by now, so a box that throws only sends control on to stderr.
  try {
    if (QCoreApplication::instance() != nullptr && box) {
      box(text);
      return;
    }
  } catch (...) {
  }
  WriteLastResort(text);
}

void ShowLastResortBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                  QString::fromStdString(text), QMessageBox::Ok);
  // Left to detect the format itself, Qt could take angle brackets in a message for markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void WriteLastResort(std::string_view text) noexcept {
  // The precision bounds the output, since a string_view need not end in a null character.
  std::fprintf(stderr, "%s: Application Error: %.*s\n", kProgramName, static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
}

void InstallLastResortTerminate() {
  std::set_terminate(&OnTerminate);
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
  // "Disk full" gains a full stop, "Disk full." stays as it is, and an empty message leaves the
  // text ending in the line break.
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

std::string ModuleName() {
  // Qt knows the file path only while an application object exists; before that the C library's
  // name serves.
  if (QCoreApplication::instance() != nullptr) {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) return QFileInfo(path).fileName().toStdString();
  }
  return program_invocation_short_name;
}

std::uint32_t CodeOffset(const void* code) {
  Dl_info info{};
  if (code == nullptr || dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return 0;
  const auto offset =
      reinterpret_cast<std::uintptr_t>(code) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // Relative to the load base, the value does not change with where the system loads the module:
  // code at 0x555555556A10 with base 0x555555554000 gives 0x2A10, shown as 00002A10.
  return static_cast<std::uint32_t>(offset);
}

}  // namespace jtx
