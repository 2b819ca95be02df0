/*
 * Lays display changes over the day plan without touching it: translated texts, colours and a
 * small drawn sign. Each request to data() works out the row's state anew from the sounding row
 * and the note held in the source model, and passes on what it does not change. Moving the
 * sounding row repaints just the old and the new row.
 */
#include "gui/main/dayplanview.h"

#include "scheduler/dayplan.h"
#include "store/values.h"

#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

const QColor DayPlanView::kSoundingBackground(255, 200, 0);
const QColor DayPlanView::kSoundingText(0, 0, 0);
const QColor DayPlanView::kNotTodayText(0xa8, 0xd0, 0xd0);

QPixmap DayPlanView::noteSign(int note, const QString &weather)
{
    const auto n = DayPlan::Note(note);
    const QString text = DayPlan::noteText(n, weather);
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    // Six pixels more than the text, about three on each side.
    const int width = QFontMetrics(font).horizontalAdvance(text) + 6;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels but painted in logical ones, to stay sharp on dense screens: a
    // width of 39 at ratio 2 gives 78 by 30 pixels, still drawn as 39 by 15.
    QPixmap sign(QSize(width, 15) * ratio);
    sign.setDevicePixelRatio(ratio);
    sign.fill(Qt::transparent);
    QPainter p(&sign);
    p.setRenderHint(QPainter::Antialiasing);
    // Grey for another weekday, blue for rain only, and orange for the remaining notes.
    const QColor fill = n == DayPlan::Note::OtherDay        ? QColor(0x60, 0x60, 0x60)
                        : text == Values::kWeatherRainyOnly ? QColor(0x20, 0x60, 0xd0)
                                                            : QColor(0xe0, 0x90, 0x00);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, width, 15), 3, 3);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(QRectF(0, 0, width, 15), Qt::AlignCenter, text);
    return sign;
}

void DayPlanView::setSoundingRow(int row)
{
    if (row == m_soundingRow)
        return;
    const int old = m_soundingRow;
    // Stored before the signals go out, since a view may call data() at once and must see the new
    // row.
    m_soundingRow = row;
    rowChanged(old);
    rowChanged(row);
}

void DayPlanView::rowChanged(int row)
{
    // Drops 0, which stands for no row, and a number beyond the present plan. Valid rows count
    // from 1, model rows from 0.
    if (row < 1 || row > rowCount())
        return;
    emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1),
                     {Qt::BackgroundRole, Qt::ForegroundRole});
}

QVariant DayPlanView::data(const QModelIndex &index, int role) const
{
    // With no sounding row this compares with -1, which no valid index has.
    const bool sounding = index.isValid() && index.row() == m_soundingRow - 1;
    // Read from the subject column whichever column is asked for, so the whole row is dimmed
    // alike.
    const int note =
        index.isValid()
            ? QIdentityProxyModel::data(index.siblingAtColumn(DayPlan::Subject), DayPlan::kNoteRole)
                  .toInt()
            : 0;
    if (role == Qt::DecorationRole && index.column() == DayPlan::Subject && note != 0)
        return noteSign(
            note, QIdentityProxyModel::data(index.siblingAtColumn(DayPlan::Weather)).toString());
    switch (role) {
    case Qt::DisplayRole:
        // Stored texts are shown in the interface's language; the day plan keeps them as stored.
        if (index.column() == DayPlan::Weather || index.column() == DayPlan::PlayMode)
            return Values::shown(QIdentityProxyModel::data(index, role).toString());
        if (index.column() == DayPlan::Source)
            return Values::sourceShown(QIdentityProxyModel::data(index, role).toString());
        break;
    case Qt::BackgroundRole:
        if (sounding)
            return kSoundingBackground;
        break;
    case Qt::ForegroundRole:
        // Tested before the note, so a sounding row that has one keeps its readable text colour,
        // along with its sign.
        if (sounding)
            return kSoundingText;
        if (note != 0)
            return kNotTodayText;
        break;
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}
