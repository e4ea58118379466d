#pragma once

class QCommandLineParser;

namespace talvent
{

// The history for scripts, without a window:
//   Talvent --history-csv FILE --clock N --from YYYY-MM-DDTHH:MM --to YYYY-MM-DDTHH:MM
// writes clock N's minutes from --from (included) to --to (excluded), local times, as CSV with
// "," and "." to FILE.

// Adds the options, so the program's --help lists them too.
void addHistoryOptions(QCommandLineParser &parser);
// Whether the command line asks for the history instead of the window.
bool wantsHistoryCsv(int argc, char *argv[]);
// Runs it under a QCoreApplication: 0 when the file is written, 2 with a one-line message on
// standard error for bad arguments, an unreadable store or a file that cannot be written.
int runHistoryCsv(int argc, char *argv[]);

} // namespace talvent
