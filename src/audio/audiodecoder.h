#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Reads an audio file as interleaved 32-bit float samples at the file's own rate and channel
// count. MP3 (and the other MPEG layers) goes through libmpg123, which scans the whole file
// for its real length, so that a VBR file without a Xing frame or two MP3s joined end to end
// play to their ends; WAV, FLAC, OGG and the rest go through libsndfile. One owner thread at a
// time.
class AudioDecoder
{
public:
    AudioDecoder() = default;
    ~AudioDecoder() { close(); }
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // False when the path is not a regular readable file that either library can decode.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr || m_mpeg != nullptr; }

    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    int64_t frames() const { return m_frames; }

    // Up to `frames` frames into `out` (frames x channels floats); 0 at the end or on an error.
    size_t read(float *out, size_t frames);
    // Moves to a frame; false when the file cannot go there.
    bool seek(int64_t frame);

private:
    bool openSndfile(const QByteArray &path, bool *isMpeg);
    bool openMpeg(const QByteArray &path);

    void *m_file = nullptr; // SNDFILE
    void *m_mpeg = nullptr; // mpg123_handle
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_frames = 0;
};
