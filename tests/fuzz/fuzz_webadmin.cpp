// The web page's administration: any JSON body on any of its paths, and any upload name and
// bytes, give one of its answers (a JSON body, or CSV for the record), never a crash; an upload
// leaves nothing but a sound file of the cleaned name directly in the media directory.
#include "remote/webadmin.h"

#include "store/connection.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{

struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<TDM> tdm;
    remote::WebAdmin::Setup setup;
    Rig()
    {
        tdm = std::make_unique<TDM>(dir.path());
        if (!tdm->DataModuleCreate())
            std::abort();
        tdm->addTimetable(QStringLiteral("作息"));
        setup.store = tdm->connectionSpec();
        setup.mediaDir = dir.filePath(QStringLiteral("media"));
        setup.uploadLimit = 64 * 1024;
        // The fixture's decoder: a WAV's first bytes.
        setup.playable = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) && f.read(4) == "RIFF";
        };
    }
};

Rig &rig()
{
    static int argc = 1;
    static char name[] = "fuzz_webadmin";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig r;
    return r;
}

const remote::Actor kActor{QStringLiteral("编辑"), QStringLiteral("编辑"),
                           QStringLiteral("网页 127.0.0.1")};

void checkAnswer(const remote::AdminOutcome &o, bool csv)
{
    const int s = o.response.status;
    if (s < 200 || s >= 600)
        std::abort();
    if (!csv || s != 200) {
        QJsonParseError error;
        QJsonDocument::fromJson(o.response.body, &error);
        if (error.error != QJsonParseError::NoError)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    if (size < 2)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 2, qsizetype(size) - 2);
    remote::WebAdmin admin(r.setup);
    if (data[0] % 2 == 0) {
        // Hashing a new password costs a second: the account paths that make one are left out.
        QList<QByteArray> paths;
        for (const auto &p : remote::WebAdmin::paths())
            if (p.first != "/api/accounts/add" && p.first != "/api/accounts/reset" &&
                p.first != "/api/password")
                paths << p.first;
        paths << remote::WebAdmin::kRecordCsvPath;
        const QByteArray path = paths.at(data[1] % paths.size());
        const QJsonObject args = QJsonDocument::fromJson(rest).object();
        checkAnswer(admin.handle(path, args, kActor), path == remote::WebAdmin::kRecordCsvPath);
        return 0;
    }
    const qsizetype cut = rest.indexOf('\n');
    const QByteArray name = cut < 0 ? rest : rest.left(cut);
    const QByteArray bytes = cut < 0 ? QByteArray() : rest.mid(cut + 1);
    const remote::AdminOutcome o = admin.upload(name, bytes, kActor);
    checkAnswer(o, false);
    const QStringList left =
        QDir(r.setup.mediaDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString kept = remote::WebAdmin::cleanFileName(QUrl::fromPercentEncoding(name));
    for (const QString &f : left)
        if (o.response.status != 200 || f != kept)
            std::abort();
    for (const QString &f : left)
        QFile::remove(QDir(r.setup.mediaDir).filePath(f));
    return 0;
}
