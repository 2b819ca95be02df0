#include "base/settings.h"

#include "base/paths.h"
#include "base/profilefile.h"

#include <QRegularExpression>

#include <algorithm>

namespace
{

const QString kSystem = QStringLiteral("System");
const QString kSpeaker = QStringLiteral("Speaker");
const QString kRemote = QStringLiteral("Remote");
const QString kStore = QStringLiteral("Store");
const QString kAlerts = QStringLiteral("Alerts");

QStringList splitList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// The two volume keys hold a percentage; a larger stored value means the full volume.
int capAt100(int value)
{
    return std::min(value, 100);
}

} // namespace

// "/data" and "/data/" both give "/data/setinfo.ini". The file is not opened here, so it need not
// exist yet.
Settings::Settings(const QString &dataDirectory)
    : m_path(IncludeTrailingSeparator(dataDirectory) + QStringLiteral("setinfo.ini"))
{
}

QString Settings::readPwd() const
{
    // Passed on as it stands in the file; a missing key and an empty value both give an empty
    // text.
    return ProfileFile(m_path).readString(kSystem, QStringLiteral("Pwd"), QString());
}

void Settings::writePwd(const QString &stored)
{
    ProfileFile(m_path).writeString(kSystem, QStringLiteral("Pwd"), stored);
}

bool Settings::readAutoshut() const
{
    // Off unless the file holds an integer other than 0; a word such as "true" does not parse and
    // gives the default.
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("autoshut"), false);
}

void Settings::writeAutoshut(bool on)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("autoshut"), on);
}

bool Settings::readAlltimes() const
{
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("alltimes"), false);
}

// Stored as 1 for every day; without the key, readAlltimes answers false.
void Settings::writeAlltimes(bool everyDay)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("alltimes"), everyDay);
}

QString Settings::readShuttime() const
{
    // The default covers only a missing key. Text that is present is returned without a check that
    // it is a time, so callers must expect an empty or malformed one.
    return ProfileFile(m_path).readString(kSystem, QStringLiteral("shuttime"),
                                          QStringLiteral("22:00"));
}

void Settings::writeShuttime(const QString &hhnn)
{
    ProfileFile(m_path).writeString(kSystem, QStringLiteral("shuttime"), hhnn);
}

bool Settings::readBeforetime() const
{
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("beforetime"), false);
}

void Settings::writeBeforetime(bool on)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("beforetime"), on);
}

quint32 Settings::readPanelcolor() const
{
    // In blue, green, red order this is 00, 80, FF, an orange. It has no name in the colour table,
    // so writing it gives "$000080FF".
    return ProfileFile(m_path).readColour(kSystem, QStringLiteral("Panelcolor"), 0x000080FF);
}

void Settings::writePanelcolor(quint32 bgr)
{
    ProfileFile(m_path).writeColour(kSystem, QStringLiteral("Panelcolor"), bgr);
}

QString Settings::readMusicPath() const
{
    // There is no fallback to DefaultMusicPath, which is a separate key; an empty result means
    // none is stored.
    return ProfileFile(m_path).readString(kSystem, QStringLiteral("MusicPath"), QString());
}

QString Settings::readDefaultMusicPath() const
{
    return ProfileFile(m_path).readString(kSystem, QStringLiteral("DefaultMusicPath"), QString());
}

void Settings::writeDefaultMusicPath(const QString &dir)
{
    ProfileFile(m_path).writeString(kSystem, QStringLiteral("DefaultMusicPath"), dir);
}

QString Settings::readOpendate() const
{
    // Empty when no date has been stored; the text is not parsed or checked here.
    return ProfileFile(m_path).readString(kSystem, QStringLiteral("Opendate"), QString());
}

void Settings::writeOpendate(const QString &yyyymmdd)
{
    ProfileFile(m_path).writeString(kSystem, QStringLiteral("Opendate"), yyyymmdd);
}

bool Settings::readRemind() const
{
    // On by default, so it takes a stored 0 to turn it off; a word such as "no" still reads as on.
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("remind"), true);
}

void Settings::writeRemind(bool on)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("remind"), on);
}

int Settings::readScheduling() const
{
    // The index is not checked against any range, so a value edited by hand arrives unchanged.
    return ProfileFile(m_path).readInteger(kSystem, QStringLiteral("Scheduling"), 0);
}

void Settings::writeScheduling(int index)
{
    ProfileFile(m_path).writeInteger(kSystem, QStringLiteral("Scheduling"), index);
}

bool Settings::readWeather() const
{
    // True stands for sunny, which is also the answer when the key is missing.
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("Weather"), true);
}

void Settings::writeWeather(bool sunny)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("Weather"), sunny);
}

bool Settings::readRunplaymp3() const
{
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("Runplaymp3"), true);
}

void Settings::writeRunplaymp3(bool running)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("Runplaymp3"), running);
}

int Settings::readPlayVoice() const
{
    // The limit belongs here because writePlayVoice stores the position as given: 150 in the file
    // reads as 100, and a missing key as 90.
    return capAt100(ProfileFile(m_path).readInteger(kSystem, QStringLiteral("Play_Voice"), 90));
}

void Settings::writePlayVoice(int position)
{
    ProfileFile(m_path).writeInteger(kSystem, QStringLiteral("Play_Voice"), position);
}

int Settings::readVoice() const
{
    // A different key from Play_Voice, with the same default and the same limit; writing one
    // leaves the other as it was.
    return capAt100(ProfileFile(m_path).readInteger(kSystem, QStringLiteral("Voice"), 90));
}

void Settings::writeVoice(int percent)
{
    ProfileFile(m_path).writeInteger(kSystem, QStringLiteral("Voice"), percent);
}

QString Settings::readTimeServer() const
{
    return ProfileFile(m_path)
        .readString(kSystem, QStringLiteral("TimeServer"), QString())
        .trimmed();
}

void Settings::writeTimeServer(const QString &server)
{
    ProfileFile(m_path).writeString(kSystem, QStringLiteral("TimeServer"), server);
}

QString Settings::readSpeaker() const
{
    return ProfileFile(m_path).readString(kSpeaker, QStringLiteral("Speaker"), QString());
}

int Settings::readSpeakerIndex() const
{
    // Reads the same key as readSpeaker, but as a number: "2" gives 2, while a description or a
    // missing key gives 0, so 0 does not prove that an index was stored.
    return ProfileFile(m_path).readInteger(kSpeaker, QStringLiteral("Speaker"), 0);
}

void Settings::writeSpeaker(const QString &description)
{
    ProfileFile(m_path).writeString(kSpeaker, QStringLiteral("Speaker"), description);
}

int Settings::readRate() const
{
    // The sign is kept, so "-3" reads as -3; no range is applied.
    return ProfileFile(m_path).readInteger(kSpeaker, QStringLiteral("Rate"), 0);
}

void Settings::writeRate(int rate)
{
    ProfileFile(m_path).writeInteger(kSpeaker, QStringLiteral("Rate"), rate);
}

int Settings::readVolume() const
{
    // Unlike Play_Voice and Voice, this value is not capped at 100.
    return ProfileFile(m_path).readInteger(kSpeaker, QStringLiteral("Volume"), 95);
}

void Settings::writeVolume(int volume)
{
    ProfileFile(m_path).writeInteger(kSpeaker, QStringLiteral("Volume"), volume);
}

bool Settings::readRemoteOn() const
{
    return ProfileFile(m_path).readBool(kRemote, QStringLiteral("RemoteOn"), false);
}

void Settings::writeRemoteOn(bool on)
{
    ProfileFile(m_path).writeBool(kRemote, QStringLiteral("RemoteOn"), on);
}

QString Settings::readRemoteAddress() const
{
    const QString address =
        ProfileFile(m_path).readString(kRemote, QStringLiteral("Address"), QString()).trimmed();
    return address.isEmpty() ? QStringLiteral("127.0.0.1") : address;
}

void Settings::writeRemoteAddress(const QString &address)
{
    ProfileFile(m_path).writeString(kRemote, QStringLiteral("Address"), address);
}

int Settings::readRemotePort() const
{
    const int port = ProfileFile(m_path).readInteger(kRemote, QStringLiteral("Port"), 8080);
    // A port out of range is replaced, not moved to the nearest limit: 0 and 70000 both give 8080.
    return (port >= 1 && port <= 65535) ? port : 8080;
}

void Settings::writeRemotePort(int port)
{
    ProfileFile(m_path).writeInteger(kRemote, QStringLiteral("Port"), port);
}

int Settings::readRemoteUploadMb() const
{
    const int mb = ProfileFile(m_path).readInteger(kRemote, QStringLiteral("UploadMB"), 50);
    return mb >= 1 ? mb : 50;
}

void Settings::writeRemoteUploadMb(int mb)
{
    ProfileFile(m_path).writeInteger(kRemote, QStringLiteral("UploadMB"), mb);
}

QString Settings::readRemoteCertFile() const
{
    // Trimmed for blanks left inside quotes; empty when no file is set. The path is not checked
    // for existence.
    return ProfileFile(m_path).readString(kRemote, QStringLiteral("CertFile"), QString()).trimmed();
}

void Settings::writeRemoteCertFile(const QString &path)
{
    ProfileFile(m_path).writeString(kRemote, QStringLiteral("CertFile"), path);
}

QString Settings::readRemoteKeyFile() const
{
    return ProfileFile(m_path).readString(kRemote, QStringLiteral("KeyFile"), QString()).trimmed();
}

void Settings::writeRemoteKeyFile(const QString &path)
{
    ProfileFile(m_path).writeString(kRemote, QStringLiteral("KeyFile"), path);
}

int Settings::readPlayLogDays() const
{
    const int days = ProfileFile(m_path).readInteger(kSystem, QStringLiteral("PlayLogDays"), 400);
    // Zero and negative counts fall back to 400, so a 0 in the file does not mean that no days are
    // kept.
    return days < 1 ? 400 : days;
}

QString Settings::readLanguage() const
{
    return ProfileFile(m_path).readString(kSystem, QStringLiteral("Language"), QString());
}

bool Settings::readRingAgainAfterRestart() const
{
    return ProfileFile(m_path).readBool(kSystem, QStringLiteral("RingAgainAfterRestart"), false);
}

void Settings::writeRingAgainAfterRestart(bool on)
{
    ProfileFile(m_path).writeBool(kSystem, QStringLiteral("RingAgainAfterRestart"), on);
}

StoreSettings Settings::readStore() const
{
    // One object serves all the fields, so they come from a single reading of the file and cannot
    // mix the states before and after another write.
    const ProfileFile file(m_path);
    StoreSettings store;
    const QString engine =
        file.readString(kStore, QStringLiteral("engine"), QString()).trimmed().toLower();
    // A blank engine leaves the default that StoreSettings sets itself. Lower case lets callers
    // compare the name without regard to how it was typed.
    if (!engine.isEmpty())
        store.engine = engine;
    store.host = file.readString(kStore, QStringLiteral("host"), QString()).trimmed();
    // Two fallbacks lead to the same port: readInteger covers a missing key or text that is no
    // number, and the next line covers numbers outside 1 to 65535.
    const int port = file.readInteger(kStore, QStringLiteral("port"), 5432);
    store.port = (port < 1 || port > 65535) ? 5432 : port;
    store.dbname = file.readString(kStore, QStringLiteral("dbname"), QString()).trimmed();
    store.user = file.readString(kStore, QStringLiteral("user"), QString()).trimmed();
    store.sslmode = file.readString(kStore, QStringLiteral("sslmode"), QString()).trimmed();
    store.site = file.readString(kStore, QStringLiteral("site"), QString()).trimmed();
    return store;
}

void Settings::writeStore(const StoreSettings &store)
{
    // Sharing the object does not join the writes: each call rereads and replaces the file, so the
    // fields reach the disk one after another. If one call throws, the fields before it are
    // already stored and those after it are not.
    ProfileFile file(m_path);
    file.writeString(kStore, QStringLiteral("engine"), store.engine);
    file.writeString(kStore, QStringLiteral("host"), store.host);
    file.writeInteger(kStore, QStringLiteral("port"), store.port);
    file.writeString(kStore, QStringLiteral("dbname"), store.dbname);
    file.writeString(kStore, QStringLiteral("user"), store.user);
    file.writeString(kStore, QStringLiteral("sslmode"), store.sslmode);
    file.writeString(kStore, QStringLiteral("site"), store.site);
}

StandbySettings Settings::readStandby() const
{
    const ProfileFile file(m_path);
    StandbySettings standby;
    standby.group = file.readString(kStore, QStringLiteral("group"), QString()).trimmed();
    const auto readMs = [&file](const QString &key, int defaultMs) {
        bool ok = false;
        const double seconds = file.readString(kStore, key, QString()).trimmed().toDouble(&ok);
        return ok && seconds > 0 && seconds < 3600 ? int(seconds * 1000 + 0.5) : defaultMs;
    };
    standby.renewMs = std::max(100, readMs(QStringLiteral("renew"), standby.renewMs));
    standby.leaseMs =
        std::max(2 * standby.renewMs, readMs(QStringLiteral("lease"), standby.leaseMs));
    return standby;
}

void Settings::writeStandby(const StandbySettings &standby)
{
    ProfileFile file(m_path);
    file.writeString(kStore, QStringLiteral("group"), standby.group);
    file.writeString(kStore, QStringLiteral("renew"), QString::number(standby.renewMs / 1000.0));
    file.writeString(kStore, QStringLiteral("lease"), QString::number(standby.leaseMs / 1000.0));
}

AlertSettings Settings::readAlerts() const
{
    const ProfileFile file(m_path);
    AlertSettings a;
    auto text = [&](const char *key) {
        return file.readString(kAlerts, QLatin1String(key), QString()).trimmed();
    };
    a.smtpHost = text("SmtpHost");
    const int port = file.readInteger(kAlerts, QStringLiteral("SmtpPort"), 587);
    a.smtpPort = (port < 1 || port > 65535) ? 587 : port;
    const QString security = text("SmtpSecurity").toLower();
    if (security == AlertSettings::kSecurityNone || security == AlertSettings::kSecurityTls)
        a.smtpSecurity = security;
    a.smtpUser = text("SmtpUser");
    a.smtpPasswordFile = text("SmtpPasswordFile");
    a.mailFrom = text("MailFrom");
    a.mailTo = splitList(text("MailTo"));
    a.webhookUrl = text("WebhookUrl");
    a.webhookSecretFile = text("WebhookSecretFile");
    a.caFile = text("CaFile");
    // Not yet chosen: every event goes to the channels set up.
    a.mailEvents =
        splitList(file.readString(kAlerts, QStringLiteral("MailEvents"), QStringLiteral("all")));
    a.webhookEvents =
        splitList(file.readString(kAlerts, QStringLiteral("WebhookEvents"), QStringLiteral("all")));
    a.reportTime = text("ReportTime");
    a.pc = text("Pc");
    const int timeout = file.readInteger(kAlerts, QStringLiteral("TimeoutSeconds"), 30);
    a.timeoutSeconds = (timeout < 1 || timeout > 300) ? 30 : timeout;
    return a;
}

void Settings::writeAlerts(const AlertSettings &a)
{
    ProfileFile file(m_path);
    file.writeString(kAlerts, QStringLiteral("SmtpHost"), a.smtpHost);
    file.writeInteger(kAlerts, QStringLiteral("SmtpPort"), a.smtpPort);
    file.writeString(kAlerts, QStringLiteral("SmtpSecurity"), a.smtpSecurity);
    file.writeString(kAlerts, QStringLiteral("SmtpUser"), a.smtpUser);
    file.writeString(kAlerts, QStringLiteral("SmtpPasswordFile"), a.smtpPasswordFile);
    file.writeString(kAlerts, QStringLiteral("MailFrom"), a.mailFrom);
    file.writeString(kAlerts, QStringLiteral("MailTo"), a.mailTo.join(QLatin1Char(',')));
    file.writeString(kAlerts, QStringLiteral("WebhookUrl"), a.webhookUrl);
    file.writeString(kAlerts, QStringLiteral("WebhookSecretFile"), a.webhookSecretFile);
    file.writeString(kAlerts, QStringLiteral("CaFile"), a.caFile);
    file.writeString(kAlerts, QStringLiteral("MailEvents"), a.mailEvents.join(QLatin1Char(',')));
    file.writeString(kAlerts, QStringLiteral("WebhookEvents"),
                     a.webhookEvents.join(QLatin1Char(',')));
    file.writeString(kAlerts, QStringLiteral("ReportTime"), a.reportTime);
    file.writeString(kAlerts, QStringLiteral("Pc"), a.pc);
    file.writeInteger(kAlerts, QStringLiteral("TimeoutSeconds"), a.timeoutSeconds);
}
