/*
 * Carries out the entry editor's commands on the store and shows the user why one failed. Adding,
 * saving and deleting follow one path: check or ask, write through TDM, then record the change
 * with a summary of the entry before and after. A refused verdict appears as a warning and a
 * StoreError as an error, and both return false. Test-play and stop are passed on to the scheduler
 * and the player engine.
 */
#include "editing/entryeditor.h"

#include "audio/fileexists.h"
#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/textrules.h"
#include "editing/changenotes.h"
#include "platform/dialogs.h"
#include "scheduler/launchdispatch.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/changerecord.h"
#include "store/storeerror.h"
#include "store/tdm.h"
#include "store/values.h"

EntryEditor::EntryEditor(TDM &tdm, Dialogs &dialogs, PlayerEngine &engine, Sequencer &sequencer,
                         TextReader &reader, Scheduler &scheduler)
    : m_tdm(tdm), m_dialogs(dialogs), m_engine(engine), m_sequencer(sequencer), m_reader(reader),
      m_scheduler(scheduler)
{
}

bool EntryEditor::Btn_addClick(const editing::EntryForm &form)
{
    // The form is checked before a record is built, so an incomplete form never reaches the store;
    // the refusal itself says which kind of box shows it.
    if (const std::optional<editing::Refusal> refusal = editing::checkNewEntry(form)) {
        if (refusal->box == editing::Refusal::Info)
            m_dialogs.ShowMessageInfo(refusal->message);
        else
            m_dialogs.ShowMessageWarning(refusal->message);
        return false;
    }
    // Filed under the name as entries are looked up, without surrounding blanks: under a name
    // with blanks the entry would never be shown.
    EntryRecord row = editing::entryFromForm(form, trimBlanks(timetable));
    try {
        const EntryVerdict verdict = m_tdm.appendEntry(row);
        if (!verdict) {
            m_dialogs.ShowMessageWarning(verdict.message);
            return false;
        }
        // Recorded only once the entry is written; the empty "before" marks an addition.
        changenotes::note(m_tdm, QStringLiteral("增加铃声 (%1)").arg(row.scheduling), {},
                          ChangeRecord::entrySummary(row));
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
    return true;
}

bool EntryEditor::post(EntryRecord &row)
{
    // The old state comes from the rows already read and must be taken before postEntry() writes
    // the new one. With id 0, or an id not among those rows, it stays empty and the change is
    // recorded as "增加铃声" instead of "修改铃声".
    QString before;
    for (const EntryRecord &read : m_tdm.entryRows())
        if (read.id == row.id && row.id != 0)
            before = ChangeRecord::entrySummary(read);
    try {
        const EntryVerdict verdict = m_tdm.postEntry(row);
        if (!verdict) {
            m_dialogs.ShowMessageWarning(verdict.message);
            return false;
        }
        changenotes::note(
            m_tdm,
            (before.isEmpty() ? QStringLiteral("增加铃声 (%1)") : QStringLiteral("修改铃声 (%1)"))
                .arg(row.scheduling),
            before, ChangeRecord::entrySummary(row));
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
    return true;
}

bool EntryEditor::N1Click()
{
    // Holds its own copy of the record, so the id and the summary used below stay those of the
    // entry the user was asked about, even after the deletion.
    const std::optional<EntryRecord> current = m_tdm.Q_mp3().current();
    if (m_tdm.entryCount() == 0 || !current)
        return false;
    // Answering no returns false, just as having no entry does; neither shows an error.
    if (!m_dialogs.AskYesNoToDelete(kDeleteQuestion))
        return false;
    try {
        m_tdm.deleteEntry(current->id);
        changenotes::note(m_tdm, QStringLiteral("删除铃声 (%1)").arg(current->scheduling),
                          ChangeRecord::entrySummary(*current), {});
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
    return true;
}

void EntryEditor::N2Click()
{
    // With no current entry the command does nothing.
    const std::optional<EntryRecord> current = m_tdm.Q_mp3().current();
    if (current)
        audition(current->filepath);
}

void EntryEditor::N3Click()
{
    m_engine.mp3_stopClick();
}

void EntryEditor::audition(const QString &P)
{
    // The test-play follows the rules of the day plan's audition, in one place.
    m_scheduler.audition(P);
}
