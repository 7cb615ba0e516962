#pragma once

namespace jtx {

// Opens /dev/null (`null_device`) on each standard descriptor (input, output, error) that is
// closed, as in a program started with `>&-`: else the next descriptor the program opens, such as
// a listening socket, would take that number and get what is meant for standard output. Input
// is opened for reading, output and error for writing; what goes there is lost, as `>&-` asks.
// Call first thing in main, before anything opens a descriptor. False, after one line on stderr
// naming `program`, the descriptor and the reason, when the device cannot be opened.
bool OpenStandardDescriptors(const char* program, const char* null_device = "/dev/null");

}  // namespace jtx
