/*
 * Checks how a password is hashed and compared, and how changePassword replaces the stored one. A
 * stored value is either an Argon2id string or clear text, and passwordMatches handles both; a
 * successful change to a non-empty password leaves the hashed form. The change tests work on a
 * real settings file, so they can also check what is, and is not, written to disk.
 */
#include "base/textrules.h"
#include "services/password.h"

#include "base/settings.h"

#include "common/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using password::ChangeOutcome;

TEST(Password, ProtectedFormIsASaltedHash)
{
    // Hashing the same text twice must give different strings, so stored forms can't be compared
    // with each other; passwordMatches has to verify the typed text against each.
    const QString a = password::protect(QStringLiteral("铃声 bell"));
    const QString b = password::protect(QStringLiteral("铃声 bell"));
    EXPECT_TRUE(password::isProtectedForm(a));
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_FALSE(a.contains(QStringLiteral("bell")));
    EXPECT_FALSE(password::isProtectedForm(QStringLiteral("bell")));
    EXPECT_FALSE(password::isProtectedForm(QString()));

    EXPECT_TRUE(password::passwordMatches(QStringLiteral("铃声 bell"), a));
    EXPECT_TRUE(password::passwordMatches(QStringLiteral("铃声 bell"), b));
    for (const char *wrong : {"铃声 Bell", "铃声 bell ", " 铃声 bell", "", "铃声"})
        EXPECT_FALSE(password::passwordMatches(QString::fromUtf8(wrong), a)) << wrong;
    // This value has the hash prefix but no valid content. It must simply fail to match.
    EXPECT_FALSE(
        password::passwordMatches(QStringLiteral("x"), QStringLiteral("$argon2id$broken")));
}

// Values without the hash prefix are compared character by character, with case and blanks
// counting. Trimming is left to changePassword, as the tests below show.
TEST(Password, EmptyAndClearTextStoredValuesCompareExactly)
{
    const struct {
        const char *typed;
        const char *stored;
        bool matches;
    } cases[] = {
        {"", "", true},         {" ", "", false},      {"a", "", false},   {"abc", "abc", true},
        {"abc ", "abc", false}, {"ABC", "abc", false}, {"", "abc", false}, {"abc", " abc", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            password::passwordMatches(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored)),
            c.matches)
            << "'" << c.typed << "' against '" << c.stored << "'";
}

class PasswordChangeTest : public ::testing::Test
{
protected:
    // Overwrites the whole file with a single section, so anything stored earlier is gone. The
    // ASSERT leaves only this helper, not the calling test.
    void storePwd(const QByteArray &line)
    {
        ASSERT_TRUE(testsupport::writeFile(m_settings.path(), "[System]\n" + line + "\n"));
    }
    ChangeOutcome change(const char *oldText, const char *newText, const char *confirmText)
    {
        return password::changePassword(m_settings, QString::fromUtf8(oldText),
                                        QString::fromUtf8(newText), QString::fromUtf8(confirmText));
    }

    QTemporaryDir m_dir;
    // Must be declared after m_dir, whose path it needs when the members are initialised in order.
    Settings m_settings{m_dir.path()};
};

TEST_F(PasswordChangeTest, FromNoPasswordStoresTheHashOfTheNewOne)
{
    ASSERT_EQ(change("", "secret", "secret"), ChangeOutcome::Changed);
    const QString stored = m_settings.readPwd();
    EXPECT_TRUE(password::isProtectedForm(stored));
    EXPECT_TRUE(password::passwordMatches(QStringLiteral("secret"), stored));
    // Looks at the raw file, since the clear text must not turn up under any key.
    EXPECT_FALSE(testsupport::readFile(m_settings.path()).contains("secret"));
}

TEST_F(PasswordChangeTest, OldPasswordIsComparedWithoutSurroundingBlanks)
{
    storePwd("Pwd=abc");
    // The typed "abc " is trimmed before it meets the stored "abc". The second change does the
    // same against a hash: "\tn  " is trimmed to "n", the password set just before.
    EXPECT_EQ(change("abc ", "n", "n"), ChangeOutcome::Changed)
        << "clear text from an earlier version";
    EXPECT_TRUE(password::isProtectedForm(m_settings.readPwd()))
        << "replaced by the protected form";
    EXPECT_EQ(change("\tn  ", "m", "m"), ChangeOutcome::Changed);
    EXPECT_TRUE(password::passwordMatches(QStringLiteral("m"), m_settings.readPwd()));
}

TEST_F(PasswordChangeTest, NewPasswordIsStoredAsTyped)
{
    // The typed old password is only blanks and trims to nothing, which matches having no
    // password. The new one and its confirmation are trimmed for the comparison alone; the hash is
    // made from " pw " with its blanks.
    ASSERT_EQ(change("  ", " pw ", "pw"), ChangeOutcome::Changed)
        << "new and confirmation agree once trimmed";
    const QString stored = m_settings.readPwd();
    EXPECT_TRUE(password::passwordMatches(QStringLiteral(" pw "), stored));
    EXPECT_FALSE(password::passwordMatches(QStringLiteral("pw"), stored));
}

TEST_F(PasswordChangeTest, EmptyNewPasswordClearsIt)
{
    storePwd("Pwd=" + password::protect(QStringLiteral("old")).toUtf8());
    ASSERT_EQ(change("old", "", ""), ChangeOutcome::Changed);
    EXPECT_EQ(m_settings.readPwd(), QString());
    // The key stays in the file with nothing after it instead of being removed.
    EXPECT_TRUE(testsupport::readFile(m_settings.path()).contains("\nPwd=\n"));
    EXPECT_TRUE(password::passwordMatches(QString(), m_settings.readPwd()));
}

TEST_F(PasswordChangeTest, RefusedChangesWriteNothing)
{
    EXPECT_EQ(change("guess", "a", "a"), ChangeOutcome::OldPasswordWrong);
    // A refused change must not even create the file.
    EXPECT_FALSE(QFile::exists(m_settings.path()));

    storePwd("Pwd=abc");
    // Comparing the file's bytes also catches a rewrite that would merely replace the clear text
    // by its hash.
    const QByteArray before = testsupport::readFile(m_settings.path());
    EXPECT_EQ(change("ABC", "a", "a"), ChangeOutcome::OldPasswordWrong);
    EXPECT_EQ(change("abc", "new", "new2"), ChangeOutcome::ConfirmationDiffers);
    EXPECT_EQ(change("abc", "new", "NEW"), ChangeOutcome::ConfirmationDiffers);
    // Both the old password and the confirmation are wrong here; the result shows which check
    // comes first.
    EXPECT_EQ(change("wrong", "x", "y"), ChangeOutcome::OldPasswordWrong) << "old password first";
    EXPECT_EQ(testsupport::readFile(m_settings.path()), before);
}

TEST(PasswordChangeMessages, TextsAndKinds)
{
    EXPECT_EQ(password::changeMessage(ChangeOutcome::OldPasswordWrong),
              QStringLiteral("旧密码不对"));
    EXPECT_EQ(password::changeMessage(ChangeOutcome::ConfirmationDiffers),
              QStringLiteral("两次密码不同"));
    EXPECT_EQ(password::changeMessage(ChangeOutcome::Changed), QStringLiteral("密码修改成功!"));
    EXPECT_TRUE(password::isWarning(ChangeOutcome::OldPasswordWrong));
    EXPECT_TRUE(password::isWarning(ChangeOutcome::ConfirmationDiffers));
    EXPECT_FALSE(password::isWarning(ChangeOutcome::Changed));
    EXPECT_EQ(trimBlanks(QStringLiteral(" \t a b\r\n")), QStringLiteral("a b"));
    // Only ASCII blanks are trimmed; the ideographic space U+3000 stays part of the text.
    EXPECT_EQ(trimBlanks(QStringLiteral("\u3000x\u3000")), QStringLiteral("\u3000x\u3000"));
}

} // namespace
