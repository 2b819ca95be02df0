#pragma once

#include <QString>

#include <functional>

class ReminderQuery;
class Settings;

// What the tips window shows and does, without the window: the tip chosen at each showing
// (the first tip in the installation's first run, a random one afterwards), paging without
// wrapping, the position text and the "remind" setting. UI thread only.
class DailyTips
{
public:
    // `random(n)` gives a whole number from 0 to n - 1: the program's one generator.
    DailyTips(ReminderQuery &query, Settings &settings, bool firstRun,
              std::function<int(int)> random);

    // Whether the tips are to be shown at start: the "remind" setting (default true).
    static bool showAtStart(const Settings &settings);

    // The showing: the check box takes "remind", and a tip is chosen and made current.
    void FormShow();
    // Paging; at the first or last tip nothing changes. Each says whether it moved.
    bool BitBtn1Click(); // previous
    bool BitBtn2Click(); // next
    // Writes "remind" at once; throws SettingsWriteError when the file refuses the write.
    void CheckBox1Click(bool checked);
    // The hidden maintenance commands; text that is blank after trimming does nothing. A
    // refused statement throws StoreError.
    void Button1Click(const QString &text); // add as a new tip
    void Button2Click(const QString &text); // store into the current tip

    bool remindChecked() const { return m_remind; }
    QString text() const;         // the current tip's text; empty without tips
    QString positionText() const; // "当前记录：n  总条数：m"
    // The tip number the last showing chose (1 .. m; 1 without tips).
    int chosenNumber() const { return m_chosen; }

private:
    ReminderQuery &m_query;
    Settings &m_settings;
    bool m_firstRun;
    std::function<int(int)> m_random;
    bool m_remind = true;
    int m_chosen = 1;
};
