// The web page's accounts and the record of changes, on both engines: the statements of their
// tables are plain SQL that SQLite and PostgreSQL both run.
#include "storefixture.h"

#include "store/accounts.h"
#include "store/changerecord.h"
#include "store/storeerror.h"

namespace
{

class AccountsTest : public BothEngines
{
protected:
    QSqlDatabase db() { return m_dm->Conn1(); }
};
TOLVANE_ON_BOTH_ENGINES(AccountsTest);

// Five failures in a row lock an account, a good login between them starts the count again,
// and a new password unlocks it; a name is unique.
TEST_P(AccountsTest, FailuresLockAndANewPasswordUnlocks)
{
    QSqlDatabase d = db();
    Accounts::ensureTable(d);
    Accounts::ensureTable(d); // a second time changes nothing
    Accounts::add(d, QStringLiteral("李老师"), Accounts::kDuty, QStringLiteral("h1"));
    EXPECT_THROW(
        Accounts::add(d, QStringLiteral("李老师"), Accounts::kViewer, QStringLiteral("h2")),
        StoreError);
    std::optional<Accounts::Account> a = Accounts::find(d, QStringLiteral("李老师"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role, Accounts::kDuty);
    EXPECT_TRUE(a->mustChange);

    for (int i = 0; i < Accounts::kMaxFailures - 1; ++i)
        EXPECT_FALSE(Accounts::countFailure(d, QStringLiteral("李老师"))) << i;
    Accounts::countSuccess(d, QStringLiteral("李老师"));
    for (int i = 0; i < Accounts::kMaxFailures - 1; ++i)
        EXPECT_FALSE(Accounts::countFailure(d, QStringLiteral("李老师"))) << i;
    EXPECT_TRUE(Accounts::countFailure(d, QStringLiteral("李老师")));
    EXPECT_TRUE(Accounts::find(d, QStringLiteral("李老师"))->locked);

    EXPECT_TRUE(Accounts::setPassword(d, QStringLiteral("李老师"), QStringLiteral("h3"), false));
    a = Accounts::find(d, QStringLiteral("李老师"));
    EXPECT_FALSE(a->locked);
    EXPECT_FALSE(a->mustChange);
    EXPECT_EQ(a->failures, 0);
    EXPECT_EQ(a->hash, QStringLiteral("h3"));
    EXPECT_TRUE(Accounts::setRole(d, QStringLiteral("李老师"), Accounts::kEditor));
    EXPECT_FALSE(Accounts::setRole(d, QStringLiteral("无此人"), Accounts::kEditor));
    EXPECT_TRUE(Accounts::remove(d, QStringLiteral("李老师")));
    EXPECT_TRUE(Accounts::list(d).isEmpty());
}

TEST_P(AccountsTest, TheRecordKeepsTheNewestFirst)
{
    QSqlDatabase d = db();
    ChangeRecord::ensureTable(d);
    for (int i = 1; i <= 5; ++i)
        ChangeRecord::append(d,
                             {QStringLiteral("2026-01-05 08:00:0%1").arg(i),
                              ChangeRecord::kLocalUser, QStringLiteral("本机窗口"),
                              QStringLiteral("第 %1 次").arg(i), QString(), QStringLiteral("x")});
    const QList<ChangeRecord::Row> rows = ChangeRecord::latest(d, 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).what, QStringLiteral("第 5 次"));
    EXPECT_EQ(rows.at(2).what, QStringLiteral("第 3 次"));
    EXPECT_EQ(rows.at(0).who, QStringLiteral("本机"));
}

// A cell a spreadsheet would run as a formula is kept as text; quotes, commas and line breaks
// are quoted.
TEST(ChangeRecordCsv, CellsAreQuotedAndFormulasDefused)
{
    const QByteArray csv =
        ChangeRecord::toCsv({{"2026-01-05 08:00:00", "=cmd|' /C calc'!A0", "网页 127.0.0.1", "a,b",
                              "say \"hi\"", "two\nlines"}});
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(csv.mid(3));
    EXPECT_EQ(text.section(QStringLiteral("\r\n"), 1, 1),
              QStringLiteral("2026-01-05 08:00:00,'=cmd|' /C calc'!A0,网页 127.0.0.1,\"a,b\","
                             "\"say \"\"hi\"\"\",\"two\nlines\""));
}

} // namespace
