/*
 * Gives tests plain file, process and text helpers that report failure through their return value.
 * The WAV writer builds the whole file in memory and hands it to the plain file writer. The only
 * state shared between calls is the umask, which belongs to the whole process, so its scopes must
 * end in reverse order.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

namespace testsupport
{

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

int permissionsOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

ScopedUmask::ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}

ScopedUmask::~ScopedUmask()
{
    ::umask(m_old);
}

bool writeStereoWav(const QString &path, int frames, int16_t (*sample)(int frame), int rate)
{
    QByteArray wav;
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&](uint16_t v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    // A frame is two 16-bit samples, 4 bytes: 44100 frames make 176400 bytes.
    const uint32_t dataBytes = uint32_t(frames) * 4;
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36.
    put32(36 + dataBytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(2);
    put32(uint32_t(rate));
    put32(uint32_t(rate) * 4);
    put16(4);
    put16(16);
    wav.append("data");
    put32(dataBytes);
    for (int f = 0; f < frames; ++f) {
        const uint16_t v = uint16_t(sample(f));
        put16(v);
        put16(v);
    }
    return writeFile(path, wav);
}

// An empty result stands for an unreadable file as well as an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList englishWords(QString text, const QStringList &named)
{
    // Names go in the order given, so list a longer name before one it contains.
    for (const QString &part : named)
        if (!part.isEmpty())
            text.remove(part);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

} // namespace testsupport
