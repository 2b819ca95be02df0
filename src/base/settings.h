#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Thrown when the system refuses a write of the settings file (a read-only file or directory,
// a full disk); the old file is then left as it was.
class SettingsWriteError : public std::runtime_error
{
public:
    explicit SettingsWriteError(const QString &path)
        : std::runtime_error(messageFor(path).toStdString()), m_path(path)
    {
    }
    // What the user is told: "无法写入 " and the path.
    static QString messageFor(const QString &path) { return QStringLiteral("无法写入 ") + path; }
    QString path() const { return m_path; }

private:
    QString m_path;
};

// Section Store: where the timetables are kept. The password is never kept here: it comes
// from the database client's password file or from the environment (see the store).
struct StoreSettings {
    static inline const QString kSqlite = QStringLiteral("sqlite");
    static inline const QString kPostgresql = QStringLiteral("postgresql");
    QString engine = kSqlite; // as written, lower case; anything but the two is refused
    QString host;             // a name, an address or a socket directory; empty: the default
    int port = 5432;
    QString dbname;
    QString user;
    QString sslmode; // empty: the client's default
    QString site;    // the name of this bell PC, shown to the others when it changes a row
    bool isPostgresql() const { return engine == kPostgresql; }
};

// The standby part of section Store: the bell PCs that drive the same loudspeakers form a group,
// one of them rings and the others stand by. An empty group: this PC rings alone, as always.
struct StandbySettings {
    static constexpr int kDefaultRenewMs = 2000;
    static constexpr int kDefaultLeaseMs = 10000;
    QString group;
    int renewMs = kDefaultRenewMs; // how often the holder renews the lease
    int leaseMs = kDefaultLeaseMs; // how long a renewal holds; at least twice renewMs
    bool grouped() const { return !group.isEmpty(); }
};

// Section Alerts: where e-mail and webhook alerts go. The SMTP password and the webhook secret
// are never kept here: each comes from a file of the user's own that only the owner may read
// (named here) or from the environment (TOLVANE_SMTP_PASSWORD, TOLVANE_WEBHOOK_SECRET).
struct AlertSettings {
    static inline const QString kSecurityNone = QStringLiteral("none");
    static inline const QString kSecurityStartTls = QStringLiteral("starttls");
    static inline const QString kSecurityTls = QStringLiteral("tls");
    QString smtpHost; // empty: no e-mail
    int smtpPort = 587;
    QString smtpSecurity = kSecurityStartTls; // one of the three, lower case
    QString smtpUser;                         // empty: no login
    QString smtpPasswordFile;
    QString mailFrom;
    QStringList mailTo;
    QString webhookUrl; // empty: no webhook
    QString webhookSecretFile;
    QString caFile;         // certificates trusted besides the system's; empty: the system's
    QStringList mailEvents; // the event keys sent by e-mail; "all" (the default): every one
    QStringList webhookEvents;
    QString reportTime; // "hh:nn" of the daily report; empty: none
    QString pc;         // the name of this bell PC in the messages; empty: the host's name
    int timeoutSeconds = 30;
};

// Named reads and writes of every key of setinfo.ini, each with its one default, so no other
// code spells a key or a default. Every call opens the file, reads or writes, and closes it;
// nothing is cached. A refused write throws SettingsWriteError, which names the file.
class Settings
{
public:
    explicit Settings(const QString &dataDirectory);
    QString path() const { return m_path; }

    // Section System
    QString readPwd() const;
    void writePwd(const QString &stored);
    bool readAutoshut() const;
    void writeAutoshut(bool on);
    bool readAlltimes() const;
    void writeAlltimes(bool everyDay);
    QString readShuttime() const; // "hh:nn" as stored, default "22:00"
    void writeShuttime(const QString &hhnn);
    bool readBeforetime() const;
    void writeBeforetime(bool on);
    quint32 readPanelcolor() const; // 0x00BBGGRR, default 0x000080FF
    void writePanelcolor(quint32 bgr);
    QString readMusicPath() const;
    QString readDefaultMusicPath() const;
    void writeDefaultMusicPath(const QString &dir);
    QString readOpendate() const;
    void writeOpendate(const QString &yyyymmdd);
    bool readRemind() const;
    // Days the play log keeps its rows (PlayLogDays), default 400; below 1 taken as 400.
    int readPlayLogDays() const;
    // Language: "en", "zh_CN" or empty (the desktop's), as written
    QString readLanguage() const;
    // RingAgainAfterRestart: a single bell that already sounded today rings again when the
    // program restarts inside its window, as before the play log; default false.
    bool readRingAgainAfterRestart() const;
    void writeRingAgainAfterRestart(bool on);
    void writeRemind(bool on);
    int readScheduling() const;
    void writeScheduling(int index);
    bool readWeather() const; // true sunny
    void writeWeather(bool sunny);
    bool readRunplaymp3() const;
    void writeRunplaymp3(bool running);
    int readPlayVoice() const; // above 100 taken as 100
    void writePlayVoice(int position);
    int readVoice() const; // above 100 taken as 100
    void writeVoice(int percent);
    // TimeServer: the time server the user typed on the time tab ("host", "host:port" or
    // "[IPv6]:port"), tried before the built-in ones; empty: none.
    QString readTimeServer() const;
    void writeTimeServer(const QString &server);

    // Section Speaker
    QString readSpeaker() const;
    int readSpeakerIndex() const; // Speaker read as an integer, default 0
    void writeSpeaker(const QString &description);
    int readRate() const;
    void writeRate(int rate);
    int readVolume() const;
    void writeVolume(int volume);

    // Section Remote: the web page of the bell system, off unless switched on.
    bool readRemoteOn() const;
    void writeRemoteOn(bool on);
    QString readRemoteAddress() const; // default "127.0.0.1"
    void writeRemoteAddress(const QString &address);
    int readRemotePort() const; // default 8080; a value outside 1..65535 reads as 8080
    void writeRemotePort(int port);
    // The TLS certificate and private key files (PEM); both empty: plain HTTP.
    QString readRemoteCertFile() const;
    void writeRemoteCertFile(const QString &path);
    QString readRemoteKeyFile() const;
    void writeRemoteKeyFile(const QString &path);
    // The largest sound file the page may upload, in MB; default 50, a value below 1 reads as 50.
    int readRemoteUploadMb() const;
    void writeRemoteUploadMb(int mb);

    // Section Store. A port outside 1..65535 reads as 5432; an empty engine as sqlite.
    StoreSettings readStore() const;
    void writeStore(const StoreSettings &store);
    // Keys group, renew and lease (seconds, fractions allowed). A renewal under 0.1 s reads as
    // 0.1 s; a lease under twice the renewal reads as twice the renewal.
    StandbySettings readStandby() const;
    void writeStandby(const StandbySettings &standby);

    // Section Alerts. A port outside 1..65535 reads as 587, a security that is none of the
    // three as starttls, a timeout outside 1..300 as 30; the lists are comma-separated.
    AlertSettings readAlerts() const;
    void writeAlerts(const AlertSettings &alerts);

private:
    QString m_path;
};
