#pragma once

#include "store/exchange.h"

#include <QString>

class Dialogs;
class TDM;

// Export and import of timetables from the timetable manager, without its windows.
class TimetableExchange
{
public:
    static inline const QString kExported = QStringLiteral("导出成功!");
    static inline const QString kImported = QStringLiteral("导入成功!");

    TimetableExchange(TDM &tdm, Dialogs &dialogs);

    // Writes the timetable `name` (all of them when empty) to `path`, CSV or JSON by its
    // suffix, replacing the file in one step. Reports either way; true when written.
    bool exportTo(const QString &path, const QString &name);

    // Reads `path` for the preview without writing anything; a file that cannot be read or
    // has another suffix comes back with its error.
    Exchange::Parsed preview(const QString &path) const;
    // The summary line of the preview.
    static QString summary(const Exchange::Parsed &parsed);

    // Copies the store, then imports `parsed` as new timetables in one transaction (`newName`
    // renames a file's only timetable). Warns and returns false when refused or failed; the
    // store is then unchanged.
    bool import(const Exchange::Parsed &parsed, const QString &newName);

private:
    TDM &m_tdm;
    Dialogs &m_dialogs;
};
