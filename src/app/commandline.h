#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the command line asked for:
//   tolvane [--data-dir DIR] [--clock "yyyy-mm-dd hh:nn:ss"] [--help] [--version]
//   tolvane --emergency NAME [--drill] | --all-clear   (sent to the running copy)
//   tolvane [--data-dir DIR] --check-store
//   tolvane [--data-dir DIR] --export FILE [--timetable NAME] | --import FILE [--name NAME]
//   tolvane [--data-dir DIR] --import-calendar FILE.json|FILE.ics
//   tolvane [--data-dir DIR] --export-calendar FILE.json|FILE.ics
// Options take their value as the next argument or after "=" (--data-dir=DIR).
struct CommandLineOptions {
    QString dataDirectory; // empty when --data-dir was not given
    QDateTime clockStart;  // valid only when --clock was given: the rehearsal clock's start
    bool showHelp = false;
    bool showVersion = false;
    QString exportFile;         // --export FILE: write timetables to FILE and exit
    QString importFile;         // --import FILE: add the timetables of FILE and exit
    QString timetableName;      // --timetable NAME: with --export, only this timetable
    QString newName;            // --name NAME: with --import, the imported timetable's name
    QString calendarFile;       // --import-calendar FILE: write the calendar of FILE and exit
    QString calendarExportFile; // --export-calendar FILE: write the calendar to FILE and exit
    QString emergency;          // --emergency NAME: the preset the running copy is to start
    bool drill = false;         // --drill: with --emergency, the emergency is recorded as a drill
    bool allClear = false;      // --all-clear: the running copy ends its emergency
    bool checkStore = false;    // --check-store: connect to the configured store, print, exit
    QString error; // empty when the command line is fine; otherwise names the faulty argument

    bool ok() const { return error.isEmpty(); }
    bool hasClock() const { return clockStart.isValid(); }
    bool exchange() const
    {
        return !exportFile.isEmpty() || !importFile.isEmpty() || !calendarFile.isEmpty() ||
               !calendarExportFile.isEmpty();
    }
};

// Parses the arguments after the program name (arguments.first() is the program and is
// skipped). Never exits and prints nothing; the caller shows usage, version or error.
CommandLineOptions parseCommandLine(const QStringList &arguments);

// The usage text printed for --help, several lines ending in a line feed.
QString commandLineUsage();

// "Tolvane 3.30".
QString versionText();
