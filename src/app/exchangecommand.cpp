/*
 * Carries out one import or export of timetables or of the calendar and returns the exit code for
 * it. run() opens the store, picks the job from the options and hands the open TDM down. The
 * imports share one order that has to be kept: read and check the file, look for a reason to
 * refuse, back the store up, write, and only then record a change note; calendar imports finally
 * tell the running copy. A refused file or request gives FileRefused, while a failed backup, store
 * access or output file gives StoreFailed. Results go to stdout and errors to stderr.
 */
#include "app/exchangecommand.h"

#include "app/commandline.h"
#include "app/controlsocket.h"
#include "calendar/calendarexchange.h"
#include "calendar/icsimport.h"
#include "editing/changenotes.h"
#include "store/backup.h"
#include "store/exchange.h"
#include "store/storeerror.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace
{
// 268,435,456 bytes; a file of exactly this size is still accepted. The limit is tested before
// readAll(), so a larger file is never loaded into memory.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

void say(FILE *to, const QString &text)
{
    // The text is passed as an argument and not as the format, so a '%' in a path or name prints
    // as it is. The conversion follows the locale's encoding.
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

int exportTo(TDM &tdm, const QString &path, Exchange::Format format, const QString &only)
{
    const QList<Exchange::Timetable> timetables = Exchange::readTimetables(tdm, only);
    // An empty list is an error only when a name was asked for. Without --timetable it is written
    // out as it is, and the export counts as done.
    if (!only.isEmpty() && timetables.isEmpty()) {
        say(stderr,
            QCoreApplication::translate("exchangecommand", "tolvane: 没有名为 \"%1\" 的作息时间表")
                .arg(only));
        return exchangecommand::FileRefused;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at any of these three steps leaves an existing file at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(Exchange::write(timetables, format)) < 0 ||
        !file.commit()) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: 不能写入 %1: %2")
                        .arg(path, file.errorString()));
        return exchangecommand::StoreFailed;
    }
    int entries = 0;
    for (const Exchange::Timetable &t : timetables)
        entries += t.entries.size();
    say(stdout,
        QCoreApplication::translate("exchangecommand", "已导出 %1 个作息时间表, %2 条铃声到 %3")
            .arg(timetables.size())
            .arg(entries)
            .arg(path));
    return exchangecommand::Done;
}

// The store is copied into backups/ first; no copy, no import.
bool backUpBeforeImport(TDM &tdm)
{
    // The backup directory is derived from the folder that holds the database file, not from the
    // current directory.
    const StoreBackup::Result copy = StoreBackup::backupNow(
        tdm.Conn1(), StoreBackup::directoryOf(QFileInfo(tdm.databasePath()).absolutePath()),
        QDate::currentDate(), true);
    // Tests for failure and not for success: any other outcome lets the import go on.
    if (copy.outcome != StoreBackup::Outcome::Failed)
        return true;
    say(stderr,
        QCoreApplication::translate("exchangecommand", "tolvane: 导入前的备份失败, 没有导入: %1")
            .arg(copy.error));
    return false;
}

int importFrom(TDM &tdm, const QString &path, Exchange::Format format, const QString &newName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: 不能读取 %1: %2")
                        .arg(path, file.errorString()));
        return exchangecommand::FileRefused;
    }
    if (file.size() > kMaxFileBytes) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 太大").arg(path));
        return exchangecommand::FileRefused;
    }
    const Exchange::Parsed parsed = Exchange::parse(file.readAll(), format);
    // Two copies are kept. The renamed one is what the refusal check and the final counts look at,
    // so the check sees the name that will be stored; importTimetables() gets the parsed one and
    // applies newName itself.
    Exchange::Parsed named = parsed;
    // A rename needs exactly one timetable. A file that did not parse is left alone here, and the
    // checks below deal with it.
    if (!newName.isEmpty() && named.ok() && named.timetables.size() == 1)
        named.timetables.first().name = newName;
    const QString refusal = Exchange::importRefusal(tdm, named);
    // The second half catches a rename that was skipped above: with --name and a file of three
    // timetables, the refusal may be empty and the import still has to stop. When both apply, the
    // refusal's own text is shown.
    if (!refusal.isEmpty() || (!newName.isEmpty() && parsed.timetables.size() != 1)) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 没有导入: %2")
                        .arg(path, refusal.isEmpty() ? QCoreApplication::translate(
                                                           "exchangecommand",
                                                           "只有一个作息时间表的文件才能改名导入")
                                                     : refusal));
        return exchangecommand::FileRefused;
    }
    // Placed after the checks so that a refused file causes no backup, and before the write so
    // that the copy holds the old state.
    if (!backUpBeforeImport(tdm))
        return exchangecommand::StoreFailed;
    try {
        const QString again = Exchange::importTimetables(tdm, parsed, newName);
        // A returned text means that the import was refused at the moment of writing, a thrown
        // StoreError that the store failed; the two give different exit codes.
        if (!again.isEmpty()) {
            say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 没有导入: %2")
                            .arg(path, again));
            return exchangecommand::FileRefused;
        }
    } catch (const StoreError &e) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 没有导入: %2")
                        .arg(path, e.message()));
        return exchangecommand::StoreFailed;
    }
    int entries = 0;
    for (const Exchange::Timetable &t : named.timetables)
        entries += t.entries.size();
    // Reached only after a successful import, so refused or failed attempts leave no note.
    changenotes::note(tdm, QStringLiteral("导入作息时间表"), {},
                      QStringLiteral("%1（%2 条铃声）").arg(path).arg(entries),
                      changenotes::kCommandLine);
    say(stdout, QCoreApplication::translate("exchangecommand", "已导入 %1 个作息时间表, %2 条铃声")
                    .arg(named.timetables.size())
                    .arg(entries));
    return exchangecommand::Done;
}

bool isJson(const QString &path)
{
    // Only the end of the name counts, in any case: "Plan.JSON" is JSON. What a false result means
    // is up to the caller: importCalendar() then reads the file as ICS, while exportCalendar()
    // still insists on ".ics".
    return path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

// The running copy, over draft.dat, is told to decide today again; one on a database server
// follows the change by itself.
void tellRunningCopy()
{
    // Returns nothing because the calendar is already stored by now: whatever the running copy
    // says cannot change the exit code. When no copy is reached, neither branch below prints
    // anything, as that is a normal case. The request may block for some seconds if a copy runs
    // but stays silent.
    const controlsocket::Reply reply = controlsocket::ask(QStringLiteral("calendar"));
    if (reply.answer == QLatin1String("ok"))
        say(stdout,
            QCoreApplication::translate("exchangecommand", "正在运行的 Tolvane 已读入新的校历"));
    else if (reply.reached)
        say(stderr,
            QCoreApplication::translate(
                "exchangecommand", "tolvane: 正在运行的 Tolvane 没有读入新的校历 (%1), 它在下次"
                                   "启动或换日时读入")
                .arg(reply.answer.isEmpty()
                         ? QCoreApplication::translate("exchangecommand", "没有回答")
                         : reply.answer));
}

int importJsonCalendar(TDM &tdm, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: 不能读取 %1: %2")
                        .arg(path, file.errorString()));
        return exchangecommand::FileRefused;
    }
    // The JSON form shares its size limit with the ICS form, and it too is tested before the file
    // is read.
    if (file.size() > calendar::kMaxIcsBytes) {
        say(stderr,
            QCoreApplication::translate("exchangecommand", "tolvane: %1 太大, 没有导入").arg(path));
        return exchangecommand::FileRefused;
    }
    const calendar::ParsedRules parsed = calendar::parseJson(file.readAll());
    if (!parsed.error.isEmpty()) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 没有导入: %2")
                        .arg(path, parsed.error));
        return exchangecommand::FileRefused;
    }
    // Fetched once and used for both the plan and the write, so both judge the file against the
    // same list of names.
    const QStringList timetables = tdm.timetableNames();
    calendar::ImportPlan plan;
    try {
        // Gives either a refusal or the list of changes. A StoreError here is a failure of the
        // store and not a fault of the file, hence the other exit code.
        plan = calendar::planImport(tdm.Conn1(), parsed.rules, timetables);
    } catch (const StoreError &e) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 没有导入: %2")
                        .arg(path, e.message()));
        return exchangecommand::StoreFailed;
    }
    if (!plan.refusal.isEmpty()) {
        say(stderr, QCoreApplication::translate("exchangecommand",
                                                "tolvane: %1 没有导入, 什么也没有写入: %2")
                        .arg(path, plan.refusal));
        return exchangecommand::FileRefused;
    }
    // Printed before the backup and the write, so the user has seen the list even if one of those
    // steps fails.
    say(stdout, QCoreApplication::translate("exchangecommand", "将改动 %1 项，%2 项原来就是这样：")
                    .arg(plan.changes.size())
                    .arg(plan.unchanged));
    for (const QString &line : plan.changes)
        say(stdout, line);
    // With nothing to change there is no backup, no note and no message to the running copy, and
    // the import still counts as done. A file whose rules are all in the store already ends here.
    if (plan.changes.isEmpty())
        return exchangecommand::Done;
    if (!backUpBeforeImport(tdm))
        return exchangecommand::StoreFailed;
    try {
        // Takes the rules and not the plan, and may still refuse them. Such a refusal is reported
        // in the same words as one found while planning, but by now a backup has been made.
        const QString again = calendar::applyImport(tdm.Conn1(), parsed.rules, timetables);
        if (!again.isEmpty()) {
            say(stderr, QCoreApplication::translate("exchangecommand",
                                                    "tolvane: %1 没有导入, 什么也没有写入: %2")
                            .arg(path, again));
            return exchangecommand::FileRefused;
        }
    } catch (const StoreError &e) {
        say(stderr, QCoreApplication::translate("exchangecommand",
                                                "tolvane: %1 没有导入, 什么也没有写入: %2")
                        .arg(path, e.message()));
        return exchangecommand::StoreFailed;
    }
    say(stdout, QCoreApplication::translate("exchangecommand", "导入完成：改动 %1 项")
                    .arg(plan.changes.size()));
    changenotes::note(tdm, QStringLiteral("导入校历"), {},
                      QStringLiteral("%1（改动 %2 项）").arg(path).arg(plan.changes.size()),
                      changenotes::kCommandLine);
    // Has to follow the write, since the running copy reads the calendar again when it gets this
    // request.
    tellRunningCopy();
    return exchangecommand::Done;
}

int exportCalendar(TDM &tdm, const QString &path)
{
    const bool json = isJson(path);
    // Checked before the store is read: the suffix alone decides the format, and any other ending
    // is refused instead of guessed at.
    if (!json && !path.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)) {
        say(stderr, QCoreApplication::translate("exchangecommand",
                                                "tolvane: %1: 文件名应以 .json 或 .ics 结尾")
                        .arg(path));
        return exchangecommand::FileRefused;
    }
    calendar::CalendarRules rules;
    try {
        rules = calendar::readRules(tdm.Conn1());
    } catch (const StoreError &e) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: 不能读取校历: %1")
                        .arg(e.message()));
        return exchangecommand::StoreFailed;
    }
    QSaveFile file(path);
    const QByteArray content = json ? calendar::writeJson(rules) : calendar::writeIcs(rules);
    // The content is complete before the file is opened, and the target is replaced only by
    // commit(), so a failed export keeps an earlier file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0 || !file.commit()) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: 不能写入 %1: %2")
                        .arg(path, file.errorString()));
        return exchangecommand::StoreFailed;
    }
    QString what = QCoreApplication::translate("exchangecommand", "%1 个不播音日、%2 个特殊作息日")
                       .arg(rules.noBroadcast.size())
                       .arg(rules.special.size());
    // The summary counts only what was written: two kinds of rule for ICS, five for JSON.
    if (json)
        what += QCoreApplication::translate("exchangecommand",
                                            "、%1 个调休上课日、%2 个作息期、%3 个轮换周")
                    .arg(rules.makeup.size())
                    .arg(rules.terms.size())
                    .arg(rules.rotations.size());
    say(stdout, QCoreApplication::translate("exchangecommand", "已导出 %1 到 %2").arg(what, path));
    // An ICS export that leaves rules out is still a success, so this goes to stdout and the exit
    // code stays Done. With two terms in the store and no make-up days or rotations, the line
    // appears; with only no-broadcast dates and special days it does not.
    if (!json && (!rules.makeup.isEmpty() || !rules.terms.isEmpty() || !rules.rotations.isEmpty()))
        say(stdout, QCoreApplication::translate(
                        "exchangecommand", "调休上课日、作息期和轮换周无法用 ICS 表示，没有写入；"
                                           "要完整交换校历，请导出为 .json"));
    return exchangecommand::Done;
}

int importCalendar(TDM &tdm, const QString &path)
{
    if (isJson(path))
        return importJsonCalendar(tdm, path);
    // Any name that does not end in .json is read as ICS, with no check of the suffix here.
    // Opening the file is left to readIcsFile(), so an unreadable file also shows up as
    // plan.error.
    const calendar::IcsPlan plan = calendar::readIcsFile(path);
    if (!plan.error.isEmpty()) {
        say(stderr, QCoreApplication::translate("exchangecommand", "tolvane: %1 没有导入: %2")
                        .arg(path, plan.error));
        return exchangecommand::FileRefused;
    }
    // A file with nothing to import is refused, unlike the JSON path, where an import that changes
    // nothing counts as done. The description of the plan is added so that the user can see what
    // the file did contain.
    if (plan.empty()) {
        say(stderr, QCoreApplication::translate(
                        "exchangecommand", "tolvane: %1 没有导入: 文件中没有可导入的全天事件\n%2")
                        .arg(path, calendar::describe(plan)));
        return exchangecommand::FileRefused;
    }
    const QString refusal = calendar::refusal(plan, tdm.timetableNames());
    if (!refusal.isEmpty()) {
        say(stderr, QCoreApplication::translate("exchangecommand",
                                                "tolvane: %1 没有导入, 什么也没有写入: %2")
                        .arg(path, refusal));
        return exchangecommand::FileRefused;
    }
    // Same place as in the other imports: after the last refusal and before the first write.
    if (!backUpBeforeImport(tdm))
        return exchangecommand::StoreFailed;
    calendar::IcsResult result;
    try {
        // Here the plan itself is applied, so what was checked for refusal is also what gets
        // written.
        result = calendar::apply(tdm.Conn1(), plan);
    } catch (const StoreError &e) {
        say(stderr, QCoreApplication::translate("exchangecommand",
                                                "tolvane: %1 没有导入, 什么也没有写入: %2")
                        .arg(path, e.message()));
        return exchangecommand::StoreFailed;
    }
    // Both descriptions are printed only after the write has succeeded, whereas the JSON import
    // lists its changes beforehand.
    say(stdout, calendar::describe(plan));
    say(stdout, calendar::describe(result));
    changenotes::note(tdm, QStringLiteral("导入校历"), {}, path, changenotes::kCommandLine);
    tellRunningCopy();
    return exchangecommand::Done;
}
} // namespace

int exchangecommand::run(const CommandLineOptions &options, const QString &dataDir)
{
    // The calendar options are looked at first; the code below assumes that one of the two
    // timetable files was given, so run() is meant for options whose exchange() is true.
    // parseCommandLine() has already refused combinations of the four.
    if (!options.calendarFile.isEmpty() || !options.calendarExportFile.isEmpty()) {
        // The store object lives in this block and stays open until the job has returned its code.
        TDM tdm(dataDir);
        if (!tdm.DataModuleCreate()) {
            say(stderr, TDM::kConnectFailedMessage + QLatin1Char(' ') + tdm.lastError());
            return StoreFailed;
        }
        if (!options.calendarExportFile.isEmpty())
            return exportCalendar(tdm, options.calendarExportFile);
        return importCalendar(tdm, options.calendarFile);
    }
    const QString path = options.exportFile.isEmpty() ? options.importFile : options.exportFile;
    // Worked out before the store is opened, so a wrong suffix is reported without connecting. A
    // calendar export learns of a wrong suffix only after connecting.
    const std::optional<Exchange::Format> format = Exchange::formatOfPath(path);
    if (!format) {
        say(stderr, QCoreApplication::translate("exchangecommand",
                                                "tolvane: %1: 文件名应以 .csv 或 .json 结尾")
                        .arg(path));
        return FileRefused;
    }
    TDM tdm(dataDir);
    if (!tdm.DataModuleCreate()) {
        say(stderr, TDM::kConnectFailedMessage + QLatin1Char(' ') + tdm.lastError());
        return StoreFailed;
    }
    // The same test chose the path above, so the path and the direction always belong together.
    if (!options.exportFile.isEmpty())
        return exportTo(tdm, path, *format, options.timetableName);
    return importFrom(tdm, path, *format, options.newName);
}
