/*
 * Runs an emergency announcement in place of all other playback until the all-clear. start() or
 * resumeFromRecord() logs the event, stops what is playing, sets full volume and enters Running. A
 * sound is a list of steps (tone, file, text): startStep() starts the current one and poll(),
 * driven by a timer, moves on when it is done and repeats the whole sound after the preset's gap.
 * allClear() sounds the clearing part once, then finish() restores the volume and releases the
 * scheduler. m_step is the current step, or -1 when no sound is under way.
 */
#include "scheduler/emergency.h"

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "speech/speechvoice.h"
#include "speech/textreader.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <chrono>
#include <cmath>
#include <exception>

namespace
{
// A sound whose every part failed is tried again after this long, not at every poll.
constexpr int kRetrySeconds = 5;
constexpr int kFullVolume = 100;

// WAV fields are little-endian whatever the byte order of the machine.
void appendLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
} // namespace

Emergency::Emergency(TDM &tdm, const Clock &clock, PlayerEngine &engine, Sequencer &sequencer,
                     TextReader &reader, SpeechVoice &voice, PlaybackFlags &flags,
                     Scheduler &scheduler, StatusBarModel &status, QObject *parent)
    : QObject(parent), m_tdm(tdm), m_clock(clock), m_engine(engine), m_sequencer(sequencer),
      m_reader(reader), m_voice(voice), m_flags(flags), m_scheduler(scheduler), m_status(status)
{
    // Only prepared here; enter() starts the timer and stops it.
    pollTimer.setInterval(kPollMs);
    connect(&pollTimer, &QTimer::timeout, this, &Emergency::poll);
}

Emergency::~Emergency() = default;

QString Emergency::busyMessage(const QString &running)
{
    return QCoreApplication::translate("scheduler", "紧急广播“%1”正在进行，请先解除警报")
        .arg(running);
}

QString Emergency::unknownMessage(const QString &name)
{
    return QCoreApplication::translate("scheduler", "没有名为“%1”的紧急广播").arg(name);
}

Emergency::Result Emergency::start(const QString &name, bool drill, const QString &origin)
{
    if (active())
        return {false, busyMessage(m_preset.name)};
    const std::optional<EmergencyPreset> preset = EmergencyLog::preset(m_tdm.Conn1(), name);
    if (!preset)
        return {false, unknownMessage(name)};
    const QDateTime now = m_clock.now();
    // Preset and drill flag are set before record(), which writes them into the log row.
    m_preset = *preset;
    m_drill = drill;
    m_origin = origin;
    m_startedAt = now;
    record(EmergencyLog::kStart, origin);
    m_soundings = 0;
    stopEverything();
    // Read before the volume is raised, or finish() would restore the full volume instead of the
    // operator's.
    m_savedVolume = m_engine.volume();
    m_engine.TrackBar4Change(kFullVolume);
    // Must come before beginSound(), which counts a sounding only in the Running state.
    enter(State::Running);
    beginSound(soundSteps(m_preset.soundFile, m_preset.soundText, m_preset.toneFirst),
               m_preset.soundText);
    return {true, QString()};
}

bool Emergency::resumeFromRecord()
{
    if (active())
        return false;
    const std::optional<EmergencyLogRow> running = EmergencyLog::running(m_tdm.Conn1());
    if (!running)
        return false;
    std::optional<EmergencyPreset> preset = EmergencyLog::preset(m_tdm.Conn1(), running->name);
    if (!preset) {
        // The preset was removed meanwhile: the emergency still sounds, with the tone.
        preset = EmergencyPreset();
        preset->name = running->name;
    }
    m_preset = *preset;
    m_drill = running->drill;
    m_origin = running->origin;
    // The time comes from the logged row, so the emergency keeps its first start and does not seem
    // to begin now.
    m_startedAt = running->happened;
    m_soundings = 0;
    // Logged as a repeat with an origin of its own, not as a second start.
    record(EmergencyLog::kRepeat, kResumedOrigin);
    stopEverything();
    m_savedVolume = m_engine.volume();
    m_engine.TrackBar4Change(kFullVolume);
    enter(State::Running);
    beginSound(soundSteps(m_preset.soundFile, m_preset.soundText, m_preset.toneFirst),
               m_preset.soundText);
    return true;
}

Emergency::Result Emergency::allClear(const QString &origin)
{
    // An all-clear that is already sounding is refused as well, so it cannot be started twice.
    if (m_state != State::Running)
        return {false, kNothingToClear};
    record(EmergencyLog::kAllClear, origin);
    stopEverything();
    // Clearing still holds the scheduler and the player and keeps full volume; it differs in that
    // poll() finishes after the sound instead of repeating it.
    enter(State::Clearing);
    const QList<Step> steps = soundSteps(m_preset.clearFile, m_preset.clearText, false);
    // soundSteps() answers an empty file and text with the tone, so this case is caught before a
    // step starts.
    if (m_preset.clearFile.isEmpty() && m_preset.clearText.isEmpty()) {
        finish(); // nothing to sound: the bells take over at once
        return {true, QString()};
    }
    beginSound(steps, m_preset.clearText);
    return {true, QString()};
}

void Emergency::record(const QString &event, const QString &origin)
{
    // A record that cannot be written does not keep the alarm from sounding; the status line
    // says so.
    try {
        EmergencyLog::append(m_tdm.Conn1(), {m_clock.now(), m_preset.name, event, origin, m_drill});
    } catch (const std::exception &e) {
        m_status.setPanel(3, QCoreApplication::translate("scheduler", "紧急广播记录未能写入：") +
                                 QString::fromUtf8(e.what()));
    }
}

// State changes go through here so that the scheduler's hold, the player's urgent mode and the
// timer follow the state together. From Running to Clearing the timer is left running and its
// interval is not begun anew.
void Emergency::enter(State state)
{
    m_state = state;
    m_scheduler.setHeld(state != State::Idle);
    m_engine.setHandsOff(state != State::Idle ? kPlayerHeld : QString());
    m_engine.setUrgent(state != State::Idle);
    if (state == State::Idle)
        pollTimer.stop();
    else if (!pollTimer.isActive())
        pollTimer.start();
    emit changed();
}

void Emergency::stopEverything()
{
    // A list walk advances no further, the stream goes, and a reading ends with the sentence
    // being spoken cut short.
    m_sequencer.setModes(false, false);
    m_engine.mp3_stopClick();
    m_engine.zones().stopAll();
    m_voice.Purge();
    // The index is reset with the list, since stepDone() uses it to look into m_steps unchecked.
    m_steps.clear();
    m_step = -1;
    m_waiting = false;
}

void Emergency::finish()
{
    stopEverything();
    // Its sound is over: the status line no longer names it.
    if (m_status.panel(2) == shownAs())
        m_status.setPanel(2, QString());
    // -1 stands for no saved volume, so a volume is given back once and not again.
    if (m_savedVolume >= 0)
        m_engine.TrackBar4Change(m_savedVolume);
    m_savedVolume = -1;
    // Idle comes first: it lifts the scheduler's hold before the passed rows are marked.
    enter(State::Idle);
    // The bells go on as if they had been paused: rows whose end passed are marked, a row whose
    // window is still open rings at the next tick.
    m_scheduler.chkhaveplayed();
}

// Parts sound in the order tone, file, text, and blank ones are left out. The list is never empty:
// without file, text or tone asked for, it holds the tone alone, so an alarm is not silent for
// want of settings.
QList<Emergency::Step> Emergency::soundSteps(const QString &file, const QString &text,
                                             bool toneFirst) const
{
    QList<Step> steps;
    if (toneFirst)
        steps << Step{Part::Tone, QString()};
    if (!file.trimmed().isEmpty())
        steps << Step{Part::File, file};
    if (!text.trimmed().isEmpty())
        steps << Step{Part::Text, text};
    if (steps.isEmpty())
        steps << Step{Part::Tone, QString()};
    return steps;
}

void Emergency::beginSound(const QList<Step> &steps, const QString &fallbackText)
{
    m_steps = steps;
    m_fallbackText = fallbackText;
    m_step = 0;
    m_sounded = false;
    // The repeat gap is measured from here, the start of the sound, not from its end.
    m_soundStarted = m_clock.now();
    if (m_state == State::Running)
        ++m_soundings;
    startStep();
}

void Emergency::startStep()
{
    m_waiting = false;
    // Goes on until a step sounds, has to wait, or the list is used up. A replaced step is tried
    // again at the same index; this ends because a file can become text or tone and a text can
    // become the tone, but the tone is not replaced.
    while (m_step >= 0 && m_step < m_steps.size()) {
        switch (tryStart(m_steps[m_step])) {
        case Outcome::Sounding:
            m_sounded = true;
            return;
        case Outcome::Waiting:
            m_waiting = true;
            return;
        case Outcome::Replaced:
            break; // the stand-in is tried next
        case Outcome::Failed:
            ++m_step;
            break;
        }
    }
    // Tells poll() that the sound is over, whether its parts have played or failed.
    m_step = -1;
}

bool Emergency::fallback(Step &step) const
{
    bool textLater = false;
    bool toneEarlier = false;
    for (int i = 0; i < m_steps.size(); ++i) {
        if (i > m_step && m_steps[i].part == Part::Text)
            textLater = true;
        if (i < m_step && m_steps[i].part == Part::Tone)
            toneEarlier = true;
    }
    if (step.part == Part::File && !textLater && !m_fallbackText.trimmed().isEmpty()) {
        step = Step{Part::Text, m_fallbackText};
        return true;
    }
    if (step.part != Part::Tone && !toneEarlier && !textLater) {
        step = Step{Part::Tone, QString()};
        return true;
    }
    return false;
}

Emergency::Outcome Emergency::tryStart(Step &step)
{
    switch (step.part) {
    case Part::Tone: {
        const QString path = tonePath();
        // Written at the first use and then reused for later tones.
        if (!QFileInfo(path).isFile()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(alarmToneWav()) < 0)
                return Outcome::Failed;
        }
        // Noted before the engine starts, so sounds() already knows the path while playback is
        // being set up.
        startingPart(path, kToneSource);
        m_engine.bassplay(path);
        soundInZones(path);
        // The main stream alone decides whether the step sounds; the zones' results do not count.
        if (!m_engine.streamPresent())
            return Outcome::Failed;
        m_status.setPanel(2, shownAs());
        return Outcome::Sounding;
    }
    case Part::File:
        if (QFileInfo(step.value).isFile()) {
            startingPart(step.value, step.value);
            m_engine.bassplay(step.value);
            soundInZones(step.value);
            if (m_engine.streamPresent()) {
                m_status.setPanel(2, shownAs());
                return Outcome::Sounding;
            }
        } else {
            m_status.setPanel(3, QCoreApplication::translate("scheduler", "文件：") + step.value +
                                     QCoreApplication::translate("scheduler", " 不存在"));
        }
        return fallback(step) ? Outcome::Replaced : Outcome::Failed;
    case Part::Text: {
        // A reading stopped a moment ago ends with its sentence; ours starts after it.
        if (!readerIdle())
            return Outcome::Waiting;
        // Each reading gets a new file name, and the one before is removed once the new reading
        // was asked for: the third text writes emergency-3.txt and removes emergency-2.txt. At the
        // first there is nothing to remove, which does no harm.
        const QString path = m_work.filePath(QStringLiteral("emergency-%1.txt").arg(++m_textFiles));
        QFile file(path);
        if (!m_work.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(step.value.toUtf8()) < 0) {
            return fallback(step) ? Outcome::Replaced : Outcome::Failed;
        }
        // Closed so that the whole text is on disk before the reader opens it.
        file.close();
        startingPart(path, step.value);
        const bool reading = m_reader.readUrgently(path, shownAs());
        QFile::remove(m_work.filePath(QStringLiteral("emergency-%1.txt").arg(m_textFiles - 1)));
        if (reading)
            return Outcome::Sounding;
        // Speech cannot sound at all here (no engine, no voice).
        m_status.setPanel(3, QCoreApplication::translate("scheduler", "请先语音初始化"));
        return fallback(step) ? Outcome::Replaced : Outcome::Failed;
    }
    }
    return Outcome::Failed;
}

void Emergency::startingPart(const QString &path, const QString &source)
{
    m_partPath = path;
    m_partSource = source;
}

QString Emergency::shownAs() const
{
    return QStringLiteral("紧急广播“%1”").arg(m_preset.name);
}

bool Emergency::sounds(const QString &path, QString *source) const
{
    // m_partPath keeps its last value after the emergency, so active() has to be asked too.
    if (!active() || path.isEmpty() || path != m_partPath)
        return false;
    if (source)
        *source = m_partSource;
    return true;
}

void Emergency::soundInZones(const QString &path)
{
    // An announcement is for everyone: every zone plays its sound parts with the default
    // output, whatever its bells' zones. A zone whose output is gone is on the status bar.
    for (ZonePlayer *zone : m_engine.zones().players())
        m_engine.zones().playInZone(zone->zoneId(), path);
}

bool Emergency::readerIdle() const
{
    // A wait of zero only looks and returns at once, so the poll does not block.
    return m_reader.waitUntilIdle(std::chrono::milliseconds(0));
}

// Needs a valid m_step. A text is done when the flag is down and the reader is idle too; tone and
// file are done when the main stream has stopped, which BASS reports as 0.
bool Emergency::stepDone() const
{
    const Step &step = m_steps[m_step];
    if (step.part == Part::Text)
        return !m_flags.ReadingAloud && readerIdle();
    return m_engine.library().ChannelIsActive(m_engine.currentStream()) == 0;
}

void Emergency::poll()
{
    if (!active())
        return;
    // The step was put off for an earlier reading; startStep() tries the same one again once the
    // reader is free.
    if (m_waiting) {
        if (readerIdle())
            startStep();
        return;
    }
    if (m_step >= 0) {
        if (!stepDone())
            return;
        ++m_step;
        startStep();
        // With no further step this poll goes straight on to the end of the sound.
        if (m_step >= 0)
            return;
    }
    // The sound is over.
    if (m_state == State::Clearing) {
        finish();
        return;
    }
    const QDateTime now = m_clock.now();
    // With repeatMinutes 3 the gap is 180 seconds: a sound begun at 10:00:00 that lasts 40 seconds
    // is repeated at the first poll from 10:03:00 on. A sound longer than its gap starts again as
    // soon as it ends.
    const qint64 gap = !m_sounded ? kRetrySeconds : qint64(m_preset.repeatMinutes) * 60;
    if (m_soundStarted.secsTo(now) < gap)
        return;
    // Tries that made no sound are not logged, or each retry would add a row.
    if (m_sounded)
        record(EmergencyLog::kRepeat, m_origin);
    beginSound(soundSteps(m_preset.soundFile, m_preset.soundText, m_preset.toneFirst),
               m_preset.soundText);
}

QString Emergency::tonePath() const
{
    return m_work.filePath(QStringLiteral("alarm.wav"));
}

QByteArray Emergency::alarmToneWav(int seconds)
{
    constexpr int rate = 44100;
    // At least one second, so zero or a negative length still gives a valid file: 44100 frames,
    // 88200 bytes of samples.
    const int frames = rate * qMax(1, seconds);
    QByteArray pcm;
    pcm.reserve(frames * 2);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        // Half a second high, half a second low, as a siren; loud but short of clipping.
        const double freq = (i / (rate / 2)) % 2 == 0 ? 960.0 : 640.0;
        // The phase is carried on from frame to frame, so the wave does not jump, and click, where
        // the pitch changes.
        phase += 2 * M_PI * freq / rate;
        // The peak is 28000 of a possible 32767. The casts keep the bits of negative samples:
        // -28000 is written as 37536.
        appendLe16(pcm, quint16(qint16(std::lround(std::sin(phase) * 28000))));
    }
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes: a header of 44 less 8 is 36, plus the
    // samples.
    appendLe32(wav, quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, rate);
    // Bytes per second: 44100 frames of one 2-byte sample make 88200. The next two fields are the
    // bytes per frame and the bits per sample, and all three must agree.
    appendLe32(wav, rate * 2);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data");
    appendLe32(wav, quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}
