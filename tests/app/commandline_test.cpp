/*
 * Checks how a list of command-line arguments becomes a CommandLineOptions value, and which lists
 * are refused. The tests hand plain argument lists to a small helper and compare the fields of the
 * result, or look for the faulty argument in its error text. No program is started and no state is
 * shared, so the tests can run in any order. The last test covers the version line and the usage
 * text.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

namespace
{

// Puts a program name in front, since parseCommandLine takes the list as a program receives it,
// with its own name first. The list is passed by value, so a caller's const table row stays as it
// was.
CommandLineOptions parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("tolvane"));
    return parseCommandLine(arguments);
}

TEST(CommandLine, AcceptsItsOptions)
{
    const CommandLineOptions none = parse({});
    EXPECT_TRUE(none.ok());
    EXPECT_TRUE(none.dataDirectory.isEmpty());
    EXPECT_FALSE(none.hasClock());
    EXPECT_FALSE(none.showHelp);
    EXPECT_FALSE(none.showVersion);

    const CommandLineOptions all = parse(
        {"--data-dir", "/tmp/bells", "--clock", "2026-01-05 07:59:58", "--help", "--version"});
    ASSERT_TRUE(all.ok()) << all.error.toStdString();
    EXPECT_EQ(all.dataDirectory, QStringLiteral("/tmp/bells"));
    EXPECT_EQ(all.clockStart, QDateTime(QDate(2026, 1, 5), QTime(7, 59, 58)));
    EXPECT_TRUE(all.showHelp);
    EXPECT_TRUE(all.showVersion);

    // The joined form with an equals sign must fill the same fields as the form with the value in
    // a separate argument.
    const CommandLineOptions joined = parse({"--data-dir=/d", "--clock=2026-12-31 23:59:59"});
    ASSERT_TRUE(joined.ok()) << joined.error.toStdString();
    EXPECT_EQ(joined.dataDirectory, QStringLiteral("/d"));
    EXPECT_EQ(joined.clockStart, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
}

TEST(CommandLine, EmergencyAndAllClearForTheRunningCopy)
{
    EXPECT_EQ(parse({"--emergency", "火警疏散"}).emergency, QStringLiteral("火警疏散"));
    EXPECT_EQ(parse({"--emergency=封闭校园"}).emergency, QStringLiteral("封闭校园"));
    const CommandLineOptions clear = parse({"--all-clear"});
    EXPECT_TRUE(clear.ok());
    EXPECT_TRUE(clear.allClear);
    EXPECT_TRUE(clear.emergency.isEmpty());
    const CommandLineOptions check = parse({"--data-dir", "/srv/bells", "--check-store"});
    EXPECT_TRUE(check.ok());
    EXPECT_TRUE(check.checkStore);
    EXPECT_FALSE(parse({"--all-clear"}).checkStore);
    EXPECT_FALSE(parse({"--emergency", "火警疏散"}).drill);
    // Both orders are valid, yet a lone --drill is an error in the table below, so that error can
    // only be decided once the whole list has been read.
    for (const QStringList &args : {QStringList{"--emergency", "火警疏散", "--drill"},
                                    QStringList{"--drill", "--emergency=火警疏散"}}) {
        const CommandLineOptions drill = parse(args);
        EXPECT_TRUE(drill.ok()) << drill.error.toStdString();
        EXPECT_TRUE(drill.drill);
        EXPECT_EQ(drill.emergency, QStringLiteral("火警疏散"));
    }
}

TEST(CommandLine, ErrorsNameTheFaultyArgument)
{
    // Each row pairs a list with the text its error must contain. A malformed clock value is
    // quoted itself: an hour needs two digits, and 30 February is no date. A missing, empty or
    // blank value names its option instead. --help does not hide a later unknown option, and
    // --import-calendar is named whether it comes before or after the option it clashes with.
    const struct {
        QStringList arguments;
        const char *named;
    } cases[] = {
        {{"--clock", "2026-01-05 7:59:58"}, "2026-01-05 7:59:58"},
        {{"--clock", "2026-02-30 08:00:00"}, "2026-02-30 08:00:00"},
        {{"--clock=tomorrow"}, "tomorrow"},
        {{"--clock"}, "--clock"},
        {{"--data-dir"}, "--data-dir"},
        {{"--data-dir="}, "--data-dir"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"-x"}, "-x"},
        {{"stray"}, "stray"},
        {{"--version=2"}, "--version"},
        {{"--help", "--bogus"}, "--bogus"},
        {{"--emergency"}, "--emergency"},
        {{"--emergency", "  "}, "--emergency"},
        {{"--all-clear=yes"}, "--all-clear"},
        {{"--check-store=now"}, "--check-store"},
        {{"--emergency", "火警疏散", "--all-clear"}, "--all-clear"},
        {{"--drill"}, "--drill"},
        {{"--all-clear", "--drill"}, "--drill"},
        {{"--emergency", "火警疏散", "--drill=yes"}, "--drill"},
        {{"--import-calendar"}, "--import-calendar"},
        {{"--import-calendar="}, "--import-calendar"},
        {{"--import-calendar", "h.ics", "--import", "t.csv"}, "--import-calendar"},
        {{"--export", "t.csv", "--import-calendar=h.ics"}, "--import-calendar"},
    };
    for (const auto &c : cases) {
        const CommandLineOptions options = parse(c.arguments);
        EXPECT_FALSE(options.ok()) << c.arguments.join(' ').toStdString();
        // Only the named part is compared, so the wording around it may change freely.
        EXPECT_TRUE(options.error.contains(QString::fromUtf8(c.named)))
            << options.error.toStdString();
    }
}

TEST(CommandLine, UsageAndVersion)
{
    // The exact text is compared, so a new version number has to be entered here as well.
    EXPECT_EQ(versionText(), QStringLiteral("Tolvane 3.30"));
    const QString usage = commandLineUsage();
    for (const char *option : {"--data-dir", "--clock", "--help", "--version", "--import-calendar"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

} // namespace
