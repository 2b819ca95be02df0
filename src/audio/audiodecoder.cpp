#include "audio/audiodecoder.h"

#include <QFile>
#include <QFileInfo>
#include <sndfile.h>

bool AudioDecoder::open(const QString &path)
{
    close();
    // libsndfile would happily open a directory or a device node and fail later.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    SF_INFO sf{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &sf);
    if (!file)
        return false;
    // An unknown length comes as SF_COUNT_MAX; its byte count would overflow, and the player
    // needs a length for its progress bar, so such a file counts as unplayable.
    constexpr sf_count_t kMaxFrames = sf_count_t(1) << 48;
    if (sf.channels <= 0 || sf.samplerate <= 0 || sf.frames < 0 || sf.frames > kMaxFrames) {
        sf_close(file);
        return false;
    }
    m_file = file;
    m_channels = sf.channels;
    m_rate = sf.samplerate;
    m_frames = sf.frames;
    return true;
}

void AudioDecoder::close()
{
    if (m_file)
        sf_close(static_cast<SNDFILE *>(m_file));
    m_file = nullptr;
}

size_t AudioDecoder::read(float *out, size_t frames)
{
    if (!m_file)
        return 0;
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE *>(m_file), out, sf_count_t(frames));
    return got > 0 ? size_t(got) : 0;
}

bool AudioDecoder::seek(int64_t frame)
{
    if (!m_file)
        return false;
    return sf_seek(static_cast<SNDFILE *>(m_file), sf_count_t(frame), SEEK_SET) == frame;
}
