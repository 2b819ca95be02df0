#pragma once

#include <QIdentityProxyModel>
#include <QPixmap>

// The day plan as the grid SGrid2 shows it: the row whose launched sound is on stands out
// in its own colours, and the all-weather condition reads "全天候" while the plan holds the
// stored "全天侯". A row that does not sound today (the other weather, another weekday) has
// its text dimmed and a sign before its subject: "仅雨天" / "仅晴天" or "今日不响". A row
// that sounds in zones has their names after its subject, in "〔〕".
class DayPlanView : public QIdentityProxyModel
{
    Q_OBJECT
public:
    static const QColor kSoundingBackground;
    static const QColor kSoundingText;
    static const QColor kNotTodayText;

    explicit DayPlanView(QObject *parent = nullptr) : QIdentityProxyModel(parent) {}

    // Day plan row 1..N that sounds, 0 for none.
    void setSoundingRow(int row);
    int soundingRow() const { return m_soundingRow; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The sign drawn before the subject of a row with `note` (DayPlan::Note) and `weather`.
    static QPixmap noteSign(int note, const QString &weather);

private:
    void rowChanged(int row);

    int m_soundingRow = 0;
};
