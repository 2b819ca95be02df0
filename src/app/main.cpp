#include "app/commandline.h"
#include "app/controlsocket.h"
#include "app/exchangecommand.h"
#include "app/program.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/uilanguage.h"
#include "platform/filelimit.h"
#include "store/pgstore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{

// The language of setinfo.ini's Language key, else the desktop's; read before anything is shown.
void speakTheChosenLanguage(QCoreApplication &app, const QString &dataDirectory)
{
    installUiTranslations(app, chooseUiLanguage(Settings(dataDirectory).readLanguage()));
}

} // namespace

int main(int argc, char **argv)
{
    // The command line is read before the application object exists, so that --help and
    // --version work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineOptions options = parseCommandLine(arguments);
    if (!options.ok()) {
        std::fprintf(stderr, "tolvane: %s\n%s", qPrintable(options.error),
                     qPrintable(commandLineUsage()));
        return 2;
    }
    if (options.showHelp) {
        std::fputs(qPrintable(commandLineUsage()), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("%s\n", qPrintable(versionText()));
        return 0;
    }

    if (options.exchange()) {
        // Export and import run without a window or a display.
        QCoreApplication app(argc, argv);
        const QString dataDirectory =
            chooseDataDirectory(currentDataDirectoryInputs(options.dataDirectory));
        speakTheChosenLanguage(app, dataDirectory);
        return exchangecommand::run(options, dataDirectory);
    }
    if (options.checkStore) {
        // The store named in setinfo.ini, reached or not; no window.
        QCoreApplication app(argc, argv);
        const QString dataDirectory =
            chooseDataDirectory(currentDataDirectoryInputs(options.dataDirectory));
        speakTheChosenLanguage(app, dataDirectory);
        QString report;
        const bool reached = checkStore(dataDirectory, &report);
        std::fprintf(reached ? stdout : stderr, "%s\n", qPrintable(report));
        return reached ? 0 : 1;
    }
    if (!options.emergency.isEmpty() || options.allClear) {
        // Only a message to the running copy: no window, no display needed.
        QCoreApplication app(argc, argv);
        return controlsocket::send(options.allClear ? QStringLiteral("allclear")
                                   : options.drill
                                       ? QStringLiteral("drill ") + options.emergency
                                       : QStringLiteral("emergency ") + options.emergency);
    }

    // As many open files as the system allows: the web page's connections are held well below
    // that, so that a bell's sound file can always be opened.
    filelimit::raiseToHard();
    // On X11, the shared-memory image path makes every repaint wait for a round trip to the X
    // server first (it may still be reading the last one): 30 times a second while the
    // visualiser runs, on the thread that also rings the bells. The plain upload waits for
    // nothing and costs no more for the panel's small rectangle. A value the user set stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    // Hiding the window to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    ProgramOptions programOptions;
    programOptions.dataDirectory =
        chooseDataDirectory(currentDataDirectoryInputs(options.dataDirectory));
    // The standard buttons and the file dialogs speak the language of the rest of the program.
    speakTheChosenLanguage(app, programOptions.dataDirectory);
    programOptions.clockStart = options.clockStart;
    programOptions.remoteControl = true;
    Program program(std::move(programOptions));
    if (program.start() != Program::Running)
        return 1;
    return program.exec();
}
