#include "core/core.h"

#include "audio/musiclistcontroller.h"
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "base/clocktexts.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "core/commands.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/outputmixer.h"
#include "scheduler/emergency.h"
#include "scheduler/scheduler.h"
#include "services/systemvolume.h"
#include "speech/espeakspeechvoice.h"
#include "speech/textreader.h"
#include "store/tdm.h"

#include <exception>

Core::Core(TDM &tdm, Settings &settings, const Clock &clock, Dialogs &dialogs, CoreParts parts,
           QObject *parent)
    : QObject(parent), m_tdm(tdm), m_settings(settings), m_clock(clock), m_dialogs(dialogs)
{
    m_status = std::make_unique<StatusBarModel>();
    m_audio = parts.audio ? std::move(parts.audio) : std::make_unique<SdlAudioLibrary>();
    m_voice = parts.voice ? std::move(parts.voice)
                          : std::make_unique<EspeakSpeechVoice>(m_audio->speechFeed());
    m_setupVoice = parts.setupVoice ? std::move(parts.setupVoice)
                                    : std::make_unique<EspeakSpeechVoice>(m_audio->speechFeed());
    m_engine = std::make_unique<PlayerEngine>(*m_audio, m_clock, *m_status, m_flags);
    m_sequencer = std::make_unique<Sequencer>(*m_engine, m_clock, *m_status);
    m_sequencer->setDialogs(m_dialogs);
    m_musicList = std::make_unique<MusicListController>(m_tdm, *m_sequencer, m_settings, m_dialogs);
    m_reader = std::make_unique<TextReader>(*m_engine, *m_voice, *m_status, m_flags);
    m_scheduler = std::make_unique<Scheduler>(m_tdm, m_settings, m_clock, m_dialogs, *m_engine,
                                              *m_sequencer, *m_reader, *m_status, m_flags);
    m_emergency = std::make_unique<Emergency>(m_tdm, m_clock, *m_engine, *m_sequencer, *m_reader,
                                              *m_voice, m_flags, *m_scheduler, *m_status);
    m_commands = std::make_unique<Commands>(*m_scheduler, *m_engine, m_settings, m_emergency.get());
    connect(m_reader.get(), &TextReader::error, this,
            [this](const QString &message) { m_dialogs.ShowError(message, QString()); });

    connect(m_scheduler.get(), &Scheduler::entryLaunched, this, &Core::entryLaunched);
    connect(m_engine.get(), &PlayerEngine::streamStarted, this, [this](const QString &path) {
        m_playbackOn = true;
        emit playbackStarted(path);
    });
    // The engine reports a stop wherever a stream may stop; only the first after a start counts.
    connect(m_engine.get(), &PlayerEngine::streamStopped, this, [this] {
        if (!m_playbackOn)
            return;
        m_playbackOn = false;
        emit playbackEnded();
    });
    // An emergency is heard: the computer's output volume is set again and the speakers on.
    connect(m_emergency.get(), &Emergency::changed, this, [this] {
        if (!m_mixer || m_emergency->state() != Emergency::State::Running)
            return;
        const bool volumeSet = systemvolume::getvoice(m_settings, *m_mixer);
        const bool unmuted =
            systemvolume::SetVolumeMute(*m_mixer, systemvolume::Speakers, false) == 0;
        if (!volumeSet || !unmuted)
            m_status->setPanel(3, kNoMixerMessage);
    });
    connect(m_reader.get(), &TextReader::readingStarted, this, &Core::readingStarted);
    connect(m_reader.get(), &TextReader::readingEnded, this, &Core::readingEnded);
}

Core::~Core()
{
    // The users go before what they use; the engine is shut down by its owner's end.
    m_commands.reset();
    m_emergency.reset();
    m_scheduler.reset();
    m_reader.reset();
    m_musicList.reset();
    m_sequencer.reset();
    shutdown();
    m_engine.reset();
    m_setupVoice.reset();
    m_voice.reset();
    m_audio.reset();
}

void Core::startup(OutputMixer &mixer, const std::function<void()> &beforeVolume)
{
    m_engine->setManualPlayOn(false);

    // The start date stays in panel 0 for the whole run.
    m_status->setPanel(0, clocktexts::startPanelText(m_clock.now().date()));

    // The settings, in the order the start-up reads them.
    QString writeError;
    m_startup = readStartupSettings(m_settings, m_clock.now().date(), &writeError);
    m_autoShutdown.load(m_startup);
    if (!writeError.isEmpty())
        m_dialogs.ShowError(writeError, QString());
    m_sequencer->loadStartDirectories(m_startup.musicPath, m_startup.defaultMusicPath);
    m_engine->TrackBar4Change(m_startup.playVoice);
    m_reader->SpeechReady = m_startup.SpeechReady;

    // Flags and the progress label; the scheduler sets the lock and the pictures below.
    m_engine->resetToIdle();
    m_sequencer->setModes(false, false);

    // The timetable list, the active timetable and the rows of its day plan.
    m_scheduler->startup(m_startup.scheduling, m_startup.sunnyMode, m_startup.bellSystemOn);
    if (beforeVolume)
        beforeVolume();

    // The computer's output volume, and the speakers on. A computer without either goes on
    // starting; the last panel says so.
    m_mixer = &mixer;
    const bool volumeSet = systemvolume::getvoice(m_settings, mixer);
    const bool unmuted = systemvolume::SetVolumeMute(mixer, systemvolume::Speakers, false) == 0;
    if (!volumeSet || !unmuted)
        m_status->setPanel(3, kNoMixerMessage);

    m_musicList->getsonglist();

    // The audio engine; the visualisers that need it come after it.
    m_engineStarted = m_engine->startup(m_dialogs);
}

void Core::startTimers()
{
    m_scheduler->startTimers();
    m_sequencer->startTimer();
    // An emergency that was running when the program ended goes on.
    try {
        m_emergency->resumeFromRecord();
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()), QString());
    }
}

void Core::shutdown()
{
    if (m_engine && m_engineStarted)
        m_engine->shutdown();
    m_engineStarted = false;
}
