/*
 * Moves timetables between the store and .csv or .json files, and tells the user the outcome in
 * message boxes. Exporting is one step. Importing takes three: preview parses the file without
 * touching the store, summary words the result for the user, and import writes it. import checks
 * for a refusal first, then backs up the store, and only then changes it.
 */
#include "editing/timetableexchange.h"

#include "platform/dialogs.h"
#include "store/backup.h"
#include "store/storeerror.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
// 268,435,456 bytes; a file of exactly this size is still read. The LL suffix makes the product
// 64-bit.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
// Only marked for translation here, and translated where it is shown.
const char *const kSuffixMessage = QT_TRANSLATE_NOOP("editing", "文件名应以 .csv 或 .json 结尾");
} // namespace

TimetableExchange::TimetableExchange(TDM &tdm, Dialogs &dialogs) : m_tdm(tdm), m_dialogs(dialogs) {}

bool TimetableExchange::exportTo(const QString &path, const QString &name)
{
    const std::optional<Exchange::Format> format = Exchange::formatOfPath(path);
    if (!format) {
        m_dialogs.ShowMessageWarning(QCoreApplication::translate("editing", kSuffixMessage));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
    // leaves an existing file as it was. The conditions run in order: commit is reached only when
    // opening and writing succeeded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(Exchange::write(Exchange::readTimetables(m_tdm, name), *format)) < 0 ||
        !file.commit()) {
        m_dialogs.ShowMessageWarning(QCoreApplication::translate("editing", "不能写入 %1: %2")
                                         .arg(path, file.errorString()));
        return false;
    }
    m_dialogs.ShowMessageInfo(kExported);
    return true;
}

// Shows no message box: errors come back in parsed.error, where summary picks them up.
Exchange::Parsed TimetableExchange::preview(const QString &path) const
{
    Exchange::Parsed parsed;
    const std::optional<Exchange::Format> format = Exchange::formatOfPath(path);
    if (!format) {
        parsed.error = QCoreApplication::translate("editing", kSuffixMessage);
        return parsed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        parsed.error =
            QCoreApplication::translate("editing", "不能读取 %1: %2").arg(path, file.errorString());
        return parsed;
    }
    // Checked before readAll, which would take the whole file into memory.
    if (file.size() > kMaxFileBytes) {
        parsed.error = QCoreApplication::translate("editing", "%1 太大").arg(path);
        return parsed;
    }
    return Exchange::parse(file.readAll(), *format);
}

// Two timetables with 3 and 5 entries are reported as 2 timetables with their names and 8 entries.
// Refused lines are added only when there are some.
QString TimetableExchange::summary(const Exchange::Parsed &parsed)
{
    if (!parsed.ok())
        return QCoreApplication::translate("editing", "不能导入: ") + parsed.error;
    int entries = 0;
    QStringList names;
    for (const Exchange::Timetable &t : parsed.timetables) {
        entries += t.entries.size();
        names << t.name;
    }
    QString text = QCoreApplication::translate("editing", "%1 个作息时间表 (%2), %3 条铃声")
                       .arg(parsed.timetables.size())
                       .arg(names.join(QStringLiteral(", ")))
                       .arg(entries);
    if (!parsed.refused.isEmpty())
        text += QCoreApplication::translate("editing", "; %1 行不能导入, 请改正文件后再导入")
                    .arg(parsed.refused.size());
    return text;
}

bool TimetableExchange::import(const Exchange::Parsed &parsed, const QString &newName)
{
    Exchange::Parsed named = parsed;
    // A new name is used only when the file holds exactly one timetable, as several cannot share
    // it. A blank one keeps the file's name. The change is made to a copy, so the caller's preview
    // stays as parsed.
    if (!newName.trimmed().isEmpty() && named.ok() && named.timetables.size() == 1)
        named.timetables.first().name = newName;
    // Asked before the backup, so that an import refused at this point does not cause one.
    const QString refusal = Exchange::importRefusal(m_tdm, named);
    if (!refusal.isEmpty()) {
        m_dialogs.ShowMessageWarning(refusal);
        return false;
    }
    const QString database = m_tdm.databasePath();
    // Without a database path there is no directory to put a copy in, and the import goes on
    // without a backup.
    if (!database.isEmpty()) {
        const StoreBackup::Result copy = StoreBackup::backupNow(
            m_tdm.Conn1(), StoreBackup::directoryOf(QFileInfo(database).absolutePath()),
            QDate::currentDate(), true);
        // Only a failed backup stops the import; any other outcome lets it continue.
        if (copy.outcome == StoreBackup::Outcome::Failed) {
            m_dialogs.ShowMessageWarning(
                QCoreApplication::translate("editing", "导入前的备份失败, 没有导入: ") +
                copy.error);
            return false;
        }
    }
    try {
        // The import can still refuse by returning a text, even though importRefusal found nothing
        // above. A StoreError is turned into a message too, so the caller sees just false in both
        // cases.
        const QString again = Exchange::importTimetables(m_tdm, named);
        if (!again.isEmpty()) {
            m_dialogs.ShowMessageWarning(again);
            return false;
        }
    } catch (const StoreError &e) {
        m_dialogs.ShowMessageWarning(QCoreApplication::translate("editing", "没有导入: ") +
                                     e.message());
        return false;
    }
    m_dialogs.ShowMessageInfo(kImported);
    return true;
}
