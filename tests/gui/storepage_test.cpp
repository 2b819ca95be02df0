/*
 * Tests the page that chooses where the bell data is stored: a file on this PC or a PostgreSQL
 * server. Each test first writes any settings it needs, then builds the page, works its widgets
 * and checks the settings, the recorded dialogs and the result label. Saving passes a validity
 * check and then a password prompt, while testing a connection uses the typed values and stores
 * nothing. A known secret is planted in the environment, so that its absence from what is saved or
 * shown can be checked.
 */
#include "gui/services/storepage.h"
#include "namedchild.h"

#include "base/settings.h"
#include "store/connection.h"
#include "testing/fakedialogs.h"

#include "common/privatepostgres.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using testsupport::child;

// Distinctive enough that finding it in the settings file, a dialog or the result label can only
// mean the password leaked there.
const QString kSecret = QStringLiteral("Never-Shown-5521");

class StorePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables belong to the whole process, so their values are kept here and put back
        // in TearDown.
        m_savedPassFile = qgetenv("PGPASSFILE");
        m_savedPassword = qgetenv(SqliteStore::kPasswordVariable);
        // The password file of the test's own, absent unless a test writes it.
        qputenv("PGPASSFILE", dir.filePath("pgpass").toLocal8Bit());
        qputenv(SqliteStore::kPasswordVariable, kSecret.toUtf8());
    }
    void TearDown() override
    {
        // The page goes first, while the environment and the database it was used with still
        // exist.
        page.reset();
        restore("PGPASSFILE", m_savedPassFile);
        restore(SqliteStore::kPasswordVariable, m_savedPassword);
        // The name is empty unless the test made a database, so tests without a server do not
        // touch it here.
        if (!m_db.isEmpty())
            PrivatePostgres::shared().dropDatabase(m_db);
    }
    // qgetenv returns a null array for a variable that was not set, which differs from one set to
    // nothing. The first must be removed again rather than set to an empty value.
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Called after the settings are written, because the page fills its fields when it is built.
    // The prompt reads passwordAccepted at the moment it is asked, so a test can change the answer
    // between two saves.
    StorePage &make()
    {
        page = std::make_unique<StorePage>(settings, dialogs, [this] {
            ++passwordAsked;
            return passwordAccepted;
        });
        return *page;
    }
    template <class T> T *c(const char *name) { return child<T>(page.get(), name); }

    // Clicks "测试连接" and waits for its verdict; the window stays free meanwhile.
    bool test()
    {
        // The spy is attached before the click so that a verdict given at once is not lost. The
        // count is looked at before waiting because wait() reports only signals that arrive after
        // it starts.
        QSignalSpy spy(page.get(), &StorePage::tested);
        c<QPushButton>("ButtonTest")->click();
        EXPECT_TRUE(spy.count() == 1 || spy.wait(30000)) << "no verdict";
        EXPECT_FALSE(page->testing());
        EXPECT_TRUE(c<QPushButton>("ButtonTest")->isEnabled());
        return !spy.isEmpty() && spy.first().first().toBool();
    }
    QString result() { return c<QLabel>("LabelResult")->text(); }

    // Creates a database for this test and stores the settings that reach it, so it must run
    // before make(). Keeping the name in m_db is what makes TearDown drop it.
    void usePrivateServer()
    {
        PrivatePostgres &server = PrivatePostgres::shared();
        QString error;
        m_db = server.createDatabase(&error);
        ASSERT_FALSE(m_db.isEmpty()) << error.toStdString();
        settings.writeStore(server.settingsFor(m_db, QStringLiteral("西楼")));
    }

    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakeDialogs dialogs;
    bool passwordAccepted = true;
    int passwordAsked = 0;
    std::unique_ptr<StorePage> page;
    QString m_db;
    QByteArray m_savedPassFile;
    QByteArray m_savedPassword;
};

TEST_F(StorePageTest, TheKeysAreShownSavedAndReadBackButNeverAPassword)
{
    StoreSettings stored;
    stored.engine = StoreSettings::kPostgresql;
    stored.host = "db.campus.lan";
    stored.port = 6432;
    stored.dbname = "bells";
    stored.user = "bell_east";
    stored.sslmode = "require";
    stored.site = "东楼";
    settings.writeStore(stored);
    make();
    EXPECT_EQ(c<QComboBox>("ComboEngine")->currentData().toString(), "postgresql");
    EXPECT_EQ(c<QLineEdit>("EditHost")->text(), "db.campus.lan");
    EXPECT_EQ(c<QSpinBox>("SpinStorePort")->value(), 6432);
    EXPECT_EQ(c<QLineEdit>("EditDbname")->text(), "bells");
    EXPECT_EQ(c<QLineEdit>("EditUser")->text(), "bell_east");
    EXPECT_EQ(c<QComboBox>("ComboSslmode")->currentData().toString(), "require");
    EXPECT_EQ(c<QLineEdit>("EditSite")->text(), "东楼");
    // No field takes a password.
    for (QLineEdit *edit : page->findChildren<QLineEdit *>())
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << edit->objectName().toStdString();
    EXPECT_TRUE(c<QLabel>("LabelStoreNote")->text().contains("重新启动"));

    // The blanks around the host must be gone when it is read back.
    c<QLineEdit>("EditHost")->setText(" 127.0.0.1 ");
    c<QSpinBox>("SpinStorePort")->setValue(5433);
    c<QLineEdit>("EditDbname")->setText("school_bells");
    // The first entry stands for no chosen mode and is stored as an empty string.
    c<QComboBox>("ComboSslmode")->setCurrentIndex(0);
    c<QLineEdit>("EditSite")->setText("西楼");

    // Refused at the password prompt: nothing is stored.
    passwordAccepted = false;
    c<QToolButton>("StoreSaveButton")->click();
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_EQ(settings.readStore().dbname, "bells");

    passwordAccepted = true;
    c<QToolButton>("StoreSaveButton")->click();
    EXPECT_EQ(dialogs.texts().last(), StorePage::kSaved);
    const StoreSettings back = settings.readStore();
    EXPECT_EQ(back.engine, "postgresql");
    EXPECT_EQ(back.host, "127.0.0.1");
    EXPECT_EQ(back.port, 5433);
    EXPECT_EQ(back.dbname, "school_bells");
    EXPECT_EQ(back.user, "bell_east");
    EXPECT_EQ(back.sslmode, "");
    EXPECT_EQ(back.site, "西楼");
    // The raw file is searched as well, since reading the settings back would not reveal an extra
    // key holding the password.
    QFile file(settings.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.contains(kSecret));
    EXPECT_FALSE(text.contains("password", Qt::CaseInsensitive));

    // Shown again: what is stored.
    c<QLineEdit>("EditDbname")->setText("typed_not_saved");
    page->FormShow();
    EXPECT_EQ(c<QLineEdit>("EditDbname")->text(), "school_bells");

    // Back to the file of this PC: the server's fields are greyed out.
    c<QComboBox>("ComboEngine")->setCurrentIndex(0);
    EXPECT_FALSE(c<QLineEdit>("EditDbname")->isEnabled());
    c<QToolButton>("StoreSaveButton")->click();
    EXPECT_EQ(settings.readStore().engine, "sqlite");
}

TEST_F(StorePageTest, ServerSettingsThatNameNoDatabaseAreNotSaved)
{
    make();
    c<QComboBox>("ComboEngine")->setCurrentIndex(1);
    c<QLineEdit>("EditHost")->setText("db.campus.lan");
    // The missing database name is caught before the password prompt, so there is one warning, no
    // question asked and no settings file created.
    c<QToolButton>("StoreSaveButton")->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, "warning");
    EXPECT_TRUE(dialogs.shown().first().text.contains("dbname"));
    EXPECT_EQ(passwordAsked, 0);
    EXPECT_FALSE(QFile::exists(settings.path()));
}

// No settings were written, so the default engine is tried, and the verdict must name the data
// file in the settings directory.
TEST_F(StorePageTest, TestingTheDefaultStoreNamesItsFile)
{
    make();
    EXPECT_TRUE(test()) << result().toStdString();
    EXPECT_TRUE(result().startsWith("连接成功")) << result().toStdString();
    EXPECT_TRUE(result().contains(dir.filePath("draft.dat")));
    EXPECT_EQ(dialogs.shown().last().kind, "info");
}

TEST_F(StorePageTest, TestingTheServerAsTyped)
{
    PrivatePostgres &server = PrivatePostgres::shared();
    TOLVANE_REQUIRE_POSTGRES(server);
    // The private server trusts its own socket: the password from the environment is not
    // needed, and must not show.
    usePrivateServer();
    make();
    EXPECT_TRUE(test()) << result().toStdString();
    EXPECT_TRUE(result().startsWith("连接成功: PostgreSQL")) << result().toStdString();
    EXPECT_TRUE(result().contains(m_db));
    EXPECT_EQ(dialogs.shown().last().kind, "info");
    EXPECT_EQ(dialogs.shown().last().text, result());

    // A database name typed but not saved is what is tried; the server's reason is shown.
    c<QLineEdit>("EditDbname")->setText("no_such_bells");
    // The server is reachable but lacks this database, so its own reason must come through; the
    // stored name stays m_db because a test saves nothing.
    EXPECT_FALSE(test());
    EXPECT_TRUE(result().startsWith("连接失败")) << result().toStdString();
    EXPECT_TRUE(result().contains("no_such_bells")) << result().toStdString();
    EXPECT_TRUE(result().contains("does not exist")) << result().toStdString();
    EXPECT_EQ(dialogs.shown().last().kind, "warning");
    EXPECT_EQ(settings.readStore().dbname, m_db);

    // A password file others may read is refused before any connection, naming the file.
    c<QLineEdit>("EditDbname")->setText(m_db);
    // The same path that SetUp put in PGPASSFILE.
    const QString passFile = dir.filePath("pgpass");
    QFile f(passFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The four stars match any host, port, database and user, so this line would apply to the
    // connection being tried.
    f.write(QStringLiteral("*:*:*:*:%1\n").arg(kSecret).toUtf8());
    f.close();
    // Readable by group and others, which is what the refusal is about; chmod 600 in the message
    // leaves access to the owner alone.
    ASSERT_TRUE(QFile::setPermissions(passFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
    EXPECT_FALSE(test());
    EXPECT_TRUE(result().contains(passFile)) << result().toStdString();
    EXPECT_TRUE(result().contains("chmod 600"));
    // The recorded texts cover all three connection tests above, so the success and both failures
    // are searched for the secret.
    for (const QString &shown : dialogs.texts())
        EXPECT_FALSE(shown.contains(kSecret));
    EXPECT_FALSE(result().contains(kSecret));
}

} // namespace
