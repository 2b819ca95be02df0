#include "speech/tts.h"

#include "base/playbackflags.h"
#include "speech/sentencesplit.h"
#include "speech/speechvoice.h"
#include "speech/textbuffer.h"

std::mutex &ReadingLock()
{
    static std::mutex lock;
    return lock;
}

Tts::Tts(TextBuffer &memo, SpeechVoice &voice, PlaybackFlags &flags)
    : m_memo(memo), m_voice(voice), m_flags(flags)
{
}

void Tts::run()
{
    std::lock_guard<std::mutex> lock(ReadingLock());
    try {
        readAll();
    } catch (const std::exception &e) {
        if (onError)
            onError(QString::fromUtf8(e.what()));
    }
    m_flags.ReadingAloud = false;
}

void Tts::readAll()
{
    // The line of the sentence spoken in the previous pass. The box is never shown, so the
    // scrolling that followed it in a visible box is left out; the line still ends a reading
    // whose text was replaced by a shorter one.
    int sentenceLine = 0;
    while (!m_flags.SpeechStopRequest) {
        // Memo1 may be replaced by the UI thread at any time: each pass works on one snapshot,
        // and the cursor written back refers to whatever text is there by then.
        const QString text = m_memo.text();
        const SentenceStep step = nextSentence(text, m_memo.cursor());
        if (step.blankWindow) {
            m_memo.setCursor(step.start + step.length);
            if (m_memo.lineOf(m_memo.cursor()) >= m_memo.lineCount() - 1)
                return; // the reading is complete
            continue;
        }
        m_memo.select(step.start, step.length);
        if (m_flags.SpeechStopRequest)
            return;
        const QString sentence = text.mid(step.start, step.length);
        if (!isBlankText(sentence))
            m_voice.Speak(sentence);
        if (m_memo.lineCount() < sentenceLine)
            return; // a new, shorter text arrived while speaking
        sentenceLine = m_memo.lineOf(m_memo.cursor());
        if (sentenceLine == m_memo.lineCount() - 1)
            ++sentenceLine;
        m_memo.setCursor(step.start + step.length);
    }
}
