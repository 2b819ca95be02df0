#pragma once

#include "remote/httpresponse.h"
#include "store/changerecord.h"
#include "store/connection.h"
#include "store/tdm.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The web page's administration, done on a worker thread over a connection of its own to the
// store: the accounts, the record of changes, the timetables and their entries, and the sound
// uploads. Every change goes through the store's own statements and checks (the entry check's
// verdicts, the stale-row rule) and is written to the record of changes in the same
// transaction. Nothing from a request names a path or reaches SQL text. One object per worker
// task; it touches nothing of the core.
namespace remote
{

// Who asks, as the web server knows them after the login.
struct Actor {
    QString account; // the account's name (the owner's: Accounts::kOwnerName)
    QString role;
    QString origin; // "网页 <address>"
};

struct AdminOutcome {
    http::Response response;
    // What changed, for the core to follow as a change from another PC.
    QList<StoreChange> changes;
    // Accounts whose sessions end (deleted, role changed, password set by an 管理员).
    QStringList endSessions;
};

class WebAdmin
{
public:
    struct Setup {
        ConnectionSpec store;
        QString mediaDir;                                  // where uploads go, made when missing
        qint64 uploadLimit = 0;                            // bytes
        std::function<bool(const QString &path)> playable; // the audio library's decoding test
    };

    // The paths handle() answers and the right each needs; upload() is kUploadPath.
    static const QList<QPair<QByteArray, int>> &paths(); // int: remote::Right
    static inline const QByteArray kUploadPath = QByteArrayLiteral("/api/upload");
    static inline const QByteArray kRecordCsvPath = QByteArrayLiteral("/api/record.csv");

    static inline const QString kStaleMessage =
        QStringLiteral("这一条刚刚已在别处修改，您的修改没有保存。已重新读取，请核对后再改。");
    static inline const QString kNotFound = QStringLiteral("这一条已不存在，可能已在别处删除");

    explicit WebAdmin(Setup setup);
    ~WebAdmin();

    AdminOutcome handle(const QByteArray &path, const QJsonObject &args, const Actor &actor);
    // A sound file: `name` as the page sends it (percent-encoded UTF-8), `bytes` the whole file.
    AdminOutcome upload(const QByteArray &name, const QByteArray &bytes, const Actor &actor);
    // A command of the page (pause, stop, emergency...) written to the record.
    void record(const Actor &actor, const QString &what, const QString &before = {},
                const QString &after = {});

    // The file name an upload is stored under: the last part of `sent` (no directories), with
    // control characters and characters that shells or file systems treat specially replaced;
    // empty when nothing usable is left or the kind is not a sound's (.mp3 .wav .flac .ogg).
    static QString cleanFileName(const QString &sent);

    // Sound files in the media directory, by name.
    QStringList mediaFiles() const;

private:
    QSqlDatabase &db();
    AdminOutcome accounts(const QByteArray &path, const QJsonObject &args, const Actor &actor);
    AdminOutcome timetables(const QByteArray &path, const QJsonObject &args, const Actor &actor);
    AdminOutcome entries(const QByteArray &path, const QJsonObject &args, const Actor &actor);
    AdminOutcome saveEntry(const QJsonObject &args, const Actor &actor);
    AdminOutcome calendar(const QByteArray &path, const QJsonObject &args, const Actor &actor);
    AdminOutcome presets(const QByteArray &path, const QJsonObject &args, const Actor &actor);
    void note(const Actor &actor, const QString &what, const QString &before, const QString &after);

    Setup m_setup;
    std::unique_ptr<WorkerConnection> m_connection;
    QSqlDatabase m_db;
};

} // namespace remote
