#pragma once

#include "store/entryrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// Timetables written to and read from files: CSV (UTF-8 with a byte-order mark, one row per
// entry, Chinese headings; a cell a spreadsheet would run as a formula, or one beginning with
// an apostrophe, is written behind an apostrophe, which reading removes) and JSON. Reading never
// writes to the store; importing writes every timetable of a file in one transaction or nothing at
// all.
namespace Exchange
{
enum class Format { Csv, Json };
// By the file name's suffix (.csv or .json, any case); nothing for any other name.
std::optional<Format> formatOfPath(const QString &path);

struct Timetable {
    QString name;
    QList<EntryRecord> entries; // id and scheduling are not carried
    // Beside the entries: where each sounds, zone and group names joined by "、" (empty: the
    // default output). Zones travel by name, as ids are the store's own; shorter than
    // `entries` where the rest have none.
    QStringList zones = {};
    QString zonesOf(int entry) const { return entry < zones.size() ? zones.at(entry) : QString(); }
};

// The CSV headings, in column order; a file is written with the zone column after them and
// read with or without it (files of versions without zones).
QStringList csvHeadings();
extern const QString kZoneHeading; // "播放区域"
// JSON: an entry's zones, an array of names, under "zones"; absent in older files.

QByteArray toCsv(const QList<Timetable> &timetables);
QByteArray toJson(const QList<Timetable> &timetables);
QByteArray write(const QList<Timetable> &timetables, Format format);

// A row of the file that would not be imported, and why. `row` is the spreadsheet row (the
// heading is row 1) for CSV, the entry's place in its timetable (from 1) for JSON.
struct Refusal {
    int row = 0;
    QString reason;
    bool operator==(const Refusal &o) const { return row == o.row && reason == o.reason; }
};

// What a file holds. `error` is set when the file as a whole is refused (not UTF-8, not JSON,
// a missing or unknown column, the wrong shape); then nothing else counts. Otherwise the
// timetables hold the rows that passed every check, the entry check included (so with isstop
// set where dumpplay is) and a stricter time test (nothing after "hh:nn:ss"; the times are kept
// without their surrounding blanks), and `refused` the others.
struct Parsed {
    QString error;
    QList<Timetable> timetables;
    QList<Refusal> refused;
    bool ok() const { return error.isEmpty(); }
};

Parsed parseCsv(const QByteArray &bytes);
Parsed parseJson(const QByteArray &bytes);
Parsed parse(const QByteArray &bytes, Format format);

// The timetables of the store with their entries in the entry query's order: all of them when
// `onlyName` is empty, otherwise the one of that name (surrounding blanks removed). Nothing
// when there is no such timetable.
QList<Timetable> readTimetables(const TDM &tdm, const QString &onlyName = QString());

// Why `parsed` cannot be imported, or empty text: a file-level error, refused rows, no
// timetable, a timetable without a name, a name twice in the file or one the store already
// holds (compared without surrounding blanks), or a zone name the store does not know.
QString importRefusal(const TDM &tdm, const Parsed &parsed);

// Imports every timetable of `parsed` as a new timetable, in one transaction. `newName`, when
// given, renames a file that holds exactly one timetable. Returns the refusal (importRefusal)
// or empty text; throws StoreError when the engine refuses a statement, after rolling back.
QString importTimetables(TDM &tdm, Parsed parsed, const QString &newName = QString());
} // namespace Exchange
