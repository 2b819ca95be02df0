#pragma once

#include <QObject>
#include <QString>
#include <array>

// The four panels of the main window's status bar, as values the logic writes and the
// status bar shows: 0 start date, 1 play mode, 2 what is sounding, 3 the last problem.
class StatusBarModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPanels = 4;
    static constexpr std::array<int, kPanels> kWidths{130, 130, 500, 400};

    QString panel(int i) const { return (i >= 0 && i < kPanels) ? m_text[i] : QString(); }
    void setPanel(int i, const QString &text)
    {
        if (i < 0 || i >= kPanels || m_text[i] == text)
            return;
        m_text[i] = text;
        emit panelChanged(i, text);
    }

signals:
    void panelChanged(int index, const QString &text);

private:
    std::array<QString, kPanels> m_text;
};
