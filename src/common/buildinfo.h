#pragma once

#include <QDateTime>

// Build time of the program, compiled in.
QDateTime ProgramBuildTime();
// The build time as the classic date-time number (days since 30 December 1899, UTC).
double ProgramBuildDate();
