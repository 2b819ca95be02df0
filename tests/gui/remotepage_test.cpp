/*
 * Drives the settings page for remote access through its real widgets, with settings in a
 * temporary directory, recorded dialogs and a scripted password prompt. A save passes through
 * three gates in order: the address must be valid, switching on needs a program password to exist,
 * and the prompt must be answered. Only then do the values reach the settings, which the tests
 * read back directly.
 */
#include "gui/services/remotepage.h"
#include "namedchild.h"

#include "base/settings.h"
#include "services/password.h"
#include "testing/fakedialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

class RemotePageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakeDialogs dialogs;
    QList<bool> passwordAnswers; // refused once used up
    int passwordAsked = 0;
    // Declared last because members are built in order, and the page takes the settings and
    // dialogs while its prompt uses the answers and the counter.
    RemotePage page{settings, dialogs, [this] {
                        ++passwordAsked;
                        // The count goes up even for a refusal, and the emptiness test comes first
                        // because takeFirst needs an element.
                        return !passwordAnswers.isEmpty() && passwordAnswers.takeFirst();
                    }};

    template <class T> T *c(const char *name) { return child<T>(&page, name); }
    void fill(bool on, const QString &address, int port)
    {
        c<QCheckBox>("CheckRemote")->setChecked(on);
        c<QLineEdit>("EditAddress")->setText(address);
        c<QSpinBox>("SpinPort")->setValue(port);
    }
    void save() { c<QToolButton>("SaveButton")->click(); }
};

// The fields show the stored values, defaults first: off, 127.0.0.1, 8080.
TEST_F(RemotePageTest, ShowsTheStoredValues)
{
    EXPECT_FALSE(c<QCheckBox>("CheckRemote")->isChecked());
    EXPECT_EQ(c<QLineEdit>("EditAddress")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c<QSpinBox>("SpinPort")->value(), 8080);
    settings.writeRemoteOn(true);
    settings.writeRemoteAddress(QStringLiteral("127.0.0.2"));
    settings.writeRemotePort(9090);
    // The page filled its fields when it was built, so values written since then appear only after
    // this call.
    page.FormShow();
    EXPECT_TRUE(c<QCheckBox>("CheckRemote")->isChecked());
    EXPECT_EQ(c<QLineEdit>("EditAddress")->text(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(c<QSpinBox>("SpinPort")->value(), 9090);
}

// Saving: a bad address, switching on without a program password and a refused password
// prompt write nothing; the password accepted, all three values are stored.
TEST_F(RemotePageTest, SaveChecksAndAsksThePassword)
{
    fill(true, QStringLiteral("127.0.0.300"), 8081);
    save();
    EXPECT_EQ(dialogs.texts(), QStringList({RemotePage::kBadAddress}));

    // The address is now valid, and its surrounding blanks are gone when it is read back below.
    fill(true, QStringLiteral(" 127.0.0.2 "), 8081);
    save();
    EXPECT_EQ(dialogs.texts().last(), RemotePage::kNeedsPassword);
    EXPECT_EQ(passwordAsked, 0);
    EXPECT_FALSE(QFile::exists(settings.path())) << "nothing written";

    settings.writePwd(password::protect(QStringLiteral("pw")));
    // One answer per save: the first is refused, the second accepted.
    passwordAnswers = {false, true};
    save();
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_FALSE(settings.readRemoteOn()) << "the password was refused";
    save();
    EXPECT_EQ(dialogs.texts().last(), RemotePage::kSaved);
    EXPECT_TRUE(settings.readRemoteOn());
    EXPECT_EQ(settings.readRemoteAddress(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(settings.readRemotePort(), 8081);

    // Switching off needs no program password, only the prompt.
    settings.writePwd(QString());
    fill(false, QStringLiteral("127.0.0.1"), 8080);
    passwordAnswers = {true};
    save();
    EXPECT_FALSE(settings.readRemoteOn());
    EXPECT_EQ(settings.readRemotePort(), 8080);
}

} // namespace
