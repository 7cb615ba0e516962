#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace jtx {

// Shows the last-resort report's text; throws when it cannot.
using LastResortBox = std::function<void(const std::string& text)>;

// The report of a failure that escaped the start-up: a modal stop box captioned "Application
// Error" with one OK button and the text of LastResortText. `address` stands for the place of
// the failure. Returns once the box is closed. Where no box can be shown (no QApplication, or
// showing one fails as well, as it may when memory has run out), the text goes to stderr
// instead. Never throws.
void ShowLastResort(const std::exception_ptr& error, std::uint32_t address) noexcept;
void ShowLastResort(const std::exception_ptr& error, std::uint32_t address,
                    const LastResortBox& box) noexcept;
// The box itself. Needs a QApplication.
void ShowLastResortBox(const std::string& text);

// The last-resort report on stderr: "<program>: Application Error: " and the text. Allocates
// nothing of its own, so that it works when memory has run out.
void WriteLastResort(std::string_view text) noexcept;

// From then on an exception that nothing can catch (one that leaves a function that must not
// throw, inside the toolkit as well) ends the program with exit code 1 and the last-resort text
// on stderr, instead of an abort.
void InstallLastResortTerminate();

// The last-resort report's text: "Exception <class> in module <module> at <address>." then a
// line break and the message, with "." added unless it is empty or already ends in ".".
std::string LastResortText(std::string_view class_name, std::string_view module,
                           std::uint32_t address, std::string_view message);
// The program file's name without its folder.
std::string ModuleName();
// Where `code` lies relative to the start of the program file in memory; 0 when unknown.
std::uint32_t CodeOffset(const void* code);

}  // namespace jtx
