/*
 * Runs the acts on timetables against the shared store and tells the user the outcome. Choosing a
 * timetable sets the position in `list` and then binds the store's entry query to the trimmed name
 * there, so the selection has to be made before the binding. The class wraps its reads and writes
 * of timetables in `guarded`, which turns a StoreError into an error box and a false result that
 * ends the act. The two free functions at the end bring the Scheduler up to date after a window
 * has closed.
 */
#include "editing/timetablemanager.h"

#include <QCoreApplication>

#include "base/textrules.h"
#include "editing/changenotes.h"
#include "platform/dialogs.h"
#include "scheduler/scheduler.h"
#include "store/storeerror.h"
#include "store/tdm.h"

QString TimetableManager::deleteQuestion(const QString &name)
{
    return QCoreApplication::translate("editing", "真的要删除 ＂") + name +
           QCoreApplication::translate("editing", "＂ 作息时间表吗？");
}

TimetableManager::TimetableManager(TDM &tdm, Dialogs &dialogs) : m_tdm(tdm), m_dialogs(dialogs) {}

// Exceptions other than StoreError pass through to the caller. `act` has finished by the time this
// returns, so the lambdas may capture locals by reference.
bool TimetableManager::guarded(const std::function<void()> &act)
{
    try {
        act();
        return true;
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
}

QString TimetableManager::trimmedText() const
{
    return trimBlanks(list.text());
}

void TimetableManager::getlist(int activeIndex)
{
    guarded([&] {
        list.items = m_tdm.timetableNames();
        list.select(activeIndex);
    });
}

void TimetableManager::bindChosen()
{
    guarded([&] { m_tdm.getgriddata(trimmedText()); });
}

void TimetableManager::FormShow(int activeIndex)
{
    getlist(activeIndex);
    bindChosen();
}

void TimetableManager::Comb1Change(int index)
{
    list.select(index);
    bindChosen();
}

bool TimetableManager::SpeedButton2Click()
{
    // Taken before the refill changes the list: question, deletion and note must mean the same
    // timetable.
    const QString name = trimmedText();
    if (!m_dialogs.AskYesNoToDelete(deleteQuestion(name)))
        return false;
    if (!guarded([&] { m_tdm.deleteTimetable(name); })) {
        // Nothing was deleted; the grid shows the timetable again.
        bindChosen();
        return false;
    }
    changenotes::note(m_tdm, QStringLiteral("删除作息时间表"), name, {});
    m_dialogs.ShowMessageInfo(kDeleted);
    getlist(0);
    bindChosen();
    return true;
}

TimetableManager::AddResult TimetableManager::BitBtn1Click(const QString &typed, bool copyMode,
                                                           int activeIndex)
{
    if (trimBlanks(typed).isEmpty())
        return AddResult::Ignored;
    bool exists = false;
    // The blank test above looked at a trimmed copy; lookup and creation get the text as typed. A
    // failed lookup has to end here, since `exists` would still be false and look like a free
    // name.
    if (!guarded([&] { exists = m_tdm.findTimetable(typed).has_value(); }))
        return AddResult::Failed;
    if (exists) {
        m_dialogs.ShowMessageWarning(kExists);
        return AddResult::Exists;
    }
    const bool written = guarded([&] {
        if (copyMode)
            m_tdm.addTimetableCopy(typed);
        else
            m_tdm.addTimetable(typed);
    });
    if (!written)
        return AddResult::Failed;
    changenotes::note(m_tdm,
                      copyMode ? QStringLiteral("复制作息时间表 ") + m_tdm.boundTimetable()
                               : QStringLiteral("新建作息时间表"),
                      {}, typed);
    m_dialogs.ShowMessageInfo(copyMode ? kCopied : kCreated);
    // The list is refilled at the main window's position; the entry query, and with it the
    // source of a further copy, stays as it is.
    getlist(activeIndex);
    return AddResult::Added;
}

void TimetableManager::afterEdit(const QString &edited, Scheduler &scheduler)
{
    if (trimBlanksAndControls(edited) != scheduler.dayPlanTimetable() ||
        !m_tdm.entryDataHasChanged())
        return;
    // The plan is rebuilt only after a successful read; otherwise it stays as it was.
    if (guarded([&] { m_tdm.getgriddata(trimmedText()); }))
        scheduler.getsgrid2data();
}

void refillAfterManager(Scheduler &scheduler)
{
    // Saved before the refill, which selects by position: with A, B, C and B shown at position 1,
    // deleting A puts C there, the names differ and Comb1Change runs.
    const QString shown = scheduler.activeTimetableName();
    scheduler.getschlist();
    if (trimBlanksAndControls(scheduler.Comb1().text()) != trimBlanksAndControls(shown))
        scheduler.Comb1Change();
}

void reloadAfterAddBell(TDM &tdm, Scheduler &scheduler, Dialogs &dialogs)
{
    try {
        tdm.requeryEntries();
        if (!tdm.entryDataHasChanged())
            return;
        tdm.getgriddata(scheduler.dayPlanTimetable());
    } catch (const StoreError &e) {
        dialogs.ShowError(e.message());
        return;
    }
    scheduler.getsgrid2data();
}
