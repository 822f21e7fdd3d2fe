/*
 * Defines the logging category for the windows' debug lines, declared in the header.
 */
#include "app/window_debug.h"

// Info messages and above show by default; debug lines stay hidden unless enabled.
Q_LOGGING_CATEGORY(windowDebug, "mirevo.window", QtInfoMsg)
