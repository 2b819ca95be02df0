#pragma once

#include "scheduler/timetablelist.h"

#include <QString>
#include <functional>

class Dialogs;
class Scheduler;
class TDM;

// The acts of the timetable manager and of its new-timetable dialog: the list of timetables,
// binding the shared entry query to the chosen one, new, copy and delete. Each write is one
// transaction of the store: a failure shows the store's message and leaves the tables as they were.
// UI thread only.
class TimetableManager
{
public:
    static inline const QString kDeleted = QStringLiteral("作息时间表已删除!");
    static inline const QString kExists = QStringLiteral("该作息时间表已存在!");
    static inline const QString kCopied = QStringLiteral("复制成功!");
    static inline const QString kCreated = QStringLiteral("新建成功!");
    // "真的要删除 ＂N＂ 作息时间表吗？"
    static QString deleteQuestion(const QString &name);

    TimetableManager(TDM &tdm, Dialogs &dialogs);

    // Comb1 of the manager: the timetables in creation order and the chosen one.
    TimetableList list;
    // The chosen name with surrounding blanks removed: how entries are looked up.
    QString trimmedText() const;

    // Refills the list and selects position `activeIndex` (nothing when outside).
    void getlist(int activeIndex);
    // Binds the entry query to the chosen timetable (an empty choice binds to no timetable).
    void bindChosen();
    // The window is shown: the list, the main window's position, its entries.
    void FormShow(int activeIndex);
    // Another timetable was chosen.
    void Comb1Change(int index);
    // "删除当前时间表": asks, deletes the chosen timetable with its entries, reports, chooses
    // the first timetable. True when it was deleted.
    bool SpeedButton2Click();

    enum class AddResult { Ignored, Exists, Added, Failed };
    // "确定" of the new-timetable dialog with the name as typed: refuses an empty name
    // silently and an existing one with a warning; creates it (copyMode: with a copy of the
    // entries the entry query holds), reports and refills the list at `activeIndex`.
    AddResult BitBtn1Click(const QString &typed, bool copyMode, int activeIndex);

    // After the entry editor closed on the timetable `edited`: when that is the timetable the
    // day plan runs (the main window's, or a special day's own) and the entries reported a
    // change, the entries are read again and the day plan is rebuilt.
    void afterEdit(const QString &edited, Scheduler &scheduler);

    Dialogs &dialogs() { return m_dialogs; }

private:
    bool guarded(const std::function<void()> &act);

    TDM &m_tdm;
    Dialogs &m_dialogs;
};

// After the manager closed: the main window fills its timetable list again and selects by
// its remembered position. When the name there is no longer the timetable whose day plan is
// shown (deleted, or others in front of it deleted), the day plan follows that timetable, as
// when the user picks it; otherwise the plan is left as it is.
void refillAfterManager(Scheduler &scheduler);

// What "增加铃声" says when the main window shows no timetable: entries filed under no
// timetable would be seen nowhere.
inline const QString kNoTimetableForBell = QStringLiteral("请先建立或选择作息时间表!");

// After the entry editor opened by "增加铃声" closed: the entries are read again and, when they
// reported a change, bound to the timetable the day plan runs and the day plan is rebuilt (on a
// special day the new bell, filed under the main list's timetable, does not ring today).
// A failure of the store is shown in the error box.
void reloadAfterAddBell(TDM &tdm, Scheduler &scheduler, Dialogs &dialogs);
