/*
 * Sends the interface's console messages to standard error, as plain text or printf-style
 * formatted text.
 */
#include "sensor_interface/console.h"

#include <cstdarg>
#include <cstdio>

namespace mirevo::interface_console {

void print(const char* text) { std::fputs(text, stderr); }

void printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The argument list must be started before this call and ended after it.
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace mirevo::interface_console
