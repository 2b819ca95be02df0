// The English interface: every window's texts are English but for the user's own data, and a
// session run in English stores exactly what the same session stores in Chinese.
#include "programrig.h"

#include "base/settings.h"
#include "base/uilanguage.h"
#include "core/core.h"
#include "editing/entryform.h"
#include "gui/audio/tfcheckunplay.h"
#include "gui/editing/tfradio_address.h"
#include "gui/editing/tfschedul_add.h"
#include "gui/editing/tfscheduling.h"
#include "gui/editing/tfschplaymp3.h"
#include "gui/main/helpwindow.h"
#include "gui/main/tfplayer.h"
#include "gui/scheduler/calendarwindow.h"
#include "gui/scheduler/weekpreviewwindow.h"
#include "gui/services/playlogwindow.h"
#include "gui/services/tf_password.h"
#include "gui/services/tfreminder.h"
#include "gui/services/tfsetting.h"
#include "namedchild.h"
#include "scheduler/dayplan.h"
#include "scheduler/scheduler.h"
#include "services/playlog.h"
#include "store/entryrecord.h"
#include "store/values.h"
#include "testsupport.h"
#include "visibletexts.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

// A rig whose setinfo.ini names `language`, with the translations the start installs for it.
struct LanguageRig : ProgramRig {
    explicit LanguageRig(const QString &language)
    {
        testsupport::writeFile(path("setinfo.ini"),
                               ("[System]\nLanguage=" + language + "\n").toUtf8());
        loaded = installUiTranslations(translations,
                                       chooseUiLanguage(Settings(dataDir()).readLanguage()));
    }
    ~LanguageRig() { QLocale::setDefault(before); }
    QLocale before;       // the default locale the start replaces, given back for the next tests
    QObject translations; // the translators, removed with it
    bool loaded = false;
};

TEST(EnglishInterface, EveryWindowShowsEnglishButTheUsersData)
{
    LanguageRig rig(QStringLiteral("en"));
    ASSERT_TRUE(rig.loaded);
    ASSERT_EQ(rig.start(), Program::Running);
    Program &p = *rig.program;
    // A failed bell of today in the play log: its outcome, way and source prefix are stored in
    // Chinese and shown in English.
    playlog::Record failed;
    failed.key = QStringLiteral("k1");
    failed.launched = QDateTime(QDate(2026, 1, 5), QTime(7, 30));
    failed.timetable = QStringLiteral("Main");
    failed.entryId = 1;
    failed.subject = QStringLiteral("Bell");
    failed.source = QStringLiteral("文件/srv/bell.mp3");
    failed.trigger = playlog::Trigger::Manual;
    failed.outcome = playlog::Outcome::FileMissing;
    p.core()->playLog()->add(failed);
    ASSERT_TRUE(p.core()->playLog()->flush());
    p.openHelp();
    p.openPlayLog();
    p.showPreview();
    rig.withPassword(QString(), [&] { p.showCalendar(); });
    const QList<QWidget *> windows = {
        p.window(),          p.passwordDialog(),     p.tipsWindow(),
        p.fileCheckWindow(), p.radioAddressWindow(), p.timetableManager(),
        p.entryEditor(),     p.newTimetableDialog(), p.helpWindow(),
        p.playLogWindow(),   p.previewWindow(),      p.calendarDialog(),
        p.settingsDialog()};
    // The user's data: the preset subjects the entry editor offers, the names of the timetables
    // the program starts with.
    QStringList userData = editing::kPresetSubjects;
    userData << p.scheduler()->activeTimetableName();
    const QString shots = qEnvironmentVariable("TOLVANE_SCREENSHOTS");
    for (QWidget *w : windows) {
        ASSERT_NE(w, nullptr);
        if (!shots.isEmpty()) // for looking at the layout, not checked
            w->grab().save(shots + "/en-" + w->metaObject()->className() + ".png");
        const QStringList texts = testsupport::visibleTexts(w);
        EXPECT_FALSE(texts.isEmpty()) << w->metaObject()->className();
        EXPECT_EQ(testsupport::withChinese(texts, userData).join('\n').toStdString(), "")
            << w->metaObject()->className();
    }
}

TEST(EnglishInterface, TheLanguageSettingOverridesTheDesktop)
{
    LanguageRig rig(QStringLiteral("zh_CN"));
    ASSERT_TRUE(rig.loaded);
    ASSERT_EQ(rig.start(), Program::Running);
    EXPECT_FALSE(
        testsupport::withChinese(testsupport::visibleTexts(rig.program->window())).isEmpty());
    EXPECT_EQ(child<QToolButton>(rig.program->window(), "ToolButton7")->toolTip(), "系统设置");
}

// The English texts are longer than the Chinese: in either language the day plan's headings and the
// shown play modes and weathers fit their columns, the columns fit the grid, and the music tabs fit
// their panel.
void mainWindowHoldsItsTexts(const QString &language)
{
    LanguageRig rig(language);
    ASSERT_TRUE(rig.loaded);
    ASSERT_EQ(rig.start(), Program::Running);
    Tfplayer *window = rig.program->window();
    QList<EntryRecord> rows;
    int id = 0;
    for (const QString &mode : {Values::kModeSingle, Values::kModeSequential, Values::kModeRandom})
        for (const QString &weather :
             {Values::kWeatherAll, Values::kWeatherSunnyOnly, Values::kWeatherRainyOnly}) {
            EntryRecord e;
            e.id = ++id;
            e.name = QStringLiteral("Bell");
            e.playtime = QStringLiteral("09:%1:00").arg(id, 2, 10, QLatin1Char('0'));
            e.endtime = QStringLiteral("09:%1:30").arg(id, 2, 10, QLatin1Char('0'));
            e.filepath = QStringLiteral("/srv/bell.mp3");
            e.weekdays.fill(true);
            e.playmodel = mode;
            e.weather = weather;
            rows << e;
        }
    rig.program->scheduler()->dayPlan().getsgrid2data(rows);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    auto *grid = child<QTableView>(window, "SGrid2");
    QHeaderView *header = grid->horizontalHeader();
    int total = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        total += header->sectionSize(c);
        const QString heading = grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(header->fontMetrics().horizontalAdvance(heading) +
                      2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin),
                  header->sectionSize(c))
            << heading.toStdString();
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QModelIndex cell = grid->model()->index(r, c);
            const QString text = cell.data().toString();
            const QVariant font = cell.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : grid->font());
            // The columns whose cells show stored texts in the interface's language.
            if (c == DayPlan::PlayMode || c == DayPlan::Weather) {
                EXPECT_LE(metrics.horizontalAdvance(text) +
                              2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1),
                          header->sectionSize(c))
                    << heading.toStdString() << ": " << text.toStdString();
            }
        }
    }
    EXPECT_LE(total, grid->viewport()->width());

    // The music lists' tabs and the settings' tabs side by side, without scroll arrows.
    for (QTabWidget *tabs : {child<QTabWidget>(window, "PageControl"),
                             child<QTabWidget>(rig.program->settingsDialog(), "PageControl1")}) {
        tabs->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tabs->window()));
        EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->width())
            << tabs->objectName().toStdString();
    }
}

TEST(EnglishInterface, TheMainWindowsColumnsAndTabsHoldTheirTextsInBothLanguages)
{
    for (const QString &language : {QStringLiteral("zh_CN"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        mainWindowHoldsItsTexts(language);
    }
}

// Every row of every table of draft.dat and the settings file but its Language line, with the
// data directory's own path taken out.
QByteArray storedValues(const LanguageRig &rig)
{
    QByteArray out;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("english-test"));
        db.setDatabaseName(rig.path("draft.dat"));
        EXPECT_TRUE(db.open());
        for (const QString &table : db.tables()) {
            out += "[" + table.toUtf8() + "]\n";
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table)));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                out += row.join('|').toUtf8() + "\n";
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("english-test"));
    for (const QByteArray &line : rig.read("setinfo.ini").split('\n'))
        if (!line.startsWith("Language="))
            out += line + "\n";
    return out.replace(rig.dataDir().toUtf8(), "<data>/");
}

// Adds a bell through the entry editor with the second item of each choice: random order, sunny
// days only, a directory as the source.
QByteArray session(const QString &language)
{
    LanguageRig rig(language);
    EXPECT_TRUE(rig.loaded);
    EXPECT_EQ(rig.start(), Program::Running);
    Tfschplaymp3 *editor = rig.program->entryEditor();
    editor->chooseDirectory = [] { return QStringLiteral("/srv/music"); };
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
    auto *rb3 = child<QRadioButton>(editor, "RB3");
    QTest::mouseClick(rb3, Qt::LeftButton, {}, QPoint(8, rb3->height() / 2));
    QElapsedTimer waited;
    waited.start();
    while (!(rb3->isChecked() && child<QComboBox>(editor, "Comb1")->isEnabled()) &&
           waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(rb3->isChecked());
    child<QComboBox>(editor, "Comb1")->setCurrentIndex(1);
    child<QComboBox>(editor, "Comb2")->setCurrentIndex(1);
    child<QComboBox>(editor, "edit1")->setEditText(QStringLiteral("Assembly"));
    child<QTimeEdit>(editor, "TimeEdit1")->setTime(QTime(9, 0));
    child<QTimeEdit>(editor, "TimeEdit2")->setTime(QTime(9, 5));
    child<QPushButton>(editor, "Btn_add")->click();
    editor->hide();
    EXPECT_TRUE(rig.dialogs.shown().isEmpty()) << rig.dialogs.texts().join('|').toStdString();
    rig.program.reset(); // ends as the program does, its state saved
    return storedValues(rig);
}

TEST(EnglishInterface, ASessionStoresTheSameBytesInBothLanguages)
{
    const QByteArray chinese = session(QStringLiteral("zh_CN"));
    const QByteArray english = session(QStringLiteral("en"));
    EXPECT_EQ(english.toStdString(), chinese.toStdString());
    // The bell went in with the stored texts of its choices.
    EXPECT_TRUE(chinese.contains(QStringLiteral("目录/srv/music").toUtf8())) << chinese.data();
    EXPECT_TRUE(chinese.contains(QStringLiteral("随机播放").toUtf8()));
    EXPECT_TRUE(chinese.contains(QStringLiteral("仅晴天").toUtf8()));
}

} // namespace
