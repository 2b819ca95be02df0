#pragma once

#include <QString>

// Where the program's files are. Directory texts returned here end in "/".

// The directory of the running executable, ending in "/".
QString ExeDirectory();

// The directory part of an executable's full path: the text up to and including its last "/".
QString ExeDirectoryOf(const QString &executablePath);

// `path` unchanged when it is empty or already ends in "/"; otherwise `path` + "/".
QString IncludeTrailingSeparator(const QString &path);

// What decides the data directory; the caller fills it from the command line and the
// environment, tests fill it by hand.
struct DataDirectoryInputs {
    QString dataDirOption; // --data-dir as given, empty when absent
    QString exeDirectory;  // ExeDirectory()
    QString xdgDataHome;   // $XDG_DATA_HOME, empty when unset
    QString home;          // $HOME
};

// The data directory, ending in "/": --data-dir when given (made absolute against the working
// directory); else the executable's directory when it already holds draft.dat (a portable
// copy); else $XDG_DATA_HOME/tolvane, where an unset, empty or relative $XDG_DATA_HOME means
// $HOME/.local/share. Decides only; creates nothing.
QString chooseDataDirectory(const DataDirectoryInputs &inputs);

// The inputs of chooseDataDirectory for this process: ExeDirectory() and the environment.
DataDirectoryInputs currentDataDirectoryInputs(const QString &dataDirOption);

// Creates `directory` with its parents when missing. False, with a message naming the
// directory in `error`, when it cannot be created or is not a directory.
bool ensureDirectory(const QString &directory, QString *error);

// The data directory of this process (chooseDataDirectory over currentDataDirectoryInputs),
// created when missing. Empty, with the reason in `error`, when it cannot be created.
QString prepareDataDirectory(const QString &dataDirOption, QString *error);
