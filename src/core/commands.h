#pragma once

#include <QString>

class Emergency;
class PlayerEngine;
class Scheduler;
class Settings;

// The acts a window, a remote page or a test can ask of the program, in one place. Each acts
// at once: asking the user first (a question box, the password) is the caller's part.
// UI thread only.
class Commands
{
public:
    Commands(Scheduler &scheduler, PlayerEngine &engine, Settings &settings,
             Emergency *emergency = nullptr);

    // The mode switches; see OperatingModes. unlock() trusts that the password was checked.
    void lock();
    void unlock();
    void setSunnyMode(bool sunny);
    void setBellSystemOn(bool on);

    // The player's Play, Stop and Pause buttons. While an emergency holds the output they do
    // nothing; false then, and the status line says why.
    bool play();
    bool stop();
    bool pause();

    // The state the exit keeps, written in this order: Scheduling (the timetable list's
    // position), Weather, Runplaymp3 and Play_Voice. Throws SettingsWriteError when a write
    // is refused; the values written before it stay written.
    void saveExitState();

    // The emergency announcement (see Emergency): starts the preset `name`, or gives the
    // all-clear. `origin` says who asked ("窗口", "托盘", "命令行"). An empty text when it was
    // done, otherwise why it was refused (one is running, no such preset, nothing to clear).
    QString startEmergency(const QString &name, bool drill, const QString &origin);
    QString allClear(const QString &origin);

private:
    Scheduler &m_scheduler;
    PlayerEngine &m_engine;
    Settings &m_settings;
    Emergency *m_emergency;
};
