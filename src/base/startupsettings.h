#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QString>

class Settings;

// What the main window's creation takes from setinfo.ini, read in the order the start-up
// reads it, with the rules applied on the way in.
struct StartupSettings {
    bool AutoShutOn = false;
    bool ShutOnceOnly = false; // alltimes, negated
    bool ShutPromptOn = false;
    QString ShutTime;
    quint32 PanelColour = 0;
    QString musicPath;        // MusicPath, or "" when that directory does not exist
    QString defaultMusicPath; // DefaultMusicPath, the same rule
    int scheduling = 0;
    bool sunnyMode = true;
    bool bellSystemOn = true;
    int playVoice = 90;       // the volume bar's position, at most 100
    bool SpeechReady = false; // section Speaker, key Speaker non-empty
    // No earlier start was recorded: Opendate, which every start writes, was missing or empty
    // before this one. The daily tips open on their first tip in such a run.
    bool firstRun = false;

    // Hints of the two directory lists for these paths.
    QString timedListHint() const
    {
        return QCoreApplication::translate("StartupSettings", "当前目录") + musicPath;
    }
    QString defaultListHint() const
    {
        return QCoreApplication::translate("StartupSettings", "默认目录") + defaultMusicPath;
    }
};

// Reads the start-up keys and writes Opendate := `today` between them, where the start-up
// writes it. A refused write of Opendate does not stop the reads: its message ("Unable to
// write to " + path) lands in `writeError`, so the caller can report it and start anyway.
StartupSettings readStartupSettings(Settings &settings, const QDate &today,
                                    QString *writeError = nullptr);

// The existing directory `path`, or "" when there is none by that name.
QString existingDirectoryOrEmpty(const QString &path);
