// The settings-file parser on any bytes: every reader answers without crashing, and writing
// one key changes what that key reads and nothing any other key reads.
#include "base/profilefile.h"
#include "base/settings.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace
{

// Every key either reader of the program uses, read the way the program reads it.
QStringList readAll(const ProfileFile &f)
{
    QStringList out;
    const char *systemKeys[] = {"Pwd",        "autoshut",   "alltimes",  "shuttime",
                                "beforetime", "Panelcolor", "MusicPath", "DefaultMusicPath",
                                "Opendate",   "remind",     "Weather",   "Runplaymp3",
                                "Play_Voice", "Voice"};
    for (const char *k : systemKeys) {
        out << f.readString(QStringLiteral("System"), QString::fromLatin1(k),
                            QStringLiteral("<none>"));
        out << QString::number(f.readInteger(QStringLiteral("System"), QString::fromLatin1(k), -7));
    }
    for (const char *k : {"Speaker", "Rate", "Volume"})
        out << f.readString(QStringLiteral("Speaker"), QString::fromLatin1(k),
                            QStringLiteral("<none>"));
    out << QString::number(f.readColour(QStringLiteral("System"), QStringLiteral("Panelcolor"), 1));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setinfo.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QStringList before = readAll(ProfileFile(path));
    Settings(dir.path()).readPlayVoice();
    try {
        ProfileFile(path).writeInteger(QStringLiteral("System"), QStringLiteral("Scheduling"),
                                       4242);
    } catch (const SettingsWriteError &) {
        std::abort(); // the file was just written, so it can be replaced
    }
    ProfileFile after(path);
    if (after.readInteger(QStringLiteral("System"), QStringLiteral("Scheduling"), -1) != 4242)
        std::abort();
    if (readAll(after) != before)
        std::abort();
    return 0;
}
