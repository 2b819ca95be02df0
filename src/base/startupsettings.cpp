/*
 * Collects the start-up values in one straight pass, turning stored paths into existing
 * directories and some flags into their opposite or into a yes/no. The one write, of Opendate,
 * sits among the reads and its refusal is caught, so the pass still reaches its end.
 */
#include "base/startupsettings.h"

#include "base/settings.h"

#include <QFileInfo>

QString existingDirectoryOrEmpty(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).isDir() ? path : QString();
}

StartupSettings readStartupSettings(Settings &settings, const QDate &today, QString *writeError)
{
    StartupSettings s;
    s.AutoShutOn = settings.readAutoshut();
    s.ShutOnceOnly = !settings.readAlltimes();
    s.ShutPromptOn = settings.readBeforetime();
    s.ShutTime = settings.readShuttime();
    s.PanelColour = settings.readPanelcolor();
    s.musicPath = existingDirectoryOrEmpty(settings.readMusicPath());
    s.defaultMusicPath = existingDirectoryOrEmpty(settings.readDefaultMusicPath());
    // Must be read before the write below, which stores today's date and would make each start
    // look like a later one.
    s.firstRun = settings.readOpendate().trimmed().isEmpty();
    try {
        settings.writeOpendate(today.toString(QStringLiteral("yyyy-MM-dd")));
    } catch (const SettingsWriteError &e) {
        if (writeError)
            *writeError = QString::fromStdString(e.what());
    }
    s.scheduling = settings.readScheduling();
    s.sunnyMode = settings.readWeather();
    s.bellSystemOn = settings.readRunplaymp3();
    s.playVoice = settings.readPlayVoice();
    s.SpeechReady = !settings.readSpeaker().isEmpty();
    return s;
}
