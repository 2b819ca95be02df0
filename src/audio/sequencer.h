#pragma once

#include "audio/directorylist.h"
#include "audio/musiclist.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <random>

class Clock;
class Dialogs;
class PlayerEngine;
class StatusBarModel;

// The music sources and the playlist sequencer: which list is walked, where, in which mode.
// The sequencer alone changes that state; others read it through the accessors and change it
// through the setters and actions below. UI thread only.
//
// Signals: sourceChanged, modesChanged and directoryChanged fire once per real change of their
// values, never on a set to the value already there. changed() is the coarse one the window
// refreshes its lists from: it follows every action and every real change.
class Sequencer : public QObject
{
    Q_OBJECT
public:
    Sequencer(PlayerEngine &engine, const Clock &clock, StatusBarModel &status,
              QObject *parent = nullptr);

    // The warning box of the handlers that check a file first (N42Click, N43Click, N2Click).
    // Without it those handlers still refuse a missing file, only silently.
    void setDialogs(Dialogs &dialogs) { m_dialogs = &dialogs; }

    MusicList &musicList() { return m_music; }         // PlaySource 1, ListView1
    DirectoryList &defaultList() { return m_default; } // PlaySource 2, DefaultListBox1
    DirectoryList &timedList() { return m_timed; }     // PlaySource 3, Listbox1
    // Points the timed-directory list at `dir`, as a user's pick of the directory does.
    void showTimedDirectory(const QString &dir);

    // Uniform over 0..n-1 (0 when n <= 0); seeded once per run unless a test replaces it.
    int random(int n);
    void setRandomSource(std::function<int(int)> source) { m_random = std::move(source); }

    // Start-up: the timed list from MusicPath, the default list from DefaultMusicPath, each
    // only when that directory exists (else the empty text, which leaves the list where it
    // is); their hints; PlayDirectory from DefaultMusicPath when it exists.
    void loadStartDirectories(const QString &musicPath, const QString &defaultMusicPath);

    // Music list menu (ListView1).
    void N42Click(); // single play
    void N43Click(); // single loop
    void N44Click(); // sequential (also the double-click)
    void N45Click(); // random
    // Default directory menu (DefaultListBox1).
    void N1Click();        // single play
    void N2Click();        // single loop
    void MenuItem1Click(); // sequential (also the double-click)
    void MenuItem2Click(); // random
    void MenuItem3Click(); // previous
    void MenuItem4Click(); // next
    // Timed directory menu (Listbox1).
    void N56Click(); // sequential (also the double-click)
    void N57Click(); // random
    void N58Click(); // previous
    void N59Click(); // next

    // Scheduled starts. A directory: loaded into the timed list with `hint`, then walked
    // in order or at random until `endTime`. The music list: walked the same way.
    void startScheduledDirectory(const QString &dir, bool random, const QString &hint,
                                 const QString &endTime);
    void startScheduledMusicList(bool random, const QString &endTime);

    // A scheduled walk is over for good: no further file is started for it. Done by the walk
    // itself once its entry's window has closed, and by the day rollover for what is left.
    void endScheduledWalk();
    bool scheduledWalkOn() const { return m_walkDate.isValid(); }

    void Timer2Timer(); // the sequencer, once a second
    void startTimer();  // Timer2 on
    // Timer2, to be looked at (its rhythm); only the sequencer arms it.
    const QTimer &secondTimer() const { return Timer2; }

    // State.
    int playSource() const { return PlaySource; } // 0 nothing, 1 music list, 2 default, 3 timed
    int playIndex() const { return PlayIndex; }
    const QString &playDirectory() const { return PlayDirectory; }
    bool sequentialOn() const { return SequentialOn; }
    bool randomOn() const { return RandomOn; }

    // The walked list and the index in it.
    void setSource(int source, int index);
    // The walk: in order, at random, or neither (a single file plays).
    void setModes(bool sequential, bool random);

signals:
    void changed();
    void sourceChanged(int source, int index);
    void modesChanged(bool sequential, bool random);
    void directoryChanged(const QString &dir);

private:
    QTimer Timer2; // just after each clock second, connected to Timer2Timer
    enum class Mode { Single, Sequential, Random };

    int countOf(int source) const;
    QString pathOf(int source, int index) const;
    void selectIn(int source, int index);
    void refreshSource(int source);
    int randomStart(int count);
    void setMode(Mode mode);
    void showModeText(const QString &text);
    bool checkFileExists(const QString &path);
    void startManual(const QString &path);
    void startSequential(int source, int index, const QString &modeText);
    void startRandom(int source, const QString &modeText);
    void stepTo(int source, int index);
    int directoryIndex(const DirectoryList &list) const;
    int nextIndex(int count) const;
    void setPlayIndex(int index) { setSource(PlaySource, index); }
    void setPlayDirectory(const QString &dir);
    // The first pick of a scheduled random walk: uniform over 0..count-2, 0 for a list of one.
    int scheduledRandomStart(int count);

    PlayerEngine &m_engine;
    const Clock &m_clock;
    StatusBarModel &m_status;
    Dialogs *m_dialogs = nullptr;
    MusicList m_music;
    DirectoryList m_default;
    DirectoryList m_timed;
    std::mt19937 m_generator;
    std::function<int(int)> m_random;

    int PlaySource = 0;
    int PlayIndex = 0;
    QString PlayDirectory;
    bool SequentialOn = false;
    bool RandomOn = false;
    // The day a scheduled walk began; invalid while the walk (if any) was started by hand.
    QDate m_walkDate;
};
