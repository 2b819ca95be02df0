#pragma once

#include "store/entryrecord.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <array>
#include <utility>

// Today's copy of the active timetable: a grid of 17 text columns with one state mark per row.
// The grid SGrid2 shows it directly: the headings are the horizontal header, entry row r
// (1..N, as the scheduler counts) is model row r - 1. The tick, the launch and the marking
// read and write it through cell() and setMark(). UI thread only.
class DayPlan : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumns = 17;
    enum Column {
        Mark = 0,
        Start = 1,
        End = 2,
        Subject = 3,
        Source = 4,
        Monday = 5,
        Sunday = 11,
        PlayMode = 12,
        Loop = 13,
        Weather = 14,
        Id = 15,
        Spare = 16,
        Zones = Spare, // where the row sounds, by name ("" : the default output); not stored
    };
    using Row = std::array<QString, kColumns>;

    static const QString kDone;    // "√": launched, or over when the passed rows were marked
    static const QString kSkipped; // "×": restricted to the other weather
    static const QString kYes;     // "√" of the yes/no columns
    static const QString kHint;    // the grid's hint

    explicit DayPlan(QObject *parent = nullptr);

    // Column layout for the view: headings, widths in pixels, hidden columns (width -1).
    static QString heading(int column);
    static int columnWidth(int column);
    static QFont rowFont(); // the font the rows are shown in
    static bool isColumnHidden(int column) { return columnWidth(column) < 0; }

    // True when `condition` (column 14) keeps a row silent in the given weather: only
    // "仅雨天" on a sunny day and "仅晴天" on a rainy one; any other text means all weather.
    static bool excludedByWeather(const QString &condition, bool sunnyMode);

    // Replaces every row with `entries`, in the given order; all marks become empty.
    void getsgrid2data(const QList<EntryRecord> &entries);
    // The same within one day: a row launched today stays marked, so that an edit elsewhere in
    // the timetable never rings a bell again, and a row skipped for the weather stays skipped.
    // Rows are matched by entry id. A row whose stored start time changed is judged anew (its
    // mark becomes empty), and so is a "×" whose weather condition changed; a time moved only
    // by a temporary shift is no change. A "√" given only because the end had passed is not
    // kept: the passed rows are marked again by the times as they now are.
    void reload(const QList<EntryRecord> &entries);

    int entryCount() const { return m_rows.size(); }
    // Row 0 is the heading row; rows 1..N the entries; any other row or column gives "".
    QString cell(int row, int column) const;
    // Entry row r (1..N) without a copy, for the per-tick scans; r must be in range.
    const Row &entry(int row) const { return m_rows[row - 1]; }
    // Writes one cell of entry row r (1..N); out of range does nothing. Used for the marks,
    // the temporary shift and rows filled by hand.
    void setCell(int row, int column, const QString &text);
    void setMark(int row, const QString &mark) { setCell(row, Mark, mark); }
    // Marks entry row r "√" as launched today (the launch, or a sounding before a restart).
    void markLaunched(int row);

    // What came of a row today, from the play log, shown as the mark cell's colour with the
    // reason as its tooltip. Cleared when the rows are replaced.
    enum class Outcome { None, Sounded, Failed, Missed };
    void setOutcome(int row, Outcome outcome, const QString &tip);
    Outcome outcome(int row) const;
    QString outcomeTip(int row) const;
    static QColor outcomeColour(Outcome outcome); // invalid for None

    // Why a row does not sound today: restricted to the other weather, or not ticked for
    // today's weekday. Shown as a sign beside the subject, with the reason as its tooltip;
    // known once setToday() was called.
    enum class Note { None, Weather, OtherDay };
    static constexpr int kNoteRole = Qt::UserRole + 1; // the Note of a row, on its Subject cell
    void setToday(int weekdayColumn, bool sunnyMode);
    Note note(int row) const;
    QString noteTip(int row) const;
    static QString noteText(Note note, const QString &weather); // the sign's text

    // The zones each entry sounds in, as names joined by "、", by entry id; kept for the rows
    // loaded later. Shown in the Zones column and as every cell's tooltip (but the mark's and
    // the note's, which say more).
    void setZoneTexts(const QHash<int, QString> &texts);
    static QString zoneTip(const QString &zones); // "播放区域：…"

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Kept {
        QString start; // the stored start time the row was loaded with
        QString weather;
        QString mark;
        bool launched = false;
    };
    void fill(const QList<EntryRecord> &entries, const QHash<QString, Kept> &kept);

    QVector<Row> m_rows;
    QVector<QString> m_storedStarts;                 // beside m_rows: column 1 as loaded
    QVector<bool> m_launched;                        // beside m_rows: launched today
    QVector<std::pair<Outcome, QString>> m_outcomes; // beside m_rows, same size
    int m_weekdayColumn = 0;                         // 0 until setToday()
    QHash<int, QString> m_zoneTexts;
    bool m_sunnyMode = true;
};
