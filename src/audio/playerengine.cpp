#include "audio/playerengine.h"

#include "audio/fileexists.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "base/textrules.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <utility>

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

const QString PlayerEngine::kNoAudioDevice = QStringLiteral("没有音频设备");

PlayerEngine::PlayerEngine(AudioLibrary &library, const Clock &clock, StatusBarModel &status,
                           PlaybackFlags &flags, QObject *parent)
    : QObject(parent), m_library(library), m_clock(clock), m_status(status), m_flags(flags),
      m_prepared(library), m_zones(library, clock, status),
      m_bells(library, clock, 0, QString(), QString(), QString())
{
    m_bells.setVolume(100, volumePosition);
    m_bellTick.setInterval(1000);
    connect(&m_bellTick, &QTimer::timeout, this, [this] {
        m_bells.tick();
        if (!m_bells.currentStream())
            m_bellTick.stop();
    });
    Cycle_timer.setInterval(1000);
    Timer5.setInterval(1000);
    connect(&Cycle_timer, &QTimer::timeout, this, &PlayerEngine::Cycle_timerTimer);
    connect(&Timer5, &QTimer::timeout, this, &PlayerEngine::Timer5Timer);
    m_library.setStreamEndHandler([this](StreamHandle stream) {
        if (m_bells.streamEnded(stream) || m_zones.streamEnded(stream))
            return;
        streamEnded(stream);
    });
    m_audioRetry.setInterval(kAudioRetryMs);
    connect(&m_audioRetry, &QTimer::timeout, this, &PlayerEngine::retryAudio);
}

PlayerEngine::~PlayerEngine()
{
    dropPrepared();
    m_library.setStreamEndHandler({});
}

void PlayerEngine::prepareLaunch(const QString &entryId, const QString &path, int msToStart)
{
    prepare(entryId, path, msToStart, true);
}

void PlayerEngine::prepareHeld(const QString &entryId, const QString &path, int msToStart)
{
    prepare(entryId, path, msToStart, false);
}

void PlayerEngine::prepare(const QString &entryId, const QString &path, int msToStart, bool armed)
{
    if (m_zones.routes(entryId)) {
        m_prepared.drop();
        m_zones.prepare(entryId, path, msToStart, volumePosition, armed);
        return;
    }
    m_zones.dropPrepared();
    if (m_ducking.on) {
        // Started beside the music, which steps aside for it on the mixer's ramp.
        m_prepared.drop();
        m_bells.prepared().prepare(entryId, path, msToStart, m_bells.streamVolume(), !m_audioFailed,
                                   armed);
        return;
    }
    m_bells.prepared().drop();
    m_prepared.prepare(entryId, path, msToStart, volumePosition / 100.0f, !m_audioFailed, armed);
}

void PlayerEngine::claimPrepared(const QString &entryId)
{
    m_prepared.claim(entryId);
    m_bells.prepared().claim(entryId);
    m_zones.claimPrepared(entryId);
}

void PlayerEngine::dropPrepared()
{
    m_prepared.drop();
    m_bells.prepared().drop();
    m_zones.dropPrepared();
}

void PlayerEngine::streamEnded(StreamHandle stream)
{
    if (stream != CurrentStream || PlaybackPaused)
        return;
    // What the ticks would do at their next run, now: the progress tick moves the bar to its
    // end (and replays a single-file loop), the scheduled loop's check restarts or ends it.
    Cycle_timerTimer();
    if (Timer5.isActive())
        Timer5Timer();
    emit trackEnded();
    // Nothing followed (no loop, no next track): the controls show a player at its end.
    if (stream == CurrentStream && !PlaybackPaused && m_library.ChannelIsActive(stream) == 0)
        showEnded();
}

void PlayerEngine::showEnded()
{
    const PlayerButtons playing = m_buttons;
    // Play starts the track again from its beginning; there is nothing to stop or pause.
    setButtons({true, false, false});
    m_buttonsBeforeEnd = playing;
    m_endShown = true;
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
    if (!retryAudio()) {
        dialogs.ShowError(QCoreApplication::translate("audio", "初始化错误"), QString());
        return false;
    }
    return usable;
}

bool PlayerEngine::retryAudio()
{
    const bool wasFailed = m_audioFailed;
    m_audioFailed = !m_library.Init();
    if (m_audioFailed) {
        if (!m_audioRetry.isActive())
            m_audioRetry.start();
        if (!wasFailed)
            m_status.setPanel(kStatusProblem, kNoAudioDevice);
    } else {
        m_audioRetry.stop();
        // The notice goes with the problem; any other message stays.
        if (m_status.panel(kStatusProblem).endsWith(kNoAudioDevice))
            m_status.setPanel(kStatusProblem, QString());
    }
    if (wasFailed != m_audioFailed) {
        emit audioReadyChanged(!m_audioFailed);
        emit changed();
    }
    return !m_audioFailed;
}

void PlayerEngine::shutdown()
{
    m_audioRetry.stop();
    dropPrepared();
    m_bellTick.stop();
    m_bells.stop();
    m_zones.clear();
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
    if (streamPresent() && m_library.ChannelIsActive(CurrentStream) != 0)
        emit stopCommanded(false); // cut while it still played
    if (streamPresent()) {
        m_library.StreamFree(CurrentStream);
        emit streamStopped();
    }
    // The sound server may have come up since the last try.
    if (m_audioFailed)
        retryAudio();
    // A stream prepared for this launch has started, or starts, on the boundary's sample.
    const bool armed = m_prepared.armed();
    StreamHandle opened = m_prepared.take(path);
    const bool prepared = opened >= 45;
    if (!prepared)
        opened = m_library.StreamCreateFile(path);
    if (opened < 45) {
        setStream(opened, TrackLengthSeconds);
        QString problem = fileExists(path)
                              ? QCoreApplication::translate("audio", "不能播放:") + path
                              : QCoreApplication::translate("audio", "文件：") + path +
                                    QCoreApplication::translate("audio", " 不存在");
        if (m_audioFailed)
            problem += QStringLiteral(" ") + kNoAudioDevice;
        m_status.setPanel(kStatusProblem, problem);
        emit changed();
        return;
    }
    // The next track of a walk, started after the last one ended, plays with the controls it had.
    if (m_endShown)
        setButtons(m_buttonsBeforeEnd);
    setStream(opened, readLengthSeconds(opened));
    m_progress.setPosition(0);
    m_progress.setMax(TrackLengthSeconds);
    m_library.ChannelSetVolume(CurrentStream, volumePosition / 100.0f);
    m_library.ChannelSetPriority(CurrentStream,
                                 m_urgent ? SoundPriority::Emergency : SoundPriority::Music);
    // A prepared stream plays already, or waits for its boundary; one that has played out
    // while the launch was held up is not rung a second time. One held silent plays now.
    if (!prepared || !armed)
        m_library.ChannelPlay(CurrentStream);
    if (cancelLoop)
        setLoopSingleOn(false);
    if (!Cycle_timer.isActive())
        Cycle_timer.start();
    setLabel(label31, true);
    if (cancelLoop)
        Timer5.stop();
    m_status.setPanel(kStatusProblem, QString());
    m_status.setPanel(kStatusNowPlaying, path);
    emit streamStarted(path);
    emit changed();
}

int PlayerEngine::readLengthSeconds(StreamHandle stream)
{
    return wholeSeconds(m_library.ChannelBytes2Seconds(stream, m_library.ChannelGetLength(stream)));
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
    setLabel(QString::asprintf(" %.2d / %.2d ", elapsed, TrackLengthSeconds), label31Visible);
}

void PlayerEngine::setStream(StreamHandle stream, int lengthSeconds)
{
    if (stream == CurrentStream && lengthSeconds == TrackLengthSeconds)
        return;
    CurrentStream = stream;
    TrackLengthSeconds = lengthSeconds;
    emit streamChanged(CurrentStream, TrackLengthSeconds);
    emit changed();
}

void PlayerEngine::setManualPlayOn(bool on)
{
    if (on == ManualPlayOn)
        return;
    ManualPlayOn = on;
    emit manualPlayChanged(on);
    emit changed();
}

void PlayerEngine::setPlaybackPaused(bool paused)
{
    if (paused == PlaybackPaused)
        return;
    PlaybackPaused = paused;
    emit pausedChanged(paused);
    emit changed();
}

void PlayerEngine::setButtons(PlayerButtons buttons)
{
    m_endShown = false;
    if (buttons == m_buttons)
        return;
    m_buttons = buttons;
    emit buttonsChanged(buttons);
    emit changed();
}

void PlayerEngine::setListEndTime(const QString &time)
{
    if (time == ListEndTime)
        return;
    ListEndTime = time;
    emit listEndTimeChanged(time);
    emit changed();
}

void PlayerEngine::setLoop(bool on, const QString &path, const QString &endTime)
{
    if (on == LoopSingleOn && path == LoopFilePath && endTime == LoopEndTime)
        return;
    // A new end time is a time of today: the loop ends with the day as well.
    if (endTime != LoopEndTime)
        m_loopDate = endTime.isEmpty() ? QDate() : m_clock.now().date();
    // Copies first: `path` and `endTime` may be the members themselves.
    QString newPath = path;
    QString newEnd = endTime;
    LoopSingleOn = on;
    LoopFilePath = std::move(newPath);
    LoopEndTime = std::move(newEnd);
    emit loopChanged();
    emit changed();
}

void PlayerEngine::setLabel(const QString &text, bool visible)
{
    if (text == label31 && visible == label31Visible)
        return;
    QString newText = text;
    label31 = std::move(newText);
    label31Visible = visible;
    emit labelChanged(label31, label31Visible);
    emit changed();
}

void PlayerEngine::ReleaseCurrentStream()
{
    if (!streamPresent())
        return;
    m_library.ChannelStop(CurrentStream);
    m_library.StreamFree(CurrentStream);
    setPlaybackPaused(false);
    Timer5.stop();
    setLoopSingleOn(false);
    Cycle_timer.stop();
    emit streamStopped();
    emit changed();
}

bool PlayerEngine::atTrackEnd()
{
    if (!m_progress.atEnd())
        return false;
    return !streamPresent() || m_library.ChannelIsActive(CurrentStream) == 0;
}

void PlayerEngine::Cycle_timerTimer()
{
    const int elapsed = readElapsedSeconds();
    writeLabel(elapsed);
    m_progress.setPosition(elapsed);
    if (atTrackEnd()) {
        if (LoopSingleOn)
            bassplay1(LoopFilePath);
        else if (streamPresent() && m_library.ChannelIsActive(CurrentStream) == 0)
            emit streamStopped(); // played to its end
    }
    emit changed();
}

void PlayerEngine::Timer5Timer()
{
    // The loop's end is a time of its own day: after midnight that time lies ahead again.
    if (m_clock.timeText() > LoopEndTime ||
        (m_loopDate.isValid() && m_clock.now().date() != m_loopDate)) {
        Timer5.stop();
        mp3_stopClick();
        return;
    }
    if (atTrackEnd()) {
        m_progress.setPosition(0);
        mp3_playerClick();
    }
}

void PlayerEngine::startManualLoop(const QString &path)
{
    setLoop(LoopSingleOn, path, LoopEndTime);
    setLabel(label31, true);
    Timer5.stop();
    if (!Cycle_timer.isActive())
        Cycle_timer.start();
    setmanualplay();
    setLoopSingleOn(true);
    bassplay1(LoopFilePath);
    emit changed();
}

void PlayerEngine::startScheduledFile(const QString &path, bool loop, const QString &endTime)
{
    setButtons({false, true, true});
    setLabel(label31, true);
    m_progress.setMin(0);
    if (loop) {
        if (!Timer5.isActive()) // a running timer keeps its rhythm
            Timer5.start();
        setLoop(true, path, endTime);
        m_loopDate = m_clock.now().date();
    } else {
        Timer5.stop();
        setLoopSingleOn(false);
    }
    bassplay1(path);
    emit changed();
}

void PlayerEngine::showScheduledWalk()
{
    setButtons({false, true, true});
    setLabel(label31, true);
    m_progress.setMin(0);
    Timer5.stop();
    setLoopSingleOn(false);
    if (!Cycle_timer.isActive())
        Cycle_timer.start();
    emit changed();
}

void PlayerEngine::showOtherSound()
{
    setButtons({false, true, m_buttons.pause});
    emit changed();
}

void PlayerEngine::silence()
{
    setButtons(PlayerButtons{});
    ReleaseCurrentStream();
    emit changed();
}

void PlayerEngine::resetToIdle()
{
    setLabel(QString(), false);
    setLoopSingleOn(false);
    setListEndTime(QStringLiteral("23:59:59"));
}

void PlayerEngine::setmanualplay()
{
    setListEndTime(QStringLiteral("23:59:59"));
    setButtons({false, true, true});
    setManualPlayOn(true);
    setLoopSingleOn(false);
    emit changed();
}

void PlayerEngine::TrackBar4Change(int position)
{
    const bool moved = position != volumePosition;
    volumePosition = position;
    m_library.ChannelSetVolume(CurrentStream, position / 100.0f);
    m_prepared.setVolume(position / 100.0f);
    m_zones.setMasterVolume(position);
    m_bells.setVolume(100, position);
    if (!moved)
        return;
    emit volumeChanged(position);
    emit changed();
}

void PlayerEngine::setHandsOff(const QString &reason)
{
    m_handsOff = reason;
}

bool PlayerEngine::refuseByHand()
{
    if (m_handsOff.isEmpty())
        return false;
    m_status.setPanel(3, m_handsOff);
    return true;
}

void PlayerEngine::TrackBar3MouseUp(int position)
{
    if (refuseByHand())
        return;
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
    setPlaybackPaused(true);
    setButtons({true, false, false});
    emit changed();
}

void PlayerEngine::mp3_playerClick()
{
    if (streamPresent()) {
        // A released handle still counts as present; its length cannot be read, and the last
        // known length is kept rather than replaced by a failure value.
        const int64_t bytes = m_library.ChannelGetLength(CurrentStream);
        if (bytes >= 0)
            setStream(CurrentStream,
                      wholeSeconds(m_library.ChannelBytes2Seconds(CurrentStream, bytes)));
        m_library.ChannelSetVolume(CurrentStream, volumePosition / 100.0f);
        m_library.ChannelPlay(CurrentStream);
    }
    setmanualplay();
    setPlaybackPaused(false);
    emit changed();
}

void PlayerEngine::mp3_stopClick()
{
    if (streamPresent() || m_flags.ReadingAloud || m_bells.currentStream())
        emit stopCommanded(true);
    m_flags.RadioPlaying = false;
    m_flags.ReadingAloud = false;
    m_flags.SpeechStopRequest = true;
    setStationOn(false);
    m_bells.stop();
    if (!streamPresent()) {
        emit changed();
        return;
    }
    m_library.ChannelStop(CurrentStream);
    m_library.StreamFree(CurrentStream);
    setButtons(PlayerButtons{});
    setPlaybackPaused(false);
    Timer5.stop();
    setLoopSingleOn(false);
    Cycle_timer.stop();
    emit streamStopped();
    emit changed();
}

void PlayerEngine::setDucking(const DuckingSettings &settings)
{
    m_ducking = settings.clamped();
    m_bells.setDucking(m_ducking); // the default output's ducking, and the bells' starts
    m_zones.setDucking(m_ducking);
    if (!m_ducking.on)
        m_bells.prepared().drop();
}

bool PlayerEngine::playBell(const QString &entryId, const QString &path, bool loop,
                            const QString &endTime)
{
    if (m_audioFailed)
        retryAudio();
    m_bells.setPriority(m_urgent ? SoundPriority::Emergency : SoundPriority::Bell);
    if (!m_bells.play(entryId, path, loop, endTime)) {
        m_status.setPanel(kStatusProblem, fileExists(path) ? QStringLiteral("不能播放:") + path
                                                           : QStringLiteral("文件：") + path +
                                                                 QStringLiteral(" 不存在"));
        return false;
    }
    if (loop && !m_bellTick.isActive())
        m_bellTick.start();
    m_status.setPanel(kStatusProblem, QString());
    m_status.setPanel(kStatusNowPlaying, path);
    emit changed();
    return true;
}

bool PlayerEngine::musicSounding() const
{
    return streamPresent() && m_library.ChannelIsActive(CurrentStream) != 0;
}

void PlayerEngine::giveWayTo(SoundPriority priority)
{
    if (m_ducking.on && priority != SoundPriority::Emergency)
        return;
    m_bells.stop();
    ReleaseCurrentStream();
}

void PlayerEngine::setStationOn(bool on)
{
    m_library.setSilentSound(kDefaultOutput, SoundPriority::Announcement, on && m_ducking.on);
}

void PlayerEngine::setUrgent(bool urgent)
{
    m_urgent = urgent;
    const SoundPriority p = urgent ? SoundPriority::Emergency : SoundPriority::Music;
    if (streamPresent())
        m_library.ChannelSetPriority(CurrentStream, p);
    m_library.setSpeechPriority(urgent ? SoundPriority::Emergency : SoundPriority::Announcement);
}
