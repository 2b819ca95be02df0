#pragma once

#include <QtGlobal>

// The process's limit of open files. Debian starts a desktop program with a soft limit of 1024
// under a far higher hard one; the program raises the soft limit at start, and everything that
// holds descriptors for others (the web page's connections) is bounded well below it, so that
// a bell's sound file can always be opened.
namespace filelimit
{

// Raises the soft limit of open files to the hard limit. Returns the soft limit in force
// afterwards (unchanged when the raise was refused), or -1 when it cannot be read.
qint64 raiseToHard();

// The soft limit of open files now in force; -1 when it cannot be read.
qint64 current();

} // namespace filelimit
