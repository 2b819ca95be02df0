#include "audio/playerengine.h"

#include "audio/fileexists.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "base/textrules.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kStatusNowPlaying = 2;
constexpr int kStatusProblem = 3;

// Whole seconds, cut towards zero; a failed read of a stale handle (negative) counts as 0 so
// that the label and the bar never show a negative time.
int wholeSeconds(double seconds)
{
    return seconds > 0 ? static_cast<int>(std::trunc(seconds)) : 0;
}

// Nothing but blanks and control characters: the trim the program gives entry sources and
// names. Other white space, such as an ideographic blank, is part of a path.
bool isBlankPath(const QString &path)
{
    return std::all_of(path.begin(), path.end(), isBlankOrControl);
}

} // namespace

PlayerEngine::PlayerEngine(AudioLibrary &library, const Clock &clock, StatusBarModel &status,
                           PlaybackFlags &flags, QObject *parent)
    : QObject(parent), m_library(library), m_clock(clock), m_status(status), m_flags(flags)
{
    Cycle_timer.setInterval(1000);
    Timer5.setInterval(1000);
    connect(&Cycle_timer, &QTimer::timeout, this, &PlayerEngine::Cycle_timerTimer);
    connect(&Timer5, &QTimer::timeout, this, &PlayerEngine::Timer5Timer);
}

QString PlayerEngine::versionErrorText()
{
    return QStringLiteral("\"%1\"文件版本不合适! ").arg(QLatin1String(kAudioLayerName));
}

bool PlayerEngine::startup(Dialogs &dialogs)
{
    bool usable = true;
    if ((m_library.GetVersion() >> 16) != AudioLibrary::kExpectedVersionHigh) {
        dialogs.ShowError(versionErrorText(), QString());
        usable = false;
    }
    if (!m_library.Init()) {
        dialogs.ShowError(QStringLiteral("初始化错误"), QString());
        return false;
    }
    return usable;
}

void PlayerEngine::shutdown()
{
    m_library.Free();
}

void PlayerEngine::bassplay(const QString &path)
{
    openAndPlay(path, true);
}

void PlayerEngine::bassplay1(const QString &path)
{
    openAndPlay(path, false);
}

void PlayerEngine::openAndPlay(const QString &path, bool cancelLoop)
{
    if (isBlankPath(path))
        return;
    // The old stream is freed without a stop first; freeing ends its sound as well.
    if (streamPresent())
        m_library.StreamFree(CurrentStream);
    CurrentStream = m_library.StreamCreateFile(path);
    if (!streamPresent()) {
        m_status.setPanel(kStatusProblem, fileExists(path) ? QStringLiteral("不能播放:") + path
                                                           : QStringLiteral("文件：") + path +
                                                                 QStringLiteral(" 不存在"));
        emit changed();
        return;
    }
    TrackLengthSeconds = readLengthSeconds();
    m_progress.setPosition(0);
    m_progress.setMax(TrackLengthSeconds);
    m_library.ChannelSetVolume(CurrentStream, volumePosition / 100.0f);
    m_library.ChannelPlay(CurrentStream);
    if (cancelLoop)
        LoopSingleOn = false;
    if (!Cycle_timer.isActive())
        Cycle_timer.start();
    label31Visible = true;
    if (cancelLoop)
        Timer5.stop();
    m_status.setPanel(kStatusProblem, QString());
    m_status.setPanel(kStatusNowPlaying, path);
    emit changed();
}

int PlayerEngine::readLengthSeconds()
{
    return wholeSeconds(
        m_library.ChannelBytes2Seconds(CurrentStream, m_library.ChannelGetLength(CurrentStream)));
}

int PlayerEngine::readElapsedSeconds()
{
    if (!streamPresent())
        return 0;
    return wholeSeconds(
        m_library.ChannelBytes2Seconds(CurrentStream, m_library.ChannelGetPosition(CurrentStream)));
}

void PlayerEngine::writeLabel(int elapsed)
{
    label31 = QString::asprintf(" %.2d / %.2d ", elapsed, TrackLengthSeconds);
}

void PlayerEngine::ReleaseCurrentStream()
{
    if (!streamPresent())
        return;
    m_library.ChannelStop(CurrentStream);
    m_library.StreamFree(CurrentStream);
    PlaybackPaused = false;
    Timer5.stop();
    LoopSingleOn = false;
    Cycle_timer.stop();
    emit changed();
}

void PlayerEngine::Cycle_timerTimer()
{
    const int elapsed = readElapsedSeconds();
    writeLabel(elapsed);
    m_progress.setPosition(elapsed);
    if (m_progress.position() >= m_progress.max() && LoopSingleOn)
        bassplay1(LoopFilePath);
    emit changed();
}

void PlayerEngine::Timer5Timer()
{
    if (m_clock.timeText() > LoopEndTime) {
        Timer5.stop();
        mp3_stopClick();
        return;
    }
    if (m_progress.atEnd()) {
        m_progress.setPosition(0);
        mp3_playerClick();
    }
}

void PlayerEngine::startManualLoop(const QString &path)
{
    LoopFilePath = path;
    label31Visible = true;
    Timer5.stop();
    if (!Cycle_timer.isActive())
        Cycle_timer.start();
    setmanualplay();
    LoopSingleOn = true;
    bassplay1(LoopFilePath);
    emit changed();
}

void PlayerEngine::setmanualplay()
{
    ListEndTime = QStringLiteral("23:59:59");
    buttons.stop = true;
    buttons.pause = true;
    buttons.play = false;
    ManualPlayOn = true;
    LoopSingleOn = false;
    emit changed();
}

void PlayerEngine::TrackBar4Change(int position)
{
    volumePosition = position;
    m_library.ChannelSetVolume(CurrentStream, position / 100.0f);
    emit changed();
}

void PlayerEngine::TrackBar3MouseUp(int position)
{
    m_progress.setPosition(position);
    m_library.ChannelSetPosition(
        CurrentStream, m_library.ChannelSeconds2Bytes(CurrentStream, m_progress.position()));
    writeLabel(readElapsedSeconds());
    emit changed();
}

void PlayerEngine::mp3_pauseClick()
{
    if (!streamPresent())
        return;
    m_library.ChannelStop(CurrentStream);
    PlaybackPaused = true;
    buttons.play = true;
    buttons.pause = false;
    buttons.stop = false;
    emit changed();
}

void PlayerEngine::mp3_playerClick()
{
    if (streamPresent()) {
        // A released handle still counts as present; its length cannot be read, and the last
        // known length is kept rather than replaced by a failure value.
        const int64_t bytes = m_library.ChannelGetLength(CurrentStream);
        if (bytes >= 0)
            TrackLengthSeconds = wholeSeconds(m_library.ChannelBytes2Seconds(CurrentStream, bytes));
        m_library.ChannelSetVolume(CurrentStream, volumePosition / 100.0f);
        m_library.ChannelPlay(CurrentStream);
    }
    ManualPlayOn = true;
    setmanualplay();
    PlaybackPaused = false;
    emit changed();
}

void PlayerEngine::mp3_stopClick()
{
    m_flags.RadioPlaying = false;
    m_flags.ReadingAloud = false;
    m_flags.SpeechStopRequest = true;
    if (!streamPresent()) {
        emit changed();
        return;
    }
    m_library.ChannelStop(CurrentStream);
    m_library.StreamFree(CurrentStream);
    buttons = PlayerButtons{};
    PlaybackPaused = false;
    Timer5.stop();
    LoopSingleOn = false;
    Cycle_timer.stop();
    emit changed();
}
