#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Reads an audio file (MP3, WAV, FLAC, OGG ... whatever libsndfile decodes) as interleaved
// 32-bit float samples at the file's own rate and channel count. One owner thread at a time.
class AudioDecoder
{
public:
    AudioDecoder() = default;
    ~AudioDecoder() { close(); }
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // False when the path is not a regular readable file that libsndfile can open.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    int64_t frames() const { return m_frames; }

    // Up to `frames` frames into `out` (frames x channels floats); 0 at the end or on an error.
    size_t read(float *out, size_t frames);
    // Moves to a frame; false when the file cannot go there.
    bool seek(int64_t frame);

private:
    void *m_file = nullptr;
    int m_channels = 0;
    int m_rate = 0;
    int64_t m_frames = 0;
};
