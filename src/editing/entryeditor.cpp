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
    if (const std::optional<editing::Refusal> refusal = editing::checkNewEntry(form)) {
        if (refusal->box == editing::Refusal::Info)
            m_dialogs.ShowMessageInfo(refusal->message);
        else
            m_dialogs.ShowMessageWarning(refusal->message);
        return false;
    }
    QList<ZoneTarget> targets;
    if (!form.zones.trimmed().isEmpty()) {
        QString unknown;
        if (!zoneSetup().parse(form.zones, targets, &unknown)) {
            m_dialogs.ShowMessageWarning(unknownZone(unknown));
            return false;
        }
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
        changenotes::note(m_tdm, QStringLiteral("增加铃声 (%1)").arg(row.scheduling), {},
                          ChangeRecord::entrySummary(row));
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
    if (!targets.isEmpty()) {
        try {
            QSqlDatabase db = m_tdm.Conn1();
            ZoneTables::setEntryTargets(db, row.id, targets);
        } catch (const StoreError &e) {
            // The entry is written; it sounds in the default output until its zones are set.
            m_dialogs.ShowError(e.message());
        }
        if (zonesChanged)
            zonesChanged();
    }
    return true;
}

QString EntryEditor::unknownZone(const QString &name)
{
    return QStringLiteral("没有叫“%1”的区域或区域组（请先在 系统设置→广播分区 中添加）。")
        .arg(name);
}

ZoneSetup EntryEditor::zoneSetup() const
{
    try {
        if (m_tdm.isConnected())
            return ZoneTables::load(m_tdm.Conn1());
    } catch (const StoreError &) {
    }
    return ZoneSetup{};
}

bool EntryEditor::setZones(int entryId, const QString &text)
{
    QList<ZoneTarget> targets;
    QString unknown;
    const ZoneSetup setup = zoneSetup();
    if (!setup.parse(text, targets, &unknown)) {
        m_dialogs.ShowMessageWarning(unknownZone(unknown));
        return false;
    }
    if (targets == setup.entryTargets.value(entryId))
        return true;
    try {
        QSqlDatabase db = m_tdm.Conn1();
        ZoneTables::setEntryTargets(db, entryId, targets);
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
    if (zonesChanged)
        zonesChanged();
    return true;
}

bool EntryEditor::post(EntryRecord &row)
{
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
    const std::optional<EntryRecord> current = m_tdm.Q_mp3().current();
    if (m_tdm.entryCount() == 0 || !current)
        return false;
    if (!m_dialogs.AskYesNoToDelete(kDeleteQuestion))
        return false;
    try {
        m_tdm.deleteEntry(current->id);
        changenotes::note(m_tdm, QStringLiteral("删除铃声 (%1)").arg(current->scheduling),
                          ChangeRecord::entrySummary(*current), {});
        if (!zoneSetup().entryTargets.value(current->id).isEmpty()) {
            QSqlDatabase db = m_tdm.Conn1();
            ZoneTables::setEntryTargets(db, current->id, {});
            if (zonesChanged)
                zonesChanged();
        }
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return false;
    }
    return true;
}

void EntryEditor::N2Click()
{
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
