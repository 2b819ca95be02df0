/*
 * Holds the day's timetable as rows of text and serves them to the table view and to the
 * scheduler. fill() builds the rows from the stored entries: getsgrid2data() calls it with nothing
 * remembered, reload() with the marks worth keeping. The stored starts, launched flags and
 * outcomes lie in lists beside the rows and must keep the same size. The scheduler's methods count
 * entries from 1, the Qt model's from 0, so the row is shifted by one wherever they meet.
 */
#include "scheduler/dayplan.h"

#include "store/values.h"

#include <QColor>
#include <QFont>

namespace
{

// In the order of the Column enum, which indexes it. The texts are only marked for translation
// here; headerData() and noteTip() translate them when shown, while heading() and cell() give them
// as they stand.
const std::array<QString, DayPlan::kColumns> kHeadings{
    QString(),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "开始时间")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "结束时间")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "主题")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "歌曲或列表")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "一")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "二")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "三")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "四")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "五")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "六")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "日")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "播放方式")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "循环")),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "环境")),
    QStringLiteral("id"),
    QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "区域")),
};

constexpr std::array<int, DayPlan::kColumns> kWidths{20, 64, 64, 140, 238, 20, 20, 20, 20,
                                                     20, 20, 20, 66,  32,  48, -1, -1};

const QColor kBodyBackground(0x00, 0x80, 0x80);
const QColor kBodyText(0xFF, 0xFF, 0xFF);
const QColor kHeadingBackground(0xC0, 0xDC, 0xC0);

QFont bodyFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    return font;
}

} // namespace

const QString DayPlan::kDone = QStringLiteral("√");
const QString DayPlan::kSkipped = QStringLiteral("×");
const QString DayPlan::kYes = QStringLiteral("√");
const QString DayPlan::kHint = QStringLiteral(QT_TRANSLATE_NOOP("DayPlan", "点右键操作"));

DayPlan::DayPlan(QObject *parent) : QAbstractTableModel(parent) {}

QString DayPlan::heading(int column)
{
    return (column >= 0 && column < kColumns) ? kHeadings[column] : QString();
}

QFont DayPlan::rowFont()
{
    return bodyFont();
}

// A column out of range also gives -1, so isColumnHidden() counts it as hidden.
int DayPlan::columnWidth(int column)
{
    return (column >= 0 && column < kColumns) ? kWidths[column] : -1;
}

bool DayPlan::excludedByWeather(const QString &condition, bool sunnyMode)
{
    return condition == (sunnyMode ? Values::kWeatherRainyOnly : Values::kWeatherSunnyOnly);
}

void DayPlan::getsgrid2data(const QList<EntryRecord> &entries)
{
    fill(entries, {});
}

void DayPlan::reload(const QList<EntryRecord> &entries)
{
    // Gathered before fill(), which clears the lists read here. The start comes from
    // m_storedStarts, not from the Start cell, because setCell() may have shifted the cell: stored
    // 08:00 but shown as 08:05, the row still matches an entry stored at 08:00.
    QHash<QString, Kept> kept;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        if (m_launched[i] || row[Mark] == kSkipped)
            kept.insert(row[Id], {m_storedStarts[i], row[Weather], row[Mark], m_launched[i]});
    }
    fill(entries, kept);
}

void DayPlan::fill(const QList<EntryRecord> &entries, const QHash<QString, Kept> &kept)
{
    // Rows and side lists change size together inside the reset, so no view reads them half
    // filled.
    beginResetModel();
    m_rows.clear();
    m_rows.resize(entries.size());
    m_storedStarts.clear();
    m_storedStarts.resize(entries.size());
    m_launched.clear();
    m_launched.resize(entries.size(), false);
    m_outcomes.clear();
    // Outcomes are not carried over, not even by reload(); they have to be set again after each
    // fill.
    m_outcomes.resize(entries.size(), {Outcome::None, QString()});
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const EntryRecord &e = entries[i];
        Row &row = m_rows[i];
        row[Start] = e.playtime;
        row[End] = e.endtime;
        row[Subject] = e.name;
        row[Source] = e.filepath;
        for (int d = 0; d < 7; ++d) {
            // Day 0 goes to column 5 (Monday) and day 6 to column 11 (Sunday).
            if (e.weekdays[d])
                row[Monday + d] = kYes;
        }
        row[PlayMode] = e.playmodel;
        if (e.dumpplay)
            row[Loop] = kYes;
        // A null condition leaves the cell empty, which excludedByWeather() takes as all weather.
        if (!e.weather.isNull())
            row[Weather] = e.weather.toString();
        row[Id] = QString::number(e.id);
        row[Zones] = m_zoneTexts.value(e.id);
        m_storedStarts[i] = e.playtime;
        const auto was = kept.constFind(row[Id]);
        // A launched row needs just the same stored start: it keeps its "√" even if its weather
        // condition was edited. A "×" also needs the same condition, since the condition is what
        // caused it.
        if (was != kept.constEnd() && was->start == e.playtime &&
            (was->launched || was->weather == row[Weather])) {
            row[Mark] = was->mark;
            m_launched[i] = was->launched;
        }
    }
    endResetModel();
}

QString DayPlan::cell(int row, int column) const
{
    if (column < 0 || column >= kColumns)
        return QString();
    if (row == 0)
        return kHeadings[column];
    if (row < 1 || row > m_rows.size())
        return QString();
    return m_rows[row - 1][column];
}

void DayPlan::setCell(int row, int column, const QString &text)
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= kColumns)
        return;
    QString &target = m_rows[row - 1][column];
    // The flag falls with the mark, or reload() would treat the row as launched still. Writing "√"
    // leaves the flag as it is; raising it is the work of markLaunched().
    if (column == Mark && text != kDone)
        m_launched[row - 1] = false;
    if (target == text)
        return;
    target = text;
    const QModelIndex at = index(row - 1, column);
    emit dataChanged(at, at);
}

// The flag is what reload() goes by: a "√" set through setMark() alone would be lost at the next
// reload.
void DayPlan::markLaunched(int row)
{
    if (row < 1 || row > m_rows.size())
        return;
    setMark(row, kDone);
    m_launched[row - 1] = true;
}

int DayPlan::rowCount(const QModelIndex &parent) const
{
    // Cells of a flat table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rows.size();
}

int DayPlan::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

void DayPlan::setOutcome(int row, Outcome outcome, const QString &tip)
{
    if (row < 1 || row > m_outcomes.size())
        return;
    m_outcomes[row - 1] = {outcome, tip};
    const QModelIndex cell = index(row - 1, Mark);
    // Just the two roles that data() derives from the outcome are named; the mark's text is
    // unchanged.
    emit dataChanged(cell, cell, {Qt::BackgroundRole, Qt::ToolTipRole});
}

DayPlan::Outcome DayPlan::outcome(int row) const
{
    return row >= 1 && row <= m_outcomes.size() ? m_outcomes[row - 1].first : Outcome::None;
}

QString DayPlan::outcomeTip(int row) const
{
    return row >= 1 && row <= m_outcomes.size() ? m_outcomes[row - 1].second : QString();
}

QColor DayPlan::outcomeColour(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Sounded:
        return QColor(0x9c, 0xe0, 0x9c);
    case Outcome::Failed:
        return QColor(0xf0, 0x80, 0x80);
    case Outcome::Missed:
        return QColor(0xff, 0xc0, 0x40);
    case Outcome::None:
        break;
    }
    return {};
}

void DayPlan::setToday(int weekdayColumn, bool sunnyMode)
{
    if (weekdayColumn == m_weekdayColumn && sunnyMode == m_sunnyMode)
        return;
    m_weekdayColumn = weekdayColumn;
    m_sunnyMode = sunnyMode;
    // Notes are worked out on request and not stored, so every row may look different now. An
    // empty table has no last row to name.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, kColumns - 1));
}

DayPlan::Note DayPlan::note(int row) const
{
    // Before setToday() the weekday column is 0, outside Monday to Sunday, so no row gets a note.
    if (row < 1 || row > m_rows.size() || m_weekdayColumn < Monday || m_weekdayColumn > Sunday)
        return Note::None;
    const Row &r = m_rows[row - 1];
    // The weekday is judged first: a row that is both unticked for today and meant for the other
    // weather is reported as OtherDay.
    if (r[m_weekdayColumn] != kYes)
        return Note::OtherDay;
    if (excludedByWeather(r[Weather], m_sunnyMode))
        return Note::Weather;
    return Note::None;
}

QString DayPlan::noteText(Note note, const QString &weather)
{
    switch (note) {
    case Note::Weather:
        // note() gives Weather for just two conditions, so whatever is not rainy-only is
        // sunny-only here.
        return Values::shown(weather == Values::kWeatherRainyOnly ? Values::kWeatherRainyOnly
                                                                  : Values::kWeatherSunnyOnly);
    case Note::OtherDay:
        return tr("今日不响");
    case Note::None:
        break;
    }
    return QString();
}

QString DayPlan::noteTip(int row) const
{
    switch (note(row)) {
    case Note::Weather:
        // The mode alone settles the wording: in sunny mode the excluded condition can only be the
        // rainy one, and the reverse.
        return m_sunnyMode ? tr("今天是晴天模式，此项只在雨天播放")
                           : tr("今天是雨天模式，此项只在晴天播放");
    case Note::OtherDay:
        // OtherDay implies a weekday column from 5 to 11, so the heading exists; column 7, for
        // example, puts "三" into the text.
        return tr("此项今天(星期%1)不播放")
            .arg(tr(kHeadings[m_weekdayColumn].toUtf8().constData()));
    case Note::None:
        break;
    }
    return QString();
}

// The special cells come first: the subject with its note, then the mark with its outcome. Roles
// they do not answer fall through to the switch, which treats all cells alike.
QVariant DayPlan::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= kColumns)
        return {};
    if (index.column() == Subject && role == kNoteRole)
        return int(note(index.row() + 1));
    if (index.column() == Subject && role == Qt::ToolTipRole && note(index.row() + 1) != Note::None)
        return noteTip(index.row() + 1);
    if (index.column() == Mark && index.row() < m_outcomes.size() &&
        m_outcomes[index.row()].first != Outcome::None) {
        if (role == Qt::BackgroundRole)
            return outcomeColour(m_outcomes[index.row()].first);
        // Returned even when empty, so a mark with an outcome does not show the zones.
        if (role == Qt::ToolTipRole)
            return m_outcomes[index.row()].second;
    }
    switch (role) {
    case Qt::DisplayRole:
        return m_rows[index.row()][index.column()];
    case Qt::ToolTipRole: {
        const QString &zones = m_rows[index.row()][Zones];
        return zones.isEmpty() ? QVariant() : QVariant(zoneTip(zones));
    }
    case Qt::BackgroundRole:
        return kBodyBackground;
    case Qt::ForegroundRole:
        return kBodyText;
    case Qt::FontRole:
        return bodyFont();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
    default:
        return {};
    }
}

QString DayPlan::zoneTip(const QString &zones)
{
    return tr("播放区域：") + zones;
}

// Updates the rows already loaded and keeps the texts for fill(). An entry missing from the new
// texts loses its old zone names.
void DayPlan::setZoneTexts(const QHash<int, QString> &texts)
{
    m_zoneTexts = texts;
    for (Row &row : m_rows)
        row[Zones] = m_zoneTexts.value(row[Id].toInt());
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows.size() - 1, kColumns - 1));
}

QVariant DayPlan::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left to Qt, which numbers them from 1, just as the scheduler counts entries.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return tr(kHeadings[section].toUtf8().constData());
    case Qt::BackgroundRole:
        return kHeadingBackground;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}
