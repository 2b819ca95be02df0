/*
 * Turns the argument list into a CommandLineOptions value in two passes: a loop that consumes the
 * options one by one, then a chain of checks on which of them may appear together. Trouble is
 * reported only through options.error; the first message ends the loop and switches off the
 * checks, so later steps cannot overwrite it. Fields filled before the error keep their values, so
 * a caller has to test ok() before acting on any of them. The usage and version texts are fixed
 * strings that are returned, not printed.
 */
#include "app/commandline.h"

#include "platform/clock.h"

namespace
{

// Splits "--name=value"; a plain "--name" gives no value.
bool splitOption(const QString &argument, QString *name, QString *value)
{
    // The first '=' is the separator, so a value may contain more of them: "--name=a=b" gives the
    // name "--name" and the value "a=b".
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // The value is not touched on this path, so the caller has to pass in an empty string.
    if (equals < 0) {
        *name = argument;
        return false;
    }
    *name = argument.left(equals);
    *value = argument.mid(equals + 1);
    // True also for "--data-dir=" with nothing after it. The caller thereby tells an empty value
    // from a missing one and does not take the next argument as the value.
    return true;
}

} // namespace

CommandLineOptions parseCommandLine(const QStringList &arguments)
{
    CommandLineOptions options;
    // Starts at 1 to skip the program name; an empty list simply gives no rounds and default
    // options.
    for (int i = 1; i < arguments.size() && options.ok(); ++i) {
        QString name;
        QString value;
        const bool inlineValue = splitOption(arguments.at(i), &name, &value);
        // This list has to agree with the branches below. An option that needs a value but is left
        // out here would see an empty one when written with a space, and its value would then be
        // parsed as an argument of its own.
        const bool takesValue =
            name == QLatin1String("--data-dir") || name == QLatin1String("--clock") ||
            name == QLatin1String("--export") || name == QLatin1String("--import") ||
            name == QLatin1String("--timetable") || name == QLatin1String("--name") ||
            name == QLatin1String("--emergency") || name == QLatin1String("--import-calendar") ||
            name == QLatin1String("--export-calendar");
        if (takesValue && !inlineValue) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("Option %1 needs a value").arg(name);
                break;
            }
            // The next argument is taken as it stands, even when it begins with '-': "--name
            // --help" sets the name "--help". From here on i points at the value, so messages
            // about these options use name and not arguments.at(i).
            value = arguments.at(++i);
        } else if (!takesValue && inlineValue &&
                   (name == QLatin1String("--help") || name == QLatin1String("--version") ||
                    name == QLatin1String("--all-clear") || name == QLatin1String("--drill") ||
                    name == QLatin1String("--check-store"))) {
            // Only the flags named in the condition get this message. An unknown name such as
            // "--foo=1" falls through to the last branches and is reported there in full.
            options.error =
                QStringLiteral("Option %1 takes no value: %2").arg(name, arguments.at(i));
            break;
        }

        if (name == QLatin1String("--data-dir")) {
            // An empty value still gets here through "--data-dir=" or an empty quoted argument. It
            // is refused because an empty dataDirectory means that the option was not given.
            if (value.isEmpty())
                options.error = QStringLiteral("Option --data-dir needs a directory");
            else
                options.dataDirectory = value;
        } else if (name == QLatin1String("--clock")) {
            // Stored before it is checked; after a failure clockStart stays invalid, so hasClock()
            // is false as well.
            options.clockStart = parseClockArgument(value);
            if (!options.clockStart.isValid())
                options.error = QStringLiteral("Invalid --clock value \"%1\": expected "
                                               "\"yyyy-mm-dd hh:nn:ss\"")
                                    .arg(value);
        } else if (name == QLatin1String("--export") || name == QLatin1String("--import") ||
                   name == QLatin1String("--timetable") || name == QLatin1String("--name") ||
                   name == QLatin1String("--import-calendar") ||
                   name == QLatin1String("--export-calendar")) {
            // One test serves all six options, because for their fields empty means "not given":
            // without it "--export=" would look as if no export had been asked for. The final else
            // is --name, the only one left. A repeated option overwrites its earlier value.
            if (value.isEmpty())
                options.error = QStringLiteral("Option %1 needs a value").arg(name);
            else if (name == QLatin1String("--export"))
                options.exportFile = value;
            else if (name == QLatin1String("--import"))
                options.importFile = value;
            else if (name == QLatin1String("--import-calendar"))
                options.calendarFile = value;
            else if (name == QLatin1String("--export-calendar"))
                options.calendarExportFile = value;
            else if (name == QLatin1String("--timetable"))
                options.timetableName = value;
            else
                options.newName = value;
        } else if (name == QLatin1String("--emergency")) {
            // Blanks around the name are dropped for the test and for the stored text, so "  " is
            // refused and " Fire " becomes "Fire"; blanks inside the name stay.
            if (value.trimmed().isEmpty())
                options.error = QStringLiteral("Option --emergency needs the emergency's name");
            else
                options.emergency = value.trimmed();
        } else if (name == QLatin1String("--all-clear")) {
            options.allClear = true;
        } else if (name == QLatin1String("--check-store")) {
            options.checkStore = true;
        } else if (name == QLatin1String("--drill")) {
            // May come before --emergency, since the pairing is checked only after the loop.
            options.drill = true;
        } else if (name == QLatin1String("--help")) {
            options.showHelp = true;
        } else if (name == QLatin1String("--version")) {
            options.showVersion = true;
        } else if (arguments.at(i).startsWith(QLatin1Char('-'))) {
            // The whole argument is quoted, with any "=value" part. A lone "-" also ends here,
            // while text without a leading dash is refused below, as there are no positional
            // arguments.
            options.error = QStringLiteral("Unknown option \"%1\"").arg(arguments.at(i));
        } else {
            options.error = QStringLiteral("Unexpected argument \"%1\"").arg(arguments.at(i));
        }
    }
    // Runs after the loop so that the order of the options does not matter. At most one conflict
    // is reported, the first in this chain: "--export a.csv --import b.csv --drill" names only the
    // export and import pair. The first three branches together leave at most one of the four file
    // options set, and exchangecommand::run() relies on that to pick a single job.
    if (options.ok() && !options.exportFile.isEmpty() && !options.importFile.isEmpty())
        options.error = QStringLiteral("Options --export and --import cannot be combined");
    else if (options.ok() && !options.calendarFile.isEmpty() &&
             (!options.exportFile.isEmpty() || !options.importFile.isEmpty()))
        options.error =
            QStringLiteral("Option --import-calendar cannot be combined with --export or --import");
    else if (options.ok() && !options.calendarExportFile.isEmpty() &&
             (!options.exportFile.isEmpty() || !options.importFile.isEmpty() ||
              !options.calendarFile.isEmpty()))
        options.error =
            QStringLiteral("Option --export-calendar cannot be combined with --export, --import or "
                           "--import-calendar");
    else if (options.ok() && !options.timetableName.isEmpty() && options.exportFile.isEmpty())
        options.error = QStringLiteral("Option --timetable needs --export");
    else if (options.ok() && !options.newName.isEmpty() && options.importFile.isEmpty())
        options.error = QStringLiteral("Option --name needs --import");
    else if (options.ok() && !options.emergency.isEmpty() && options.allClear)
        options.error = QStringLiteral("--emergency and --all-clear cannot be given together");
    else if (options.ok() && options.drill && options.emergency.isEmpty())
        options.error = QStringLiteral("Option --drill needs --emergency NAME");
    // --help and --version get no exemption from the checks above: "--help --drill" comes back
    // with an error and showHelp set.
    return options;
}

QString commandLineUsage()
{
    // The pieces join into one literal that already ends in a line feed. Nothing ties this text to
    // the parser, so a new option has to be added in both places; likewise exit 2 for an unknown
    // name has to match what controlsocket::send() returns.
    return QStringLiteral(
        "Usage: tolvane [--data-dir DIR] [--clock \"yyyy-mm-dd hh:nn:ss\"] [--help] [--version]\n"
        "       tolvane [--data-dir DIR] --export FILE.csv|FILE.json [--timetable NAME]\n"
        "       tolvane [--data-dir DIR] --import FILE.csv|FILE.json [--name NAME]\n"
        "       tolvane [--data-dir DIR] --import-calendar FILE.json|FILE.ics\n"
        "       tolvane [--data-dir DIR] --export-calendar FILE.json|FILE.ics\n"
        "       tolvane --emergency NAME [--drill] | --all-clear\n"
        "       tolvane [--data-dir DIR] --check-store\n"
        "\n"
        "  --data-dir DIR   keep setinfo.ini, draft.dat and the other data files in DIR\n"
        "  --clock TIME     run the schedule from this local time on instead of the system clock\n"
        "  --export FILE    write all timetables (or the one named by --timetable) to FILE\n"
        "  --import FILE    add the timetables of FILE as new timetables (--name renames a file's\n"
        "                   only timetable); a copy of draft.dat is taken first\n"
        "  --import-calendar FILE\n"
        "                   write the calendar of FILE into this store, all or nothing: a .json\n"
        "                   file's every rule (no-broadcast dates, special days, make-up days,\n"
        "                   terms, rotations), an .ics file's holidays, make-up workdays and\n"
        "                   special days; a copy of draft.dat is taken first\n"
        "                   (exit 3: the file was refused, 4: the store could not be written)\n"
        "  --export-calendar FILE\n"
        "                   write every calendar rule to FILE.json, or the no-broadcast dates and\n"
        "                   special days to FILE.ics as all-day events\n"
        "  --emergency NAME start the emergency announcement NAME in the running copy\n"
        "  --drill          with --emergency: record it as a drill (演练)\n"
        "  --all-clear      end the running copy's emergency (exit 2: unknown NAME)\n"
        "  --check-store    connect to the store named in setinfo.ini, print the result and exit\n"
        "                   (exit 1: not reached)\n"
        "  --help           show this text and exit\n"
        "  --version        show the version and exit\n");
}

QString versionText()
{
    // TOLVANE_VERSION has to be a macro that expands to a string literal, because it is joined to
    // the text at compile time.
    return QStringLiteral("Tolvane " TOLVANE_VERSION);
}
