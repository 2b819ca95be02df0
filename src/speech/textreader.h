#pragma once

#include <QObject>
#include <QString>

class PlayerEngine;
class SpeechVoice;
class StatusBarModel;
struct PlaybackFlags;

// Reads a text file aloud sentence by sentence on a worker thread (readtext and Tts).
class TextReader : public QObject {
    Q_OBJECT
public:
    TextReader(PlayerEngine &engine, SpeechVoice &voice, StatusBarModel &status,
               PlaybackFlags &flags, QObject *parent = nullptr);
    ~TextReader() override;

    // Speech settings applied at each start; set by the speech setup window.
    void setSpeechSettings(int voiceIndex, int rate, int volume);

    void readtext(const QString &path, bool manual);

    bool SpeechReady = false;

signals:
    // Errors the reader does not handle itself (an engine error); the window shows them.
    void error(const QString &message);
};
