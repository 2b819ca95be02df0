/*
 * Carries out the edits of the music list and the choice of default directory, keeping the stored
 * copy and the sequencer's in-memory lists in step. Deletions reach the table first and the list
 * only once that succeeded, so a store error leaves the shown rows as they were. The directory
 * goes the other way round: list first, settings file second. changed() follows each update of a
 * list held in memory.
 */
#include "audio/musiclistcontroller.h"

#include "audio/sequencer.h"
#include "base/settings.h"
#include "platform/dialogs.h"
#include "store/storeerror.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QFileInfo>

MusicListController::MusicListController(TDM &tdm, Sequencer &sequencer, Settings &settings,
                                         Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_tdm(tdm), m_sequencer(sequencer), m_settings(settings), m_dialogs(dialogs)
{
}

void MusicListController::getsonglist()
{
    MusicList &list = m_sequencer.musicList();
    // Cleared before the query, so a store error leaves an empty list; changed() is still emitted
    // for it.
    list.clear();
    try {
        QList<MusicList::Row> rows;
        for (const MusicRow &r : m_tdm.musicRows())
            rows.append({r.filename, r.filepath, r.id});
        if (!rows.isEmpty())
            list.setRows(rows);
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
    }
    emit changed();
}

int MusicListController::N38Click(const QStringList &chosenPaths)
{
    int added = 0;
    try {
        for (const QString &path : chosenPaths) {
            const QString name = QFileInfo(path).fileName();
            // A path ending in a slash has an empty file name and is skipped here.
            if (name.trimmed().isEmpty())
                continue;
            m_tdm.addMusicRow(name, path);
            ++added;
        }
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return added;
    }
    // The reload also drops the selection, since clear() sets selectedIndex to -1.
    if (added > 0)
        getsonglist();
    return added;
}

void MusicListController::N40Click()
{
    MusicList &list = m_sequencer.musicList();
    const int selected = list.selectedIndex;
    if (selected < 0 || selected >= list.count())
        return;
    try {
        m_tdm.deleteMusicRow(list.row(selected).id);
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return;
    }
    // The row leaves the view without a new read of the table.
    list.removeAt(selected);
    emit changed();
}

void MusicListController::N50Click()
{
    try {
        // An empty table returns before the question is asked.
        if (m_tdm.musicCount() == 0 || !m_dialogs.AskYesNoToDelete(kDeleteAllQuestion))
            return;
        m_tdm.deleteAllMusic();
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
        return;
    }
    m_sequencer.musicList().clear();
    emit changed();
}

void MusicListController::MenuItem5Click(const QString &chosenDirectory)
{
    if (chosenDirectory.isEmpty())
        return;
    DirectoryList &list = m_sequencer.defaultList();
    list.setDirectory(chosenDirectory);
    list.hint = QCoreApplication::translate("StartupSettings", "默认目录") + chosenDirectory;
    // Emitted before the write: if saving fails, the new directory still stays in the list.
    emit changed();
    try {
        m_settings.writeDefaultMusicPath(chosenDirectory);
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
    }
}
