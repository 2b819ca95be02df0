// Writes settings and timetable rows through the program's own Settings and TDM code, one
// numbered operation after another, until it is killed. After each operation has returned it
// prints the number of operations done so far on a line of its own, so whoever kills it knows
// which write was the last to complete.
//
// Usage: crashwriter DATA_DIR POSITION [copies]
// POSITION is the number of operations already on disk; the writer goes on from there. With
// "copies" it copies and deletes a large timetable instead (the source timetable must exist).

#include "crashsteps.h"

#include "base/settings.h"
#include "store/storeerror.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace crashsteps;

namespace
{

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "crashwriter: %s\n", message.toLocal8Bit().constData());
    std::exit(2);
}

// One write(2) per line: a pipe keeps lines of this size whole, and nothing waits in a
// buffer of this process when it is killed.
void report(qint64 done)
{
    const QByteArray line = QByteArray::number(done) + '\n';
    if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
        fail(QStringLiteral("cannot report progress"));
}

int onlyEntryId(TDM &dm, int step)
{
    dm.getgriddata(timetableName(step));
    const QList<EntryRecord> rows = dm.entryRows();
    if (rows.size() != 1)
        fail(QStringLiteral("timetable %1 holds %2 entries").arg(step).arg(rows.size()));
    return rows.first().id;
}

void run(Settings &settings, TDM &dm, qint64 position)
{
    const int step = stepOf(position);
    const int operation = operationOf(position);
    if (operation < kSettingCount) {
        kSettingWrites[operation].write(settings, step);
    } else if (operation == kAddTimetable) {
        dm.addTimetable(timetableName(step));
    } else if (operation == kAppendEntry) {
        dm.getgriddata(timetableName(step));
        EntryRecord entry = appendedEntry(step);
        if (!dm.appendEntry(entry))
            fail(QStringLiteral("the save check refused entry %1").arg(step));
    } else {
        EntryRecord entry = updatedEntry(step);
        entry.id = onlyEntryId(dm, step);
        if (!dm.postEntry(entry))
            fail(QStringLiteral("the save check refused the update of entry %1").arg(step));
    }
}

void runCopies(TDM &dm, qint64 position)
{
    const int copy = copies::copyOf(position);
    if (copies::isCopy(position)) {
        dm.getgriddata(copies::sourceName());
        if (dm.entryCount() != copies::kSourceRows)
            fail(QStringLiteral("the source timetable holds %1 entries").arg(dm.entryCount()));
        dm.addTimetableCopy(copies::copyName(copy));
    } else if (copy > 1 && !dm.deleteTimetable(copies::copyName(copy - 1))) {
        fail(QStringLiteral("copy %1 is not there to delete").arg(copy - 1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool copyMode = argc == 4 && QByteArray(argv[3]) == "copies";
    if (argc != 3 && !copyMode)
        fail(QStringLiteral("usage: crashwriter DATA_DIR POSITION [copies]"));
    const QString dataDir = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    qint64 position = QByteArray(argv[2]).toLongLong(&ok);
    if (!ok || position < 0)
        fail(QStringLiteral("bad position %1").arg(QString::fromLocal8Bit(argv[2])));

    Settings settings(dataDir);
    FakeDialogs dialogs;
    TDM dm(dataDir, dialogs);
    if (!dm.DataModuleCreate())
        fail(QStringLiteral("cannot open the database: %1").arg(dm.lastError()));
    try {
        for (;; ++position) {
            if (copyMode)
                runCopies(dm, position);
            else
                run(settings, dm, position);
            if (!dialogs.shown().isEmpty())
                fail(QStringLiteral("a message box: %1")
                         .arg(dialogs.texts().join(QLatin1Char('|'))));
            report(position + 1);
        }
    } catch (const std::exception &e) {
        fail(QStringLiteral("operation %1: %2").arg(position).arg(QString::fromUtf8(e.what())));
    }
}
