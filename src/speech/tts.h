#pragma once

#include <QString>
#include <functional>
#include <mutex>

class SpeechVoice;
class TextBuffer;
struct PlaybackFlags;

// The one process-wide lock a reading worker holds from its first sentence to its end, so
// that only one reading speaks at a time.
std::mutex &ReadingLock();

// The reading worker: speaks the text of Memo1 sentence by sentence from its cursor, until
// the text is done or SpeechStopRequest is set (tested before each sentence, so a sentence
// being spoken is finished first). It never looks at the file again, only at Memo1, and it
// never touches a widget.
// Threads: run() is the body of the worker thread; Memo1 and the flags are shared with the
// UI thread (Memo1 has its own lock, the flags are atomic).
class Tts
{
public:
    Tts(TextBuffer &memo, SpeechVoice &voice, PlaybackFlags &flags);

    // Called on the worker thread when the engine fails in the middle of a reading; the
    // reading then ends as if complete.
    std::function<void(const QString &message)> onError;

    // The whole reading: waits for ReadingLock, reads, and on every way out clears
    // ReadingAloud and releases the lock.
    void run();

private:
    void readAll();

    TextBuffer &m_memo;
    SpeechVoice &m_voice;
    PlaybackFlags &m_flags;
};
