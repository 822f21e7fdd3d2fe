#pragma once
// The interface's console messages ("Socket2.0 init suc!", "connect
// success!", "recv tcp time out", "client close = 0", ...). They go to
// standard error, unbuffered: a program that uses the library keeps its
// standard output to itself, and the messages mix with nothing it prints.
namespace mirevo::interface_console {

void print(const char* text);
void printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace mirevo::interface_console
