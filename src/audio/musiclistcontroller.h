#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Dialogs;
class Sequencer;
class Settings;
class TDM;

// The stored side of the music sources: the music list kept in table filelist, and the
// choice of the default directory kept in the settings file. The window shows the file and
// directory choosers and hands the choice in; this class writes it and updates the lists the
// sequencer walks. Errors of the store or of the settings file are shown in the error box and
// end the action there. UI thread only.
class MusicListController : public QObject
{
    Q_OBJECT
public:
    // The add-songs filter in the form the original file dialog took it, and the same filter in
    // Qt's form for QFileDialog (both cases listed, for native dialogs that match with case).
    static inline const QString kAddSongsFilter =
        QStringLiteral("音频文件(*.MP3,*.WAV)|*.MP3;*.WAV");
    static inline const QString kAddSongsQtFilter =
        QStringLiteral("音频文件(*.MP3 *.WAV *.mp3 *.wav)");
    static inline const QString kDeleteAllQuestion = QStringLiteral("真的要删除全部列表?");

    MusicListController(TDM &tdm, Sequencer &sequencer, Settings &settings, Dialogs &dialogs,
                        QObject *parent = nullptr);

    void getsonglist(); // reloads ListView1 from filelist, in filename order
    // Add songs: one record per chosen path, in the order given; blank names are passed over.
    // Returns the number of records added.
    int N38Click(const QStringList &chosenPaths);
    void N40Click(); // deletes the first selected row; nothing when none is selected
    void N50Click(); // deletes the whole list after a confirmation
    // The default directory chosen in the directory chooser; the empty text (a cancelled
    // chooser) changes nothing.
    void MenuItem5Click(const QString &chosenDirectory);
    void N55Click(const QString &chosenDirectory) { MenuItem5Click(chosenDirectory); }

signals:
    void changed();

private:
    TDM &m_tdm;
    Sequencer &m_sequencer;
    Settings &m_settings;
    Dialogs &m_dialogs;
};
