#pragma once

#include "audio/directorylist.h"
#include "audio/musiclist.h"

#include <QObject>
#include <QString>
#include <functional>

class Clock;
class PlayerEngine;
class StatusBarModel;

// The music sources and the playlist sequencer: which list is walked, where, in which mode.
// Plain state the widgets show; UI thread only.
class Sequencer : public QObject {
    Q_OBJECT
public:
    Sequencer(PlayerEngine &engine, const Clock &clock, StatusBarModel &status,
              QObject *parent = nullptr);

    MusicList &musicList() { return m_music; }            // PlaySource 1, ListView1
    DirectoryList &defaultList() { return m_default; }    // PlaySource 2, DefaultListBox1
    DirectoryList &timedList() { return m_timed; }        // PlaySource 3, Listbox1

    // Uniform over 0..n-1 (0 when n <= 0); seeded once per run unless a test replaces it.
    int random(int n);
    void setRandomSource(std::function<int(int)> source) { m_random = std::move(source); }

    void Timer2Timer(); // the sequencer, once a second

    int PlaySource = 0; // 0 nothing, 1 music list, 2 default directory, 3 timed directory
    int PlayIndex = 0;
    QString PlayDirectory;
    bool SequentialOn = false;
    bool RandomOn = false;

signals:
    void changed();

private:
    PlayerEngine &m_engine;
    const Clock &m_clock;
    StatusBarModel &m_status;
    MusicList m_music;
    DirectoryList m_default;
    DirectoryList m_timed;
    std::function<int(int)> m_random;
};
