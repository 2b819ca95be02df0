// The tab "报警通知": what is typed is saved to the settings after the password, a report time
// that is no time is refused, and "发送测试" sends from the fields as they stand and shows the
// result, against an HTTP receiver the test starts on 127.0.0.1.
#include "gui/services/alertspage.h"
#include "namedchild.h"

#include "alertpeers.h"
#include "base/settings.h"
#include "testing/fakedialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

// The same page is saved twice: first with a bad report time, then with only that time corrected.
// The first save must stop before the password is asked and leave the settings untouched, and the
// second must store everything typed before the refusal.
TEST(AlertsPage, SavesWhatIsTypedAfterThePasswordAndRefusesABadTime)
{
    QTemporaryDir dir;
    Settings settings(dir.path());
    FakeDialogs dialogs;
    int asked = 0;
    // The callback raises the count before comparing it, so it grants each request and also
    // records how often the password was asked.
    AlertsPage page(settings, dialogs, [&] { return ++asked > 0; });
    // Every event is chosen until the user says otherwise.
    EXPECT_TRUE(child<QCheckBox>(&page, "CheckMail_silent")->isChecked());
    child<QLineEdit>(&page, "EditSmtpHost")->setText("mail.school.example");
    child<QSpinBox>(&page, "SpinSmtpPort")->setValue(465);
    QComboBox *security = child<QComboBox>(&page, "ComboSecurity");
    // The choice is looked up by its stored value, so the test depends on neither the order nor
    // the wording of the list.
    security->setCurrentIndex(security->findData(AlertSettings::kSecurityTls));
    child<QLineEdit>(&page, "EditMailTo")->setText("a@school.example; b@school.example");
    child<QLineEdit>(&page, "EditWebhookUrl")->setText("https://hooks.example/bells");
    child<QCheckBox>(&page, "CheckWebhook_report")->setChecked(false);
    child<QLineEdit>(&page, "EditReportTime")->setText("25:00");
    child<QToolButton>(&page, "SaveButton")->click();
    EXPECT_EQ(asked, 0);
    ASSERT_FALSE(dialogs.shown().isEmpty());
    EXPECT_EQ(dialogs.shown().last().text, AlertsPage::kBadTime);
    // The host was valid, yet it reads back empty: one bad field holds back the whole page, not
    // just itself.
    EXPECT_TRUE(settings.readAlerts().smtpHost.isEmpty());

    // The refusal must leave the other fields as typed, because the checks below expect values
    // that are not entered again.
    child<QLineEdit>(&page, "EditReportTime")->setText("17:30");
    child<QToolButton>(&page, "SaveButton")->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialogs.shown().last().text, AlertsPage::kSaved);
    const AlertSettings a = settings.readAlerts();
    EXPECT_EQ(a.smtpHost, "mail.school.example");
    EXPECT_EQ(a.smtpPort, 465);
    EXPECT_EQ(a.smtpSecurity, AlertSettings::kSecurityTls);
    // The one typed line is split at the semicolon, and the blank after it does not end up in the
    // second address.
    EXPECT_EQ(a.mailTo, (QStringList{"a@school.example", "b@school.example"}));
    EXPECT_EQ(a.reportTime, "17:30");
    EXPECT_TRUE(a.webhookEvents.contains("silent"));
    // Mail and webhook keep separate event choices: unticking the report for the webhook leaves it
    // chosen for mail.
    EXPECT_FALSE(a.webhookEvents.contains("report"));
    EXPECT_TRUE(a.mailEvents.contains("report"));
    // No field holds a secret: setinfo.ini names files only.
    EXPECT_FALSE(testsupport::readFile(settings.path()).contains("password="));
}

TEST(AlertsPage, TestButtonSendsFromTheFieldsAndShowsTheResult)
{
    if (alertpeers::python().isEmpty())
        GTEST_SKIP() << "no python3 with aiosmtpd (Debian package python3-aiosmtpd)";
    alertpeers::Peer http;
    // The receiver must be running before the page sends, and its port goes into the address typed
    // below.
    ASSERT_TRUE(http.start("http", alertpeers::freePort()));
    QTemporaryDir dir;
    Settings settings(dir.path());
    FakeDialogs dialogs;
    AlertsPage page(settings, dialogs, [] { return true; });
    child<QLineEdit>(&page, "EditWebhookUrl")
        ->setText(QStringLiteral("http://127.0.0.1:%1/t").arg(http.port()));
    // The spy is attached before the click, so the end of the sending cannot be missed.
    QSignalSpy finished(&page.tester(), &AlertTester::finished);
    child<QPushButton>(&page, "ButtonTest")->click();
    // The button stays disabled while a test is under way and is enabled again once the result has
    // arrived, which is checked further down.
    EXPECT_FALSE(child<QPushButton>(&page, "ButtonTest")->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    const QString shown = child<QLabel>(&page, "LabelTestResult")->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("测试成功"))) << shown.toStdString();
    EXPECT_TRUE(child<QPushButton>(&page, "ButtonTest")->isEnabled());
    ASSERT_EQ(http.count(), 1);
    EXPECT_EQ(alertpeers::parseCall(http.items().first()).json.value("event").toString(), "test");
    EXPECT_TRUE(settings.readAlerts().webhookUrl.isEmpty()) << "a test saves nothing";
}

} // namespace
