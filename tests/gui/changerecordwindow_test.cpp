/*
 * Makes two changes through the preset editor and checks that they come back through the window's
 * table and its CSV export. The window, the editor and the test share one TDM over a temporary
 * directory, so a save or remove in the editor is what the window finds when it is refreshed. Rows
 * are compared cell by cell, then the same order is expected in the file.
 */
#include "gui/services/changerecordwindow.h"
#include "namedchild.h"

#include "editing/changenotes.h"
#include "editing/emergencypresets.h"
#include "store/tdm.h"

#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

// The window shows the newest change first with who, from where, before and after; a preset
// saved and deleted in its own editor is among them; the export writes what is shown as CSV.
TEST(ChangeRecordWindowTest, ShowsTheNewestFirstAndExports)
{
    QTemporaryDir dir;
    TDM tdm(dir.path());
    ASSERT_TRUE(tdm.DataModuleCreate());
    ChangeRecordWindow window(tdm);
    ASSERT_TRUE(window.refresh());
    auto *table = child<QTableWidget>(&window, "RecordTable");
    EXPECT_EQ(table->rowCount(), 0);

    EmergencyPresets presets(tdm);
    presets.reload();
    EmergencyPreset typhoon;
    typhoon.name = QStringLiteral("台风");
    typhoon.soundText = QStringLiteral("台风来了");
    const EmergencyPresets::Result saved = presets.save(typhoon);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    ASSERT_TRUE(presets.remove(saved.id).isEmpty());
    // The table was filled while there were no changes, so it has to be read again before the two
    // rows can be expected: the removal in row 0, the save in row 1.
    child<QPushButton>(&window, "RefreshButton")->click();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("本机"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("本机窗口"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("删除紧急广播预案"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("台风"));
    EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("新建紧急广播预案"));
    EXPECT_EQ(table->item(1, 5)->text(), QStringLiteral("台风"));

    const QString path = dir.filePath(QStringLiteral("操作记录.csv"));
    QString error;
    ASSERT_TRUE(window.exportCsv(path, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.at(0), QStringLiteral("时间,操作者,来源,内容,修改前,修改后"));
    // The trailing comma is the empty last column: a deletion has a value before it and none
    // after.
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(",本机,本机窗口,删除紧急广播预案,台风,")));
    // The directory "none" was not created, so the file cannot be opened and the export has to
    // report failure.
    EXPECT_FALSE(window.exportCsv(dir.filePath(QStringLiteral("none/x.csv")), &error));
}

} // namespace
