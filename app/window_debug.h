#pragma once
// The sub-windows' and title bars' debug lines (their states, the titles the
// style draws): Qt debug output, shown on the terminal only when asked:
// QT_LOGGING_RULES="mirevo.window.debug=true".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(windowDebug)
