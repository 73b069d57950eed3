// Ends a start-up run at the first paint of its main window: prints the
// CLOCK_MONOTONIC time in nanoseconds once that paint has finished, then
// ends the process at once, so that both programs measured stop alike.
#pragma once

void ReportFirstPaint(const char* windowName);
