#pragma once

#include <QString>

struct CommandLineOptions;

// The administrators' --export, --import, --import-calendar and --export-calendar, run without
// a window.
namespace exchangecommand
{
enum ExitCode {
    Done = 0,
    FileRefused = 3, // the file cannot be read, is not a timetable or calendar file, or would
                     // not import
    StoreFailed = 4, // the store could not be opened, copied or written
};
// Runs the command of `options` on the store in `dataDir`; messages go to stdout and stderr.
int run(const CommandLineOptions &options, const QString &dataDir);
} // namespace exchangecommand
