// Writes the autostart entry that the settings write for the program at the given path, into
// $XDG_CONFIG_HOME/autostart, and prints the entry's path. The package test reads it back.
#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only into a directory the caller names: never the autostart of a real home.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (argc != 2 || configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
        std::fprintf(stderr, "usage: XDG_CONFIG_HOME=/absolute/dir autostart_entry PROGRAM\n");
        return 2;
    }
    XdgAutostart autostart;
    if (!autostart.enable(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(autostart.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(autostart.entryPath()));
    return 0;
}
