#pragma once

#include "audio/playerengine.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "base/textencoding.h"
#include "common/testsupport.h"
#include "platform/clock.h"
#include "speech/textreader.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakespeechvoice.h"

#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QList<SpeechVoice::Voice> threeVoices()
{
    return {{"a", "Voice A"}, {"b", "Voice B"}, {"c", "Voice C"}};
}

// Holds the speaking worker inside one chosen sentence until the test lets it go, so that a
// test can act "in the middle of a sentence". The state lives as long as the hook needs it.
class SentenceGate
{
public:
    // Installs itself as the voice's hook; Speak of `sentence` waits at the gate.
    SentenceGate(FakeSpeechVoice &voice, const QString &sentence)
        : m_state(std::make_shared<State>())
    {
        voice.setSpeakHook([state = m_state, sentence](const QString &text) {
            if (text != sentence)
                return;
            std::unique_lock<std::mutex> lock(state->mutex);
            state->reached = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open; });
        });
    }
    ~SentenceGate() { open(); }
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                         [this] { return m_state->reached; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};

// The reader over the scripted audio library and a fake voice, speech set up with voice 1,
// rate 3 and volume 80, and a temporary directory for the texts.
struct ReaderRig {
    FakeAudioLibrary lib;
    ManualClock clock;
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{lib, clock, status, flags};
    FakeSpeechVoice voice{threeVoices()};
    QTemporaryDir dir;
    TextReader reader{engine, voice, status, flags};
    QStringList errors;

    ReaderRig()
    {
        reader.setSpeechReady(true);
        reader.setSpeechSettings(1, 3, 80);
        QObject::connect(&reader, &TextReader::error,
                         [this](const QString &message) { errors << message; });
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }
    QString textFile(const QString &text) { return file("text.txt", text.toUtf8()); }
    // Starts music the way the player does, so a test can see whether it goes on.
    StreamHandle playMusic()
    {
        const QString path = file("music.mp3", "x");
        lib.addFile(path, 180);
        engine.bassplay(path);
        EXPECT_TRUE(lib.isPlaying(engine.currentStream()));
        return engine.currentStream();
    }
    bool idle() { return reader.waitUntilIdle(std::chrono::seconds(10)); }
};
