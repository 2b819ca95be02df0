#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// An emergency preset: what sounds while it runs, how often, and what sounds at the all-clear.
struct EmergencyPreset {
    int id = 0;
    QString name;
    QString soundFile;      // an audio file; empty for none
    QString soundText;      // read aloud; empty for none
    bool toneFirst = false; // the built-in alarm tone before the file or text
    int repeatMinutes = 0;  // 0: again as soon as it ends
    QString clearFile;
    QString clearText;
};

// One line of the emergency record.
struct EmergencyLogRow {
    QDateTime happened;
    QString name;
    QString event;  // EmergencyLog::kStart, kRepeat or kAllClear
    QString origin; // who asked: "窗口", "托盘", "命令行", a web address
    bool drill = false;
};

// The presets and the record in tables emergency and emergencylog. Every value is bound.
// Statements the engine refuses throw StoreError.
namespace EmergencyLog
{
inline const QString kStart = QStringLiteral("start");
inline const QString kRepeat = QStringLiteral("repeat");
inline const QString kAllClear = QStringLiteral("allclear");

QList<EmergencyPreset> presets(const QSqlDatabase &db);
std::optional<EmergencyPreset> preset(const QSqlDatabase &db, const QString &name);
// Writes `preset`: a new row when its id is 0 (the id is set then), else the row of its id.
// A name another preset has is refused by the table (StoreError); check it first.
void savePreset(const QSqlDatabase &db, EmergencyPreset &preset);
void removePreset(const QSqlDatabase &db, int id);
void append(const QSqlDatabase &db, const EmergencyLogRow &row);
// Every line, oldest first.
QList<EmergencyLogRow> rows(const QSqlDatabase &db);
// The start of the emergency still running by the record: the last start with no all-clear
// after it. Nothing when the last emergency was cleared or none was ever started.
std::optional<EmergencyLogRow> running(const QSqlDatabase &db);
// The record as CSV for a spreadsheet: UTF-8 with a byte order mark, CRLF line ends, a heading
// line, fields quoted where they hold a comma, a quote or a line break.
QByteArray csv(const QList<EmergencyLogRow> &rows);
} // namespace EmergencyLog
