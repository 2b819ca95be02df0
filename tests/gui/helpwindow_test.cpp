// The help window over the manual built into the program: the manual loads from the program
// itself, its links and pictures lead somewhere, and the captions it names are the program's.
#include "gui/main/helpwindow.h"
#include "namedchild.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

QString manualSource(const QUrl &manual = HelpWindow::kManual)
{
    QFile f(QLatin1Char(':') + manual.path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The Chinese manual and the English one.
const QList<QUrl> kManuals = {HelpWindow::kManual, HelpWindow::kEnglishManual};

QStringList captures(const QString &text, const QString &pattern)
{
    QStringList out;
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The anchors the browser can scroll to, as the document holds them.
QSet<QString> anchorsOf(const QTextDocument &document)
{
    QSet<QString> names;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            for (const QString &name : it.fragment().charFormat().anchorNames())
                names.insert(name);
    return names;
}

class HelpWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(820, 500);
        window.open();
        browser = child<QTextBrowser>(&window, "Browser");
    }
    void TearDown() override { window.close(); }
    void linksLeadToSections(const QString &html);

    HelpWindow window;
    QTextBrowser *browser = nullptr;
};

TEST_F(HelpWindowTest, OpensOnTheManualBuiltIntoTheProgram)
{
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), HelpWindow::kCaption);
    EXPECT_EQ(browser->source(), HelpWindow::kManual);
    const QString shown = browser->toPlainText();
    // The contents list stands at the top, before the first section.
    const qsizetype contents = shown.indexOf(QStringLiteral("目录"));
    const qsizetype firstSection = shown.indexOf(QStringLiteral("1. 认识主窗口"));
    ASSERT_GE(contents, 0);
    EXPECT_LT(contents, firstSection);
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
}

// Every link of the manual leads to a place in it, and every section is in the contents.
TEST_F(HelpWindowTest, LinksLeadToSectionsAndTheContentsNameEverySection)
{
    for (const QUrl &manual : kManuals) {
        SCOPED_TRACE(manual.toString().toStdString());
        browser->setSource(manual);
        linksLeadToSections(manualSource(manual));
    }
    // Both manuals have the same sections under the same names.
    const QString pattern = QStringLiteral("<a name=\"([^\"]+)\">");
    EXPECT_EQ(captures(manualSource(HelpWindow::kEnglishManual), pattern),
              captures(manualSource(), pattern));
}

void HelpWindowTest::linksLeadToSections(const QString &html)
{
    ASSERT_FALSE(html.isEmpty());
    const QSet<QString> anchors = anchorsOf(*browser->document());
    const QStringList links = captures(html, QStringLiteral("href=\"#([^\"]+)\""));
    ASSERT_FALSE(links.isEmpty());
    for (const QString &link : links)
        EXPECT_TRUE(anchors.contains(link)) << "no place named " << link.toStdString();
    // Each section heading carries its anchor; that anchor is linked from the contents list.
    const QString contentsList = html.section(QStringLiteral("</ol>"), 0, 0);
    const QStringList sections = captures(html, QStringLiteral("<h2><a name=\"([^\"]+)\">"));
    ASSERT_GE(sections.size(), 10);
    for (const QString &section : sections)
        EXPECT_TRUE(contentsList.contains(QStringLiteral("href=\"#%1\"").arg(section)))
            << section.toStdString() << " is not in the contents";
}

TEST_F(HelpWindowTest, FollowingALinkMovesAndTheButtonsLeadBack)
{
    // What the top line of the view shows.
    const auto top = [this] { return browser->cursorForPosition(QPoint(10, 10)).block().text(); };
    const QString title = QStringLiteral("Tolvane 使用说明");
    const QString files = QStringLiteral("13. 文件放在哪里");
    EXPECT_EQ(top(), title);
    QToolButton *back = child<QToolButton>(&window, "BackButton");
    EXPECT_FALSE(back->isEnabled());

    browser->setSource(QUrl(QStringLiteral("#files")));
    EXPECT_EQ(top(), files);
    child<QToolButton>(&window, "ContentsButton")->click();
    EXPECT_EQ(top(), title);
    ASSERT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(top(), files);

    // Opened again, it starts at the top.
    window.open();
    EXPECT_EQ(top(), title);
}

// The toolbar pictures the manual shows are the program's own; none is missing.
TEST_F(HelpWindowTest, EveryPictureOfTheManualIsDrawn)
{
    const QStringList pictures = captures(manualSource() + manualSource(HelpWindow::kEnglishManual),
                                          QStringLiteral("src=\"(picture:[a-z]+)\""));
    ASSERT_FALSE(pictures.isEmpty());
    for (const QString &picture : pictures) {
        const QVariant image = browser->loadResource(QTextDocument::ImageResource, QUrl(picture));
        EXPECT_FALSE(image.value<QImage>().isNull()) << picture.toStdString();
    }
    EXPECT_TRUE(browser->loadResource(QTextDocument::ImageResource, QUrl("picture:nothing"))
                    .value<QImage>()
                    .isNull());
}

// A caption the manual tells the user to look for is one the program shows: a control
// renamed in the program and not in the manual is caught here.
TEST(HelpManual, EveryCaptionItNamesIsOneTheProgramShows)
{
    QString literals;
    const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    QDirIterator it(QStringLiteral(TOLVANE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QString code = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(code); m.hasNext();)
            literals += m.next().captured(1) + QLatin1Char('\n');
    }
    ASSERT_FALSE(literals.isEmpty());
    const QStringList named =
        captures(manualSource(), QStringLiteral("<b class=\"ui\">([^<]+)</b>"));
    ASSERT_GE(named.size(), 50);
    for (const QString &caption : named) {
        EXPECT_TRUE(literals.contains(caption))
            << "the manual names \"" << caption.toStdString() << "\", which the program lacks";
    }
}

// The English manual names the program's captions as the English interface shows them: each
// is the finished translation of a text of the program.
TEST(HelpManual, TheEnglishManualNamesTheEnglishCaptions)
{
    QFile ts(QStringLiteral(TOLVANE_SOURCE_DIR "/translations/tolvane_en.ts"));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    QSet<QString> translations;
    const QRegularExpression finished(QStringLiteral("<translation>([^<]*)</translation>"));
    for (auto m = finished.globalMatch(QString::fromUtf8(ts.readAll())); m.hasNext();) {
        QString t = m.next().captured(1);
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"));
        translations.insert(t.remove(QRegularExpression(QStringLiteral("&(?=\\S)"))).trimmed());
    }
    const QStringList named = captures(manualSource(HelpWindow::kEnglishManual),
                                       QStringLiteral("<b class=\"ui\">([^<]+)</b>"));
    ASSERT_GE(named.size(), 50);
    for (QString caption : named) {
        caption.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
        EXPECT_TRUE(translations.contains(caption))
            << "the English manual names \"" << caption.toStdString()
            << "\", which the English interface does not show";
    }
}

// The window opens the manual of the interface's language, which the start makes the default
// locale.
TEST(HelpManual, TheWindowOpensTheManualOfTheInterfacesLanguage)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        HelpWindow english;
        english.open();
        EXPECT_EQ(child<QTextBrowser>(&english, "Browser")->source(), HelpWindow::kEnglishManual);
        EXPECT_TRUE(
            child<QTextBrowser>(&english, "Browser")->toPlainText().contains("1. The main window"));
        english.close();
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(HelpWindow::manual(), HelpWindow::kManual);
    QLocale::setDefault(before);
}

} // namespace
