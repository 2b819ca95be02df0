#include "audio/audiodecoder.h"

#include <QFile>
#include <QFileInfo>
#include <mpg123.h>
#include <mutex>
#include <sndfile.h>

namespace
{

// An unknown length would overflow the byte count, and the player needs a length for its
// progress bar, so a file without one counts as unplayable.
constexpr int64_t kMaxFrames = int64_t(1) << 48;

bool hasMpegExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("mp2") ||
           suffix == QLatin1String("mp1") || suffix == QLatin1String("mpga");
}

mpg123_handle *mpeg(void *handle)
{
    return static_cast<mpg123_handle *>(handle);
}

} // namespace

bool AudioDecoder::open(const QString &path)
{
    close();
    // Either library would happily open a directory or a device node and fail later.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    const QByteArray name = QFile::encodeName(path);
    // MPEG audio is known by its name, or by what libsndfile finds in it; anything else stays
    // with libsndfile, since libmpg123 would find a false frame in many a file of noise.
    if (hasMpegExtension(path))
        return openMpeg(name);
    bool isMpeg = false;
    if (openSndfile(name, &isMpeg))
        return true;
    return isMpeg && openMpeg(name);
}

bool AudioDecoder::openSndfile(const QByteArray &path, bool *isMpeg)
{
    SF_INFO sf{};
    SNDFILE *file = sf_open(path.constData(), SFM_READ, &sf);
    if (!file)
        return false;
    if ((sf.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        *isMpeg = true;
        sf_close(file);
        return false;
    }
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

bool AudioDecoder::openMpeg(const QByteArray &path)
{
    // Needed once per process by libmpg123 before 1.27; harmless after.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    int error = MPG123_OK;
    mpg123_handle *handle = mpg123_new(nullptr, &error);
    if (!handle)
        return false;
    // Float output like libsndfile's; no messages on stderr for a damaged frame.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(handle, path.constData()) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0) {
        mpg123_delete(handle);
        return false;
    }
    // One format for the whole file, the first frame's: joined files of other rates or
    // channel counts are converted by libmpg123 rather than played at the wrong speed.
    mpg123_param(handle, MPG123_FORCE_RATE, rate, 0.0);
    mpg123_param(handle, MPG123_ADD_FLAGS, channels == 1 ? MPG123_FORCE_MONO : MPG123_FORCE_STEREO,
                 0.0);
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return false;
    }
    // Every frame is parsed once, so that the length is the real one, whatever the header or a
    // Xing frame says (or does not say), and a seek finds its place.
    if (mpg123_scan(handle) != MPG123_OK) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return false;
    }
    const off_t length = mpg123_length(handle);
    if (length <= 0 || int64_t(length) > kMaxFrames) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return false;
    }
    m_mpeg = handle;
    m_channels = channels;
    m_rate = int(rate);
    m_frames = int64_t(length);
    return true;
}

void AudioDecoder::close()
{
    if (m_file)
        sf_close(static_cast<SNDFILE *>(m_file));
    m_file = nullptr;
    if (m_mpeg) {
        mpg123_close(mpeg(m_mpeg));
        mpg123_delete(mpeg(m_mpeg));
    }
    m_mpeg = nullptr;
}

size_t AudioDecoder::read(float *out, size_t frames)
{
    if (m_file) {
        const sf_count_t got =
            sf_readf_float(static_cast<SNDFILE *>(m_file), out, sf_count_t(frames));
        return got > 0 ? size_t(got) : 0;
    }
    if (!m_mpeg)
        return 0;
    const size_t frameBytes = sizeof(float) * size_t(m_channels);
    size_t done = 0;
    int result = MPG123_NEW_FORMAT;
    // The output format is fixed (see openMpeg); a notice of a new one only repeats it.
    for (int i = 0; i < 3 && result == MPG123_NEW_FORMAT && done == 0; ++i)
        result = mpg123_read(mpeg(m_mpeg), reinterpret_cast<unsigned char *>(out),
                             frames * frameBytes, &done);
    if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
        return 0;
    return done / frameBytes;
}

bool AudioDecoder::seek(int64_t frame)
{
    if (m_file)
        return sf_seek(static_cast<SNDFILE *>(m_file), sf_count_t(frame), SEEK_SET) == frame;
    if (!m_mpeg)
        return false;
    return mpg123_seek(mpeg(m_mpeg), off_t(frame), SEEK_SET) == off_t(frame);
}
