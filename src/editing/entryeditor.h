#pragma once

#include "editing/entryform.h"
#include "store/entryrecord.h"
#include "store/zonetables.h"

#include <QString>
#include <functional>

class Dialogs;
class PlayerEngine;
class Scheduler;
class Sequencer;
class TDM;
class TextReader;

// The acts of the entry editor: appending the composed entry, saving a row edited in the
// grid, deleting, test-playing and stopping the current entry of the shared entry query.
// Every write goes through the store; a refusal or a store failure is shown here and leaves
// the table and the typed values as they were. UI thread only.
class EntryEditor
{
public:
    static inline const QString kDeleteQuestion = QStringLiteral("确信要删除该记录?");
    static inline const QString kMissingFile = QStringLiteral(" 文件不存在!");
    // A name typed among an entry's zones that is neither a zone, a group nor "全部".
    static QString unknownZone(const QString &name);

    EntryEditor(TDM &tdm, Dialogs &dialogs, PlayerEngine &engine, Sequencer &sequencer,
                TextReader &reader, Scheduler &scheduler);

    // The timetable new entries are filed under (without surrounding blanks); the opener sets
    // it.
    QString timetable;

    // "增加列表": the checks in their order, then the entry is appended. True when it was
    // written; otherwise the first refusal's message (or the store's) has been shown.
    bool Btn_addClick(const editing::EntryForm &form);
    // Saves a row edited in the grid. False when the save check refused it (its message was
    // shown) or the store failed (its message was shown); `row` keeps the typed values.
    bool post(EntryRecord &row);
    // "删除记录": asks, then deletes the current entry. True when one was deleted.
    bool N1Click();
    // "试听": test-plays the current entry by hand.
    void N2Click();
    // "停止": the main window's stop.
    void N3Click();
    // Test-plays an entry whose source is `filepath`.
    void audition(const QString &filepath);

    // The zones of the store, read now (none when it has no zone tables).
    ZoneSetup zoneSetup() const;
    // Replaces the zones of the entry `entryId` with those named in `text` (empty: the default
    // output). False when a name is unknown or the store failed (its message was shown).
    bool setZones(int entryId, const QString &text);
    // Told after an entry's zones were written, so that the players take them.
    std::function<void()> zonesChanged;

private:
    TDM &m_tdm;
    Dialogs &m_dialogs;
    PlayerEngine &m_engine;
    Sequencer &m_sequencer;
    TextReader &m_reader;
    Scheduler &m_scheduler;
};
