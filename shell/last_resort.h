#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace jtx {

// The report of a failure that escaped the start-up: a modal stop box captioned "Application
// Error" with one OK button and the text of LastResortText. `address` stands for the place of
// the failure. Needs a QApplication; returns once the box is closed.
void ShowLastResort(const std::exception_ptr& error, std::uint32_t address);

// The last-resort report's text: "Exception <class> in module <module> at <address>." then a
// line break and the message, with "." added unless it is empty or already ends in ".".
std::string LastResortText(std::string_view class_name, std::string_view module,
                           std::uint32_t address, std::string_view message);
// The program file's name without its folder.
std::string ModuleName();
// Where `code` lies relative to the start of the program file in memory; 0 when unknown.
std::uint32_t CodeOffset(const void* code);

}  // namespace jtx
