/*
 * Checks the desktop entry that starts the program at login: where it is stored, how the program's
 * path is written in its Exec line, and how it is switched on and off. The path is tested from two
 * sides, against the exact text expected in the file and through an independent decoder that must
 * give the original path back. Tests that depend on the default directory set XDG_CONFIG_HOME for
 * their own scope; the others pass a temporary directory to the constructor, so the user's real
 * autostart folder is not written to.
 */
#include "platform/autostart.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace
{

// Reads an Exec value back the way a desktop session does, written from the desktop-entry
// format's rules rather than from the writer: string escapes first, then "%%", then one
// double-quoted argument. Empty when the value breaks a rule.
std::optional<QString> decodeSingleArgumentExec(const QString &value)
{
    // First pass, the string escapes. For the path /home/u/$HOME/tolvane the file holds two
    // backslashes before the dollar sign; this pass leaves one, and the quoting pass at the end
    // removes that one too.
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            unescaped += value[i];
            continue;
        }
        // Steps on to the character after the backslash; a value that ends in a lone backslash is
        // refused.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i].unicode()) {
        case 's':
            unescaped += u' ';
            break;
        case 'n':
            unescaped += u'\n';
            break;
        case 't':
            unescaped += u'\t';
            break;
        case 'r':
            unescaped += u'\r';
            break;
        case '\\':
            unescaped += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    // Second pass: "100%%" becomes "100%". It has to follow the first pass, since it works on the
    // unescaped text.
    QString expanded;
    for (int i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] == u'%') {
            if (i + 1 == unescaped.size() || unescaped[i + 1] != u'%')
                return std::nullopt; // a field code: the path would be changed by the session
            ++i;
        }
        expanded += unescaped[i];
    }
    // The length check refuses a value that is one quote character, which would otherwise count as
    // both the opening and the closing quote.
    if (expanded.size() < 2 || !expanded.startsWith(u'"') || !expanded.endsWith(u'"'))
        return std::nullopt;
    QString argument;
    const QString inner = expanded.mid(1, expanded.size() - 2);
    // Third pass, inside the outer quotes. A backslash may stand only before a quote, backtick,
    // dollar sign or backslash. Two quoted arguments are refused here as well, because the quotes
    // between them appear unescaped.
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == u'\\') {
            if (++i == inner.size() || !QStringLiteral("\"`$\\").contains(inner[i]))
                return std::nullopt;
            argument += inner[i];
        } else if (c == u'"' || c == u'`' || c == u'$') {
            return std::nullopt; // reserved inside quotes unless escaped
        } else {
            argument += c;
        }
    }
    return argument;
}

// Returns the rest of the first line that starts with the key and "=", or an empty string when
// there is none. Splitting at line breaks works for paths that contain one, because the writer
// must store it as a backslash and an n.
QString keyValue(const QByteArray &entry, const QString &key)
{
    for (const QString &line : QString::fromUtf8(entry).split(u'\n')) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

// Sets XDG_CONFIG_HOME for one scope and puts the saved value back at its end, so that one test's
// directory does not reach the next. The variable belongs to the whole process, so two of these
// should be nested, not interleaved.
class XdgConfigHome
{
public:
    explicit XdgConfigHome(const QByteArray &value) : m_saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", value);
    }
    ~XdgConfigHome() { qputenv("XDG_CONFIG_HOME", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

TEST(XdgAutostart, DirectoryFollowsXdgConfigHome)
{
    QTemporaryDir dir;
    {
        XdgConfigHome env(dir.path().toUtf8());
        EXPECT_EQ(XdgAutostart::defaultDirectory(), dir.path() + "/autostart");
        EXPECT_EQ(XdgAutostart().entryPath(), dir.path() + "/autostart/Speaker.desktop");
    }
    // An empty or a relative value counts as no setting, and the directory falls back to .config
    // in the home directory.
    for (const QByteArray &ignored : {QByteArray(), QByteArray("relative/config")}) {
        XdgConfigHome env(ignored);
        EXPECT_EQ(XdgAutostart::defaultDirectory(), QDir::homePath() + "/.config/autostart")
            << ignored.constData();
    }
}

TEST(XdgAutostart, EntryNamesTheProgramAndItsPath)
{
    const QByteArray entry = XdgAutostart::entryText("/opt/tolvane/tolvane");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_EQ(keyValue(entry, "Type"), "Application");
    EXPECT_EQ(keyValue(entry, "Name"), "Tolvane");
    EXPECT_EQ(keyValue(entry, "Exec"), "\"/opt/tolvane/tolvane\"");
}

// Each character the format gives a meaning, spelt out as it must appear in the file.
TEST(XdgAutostart, ExecQuotesAndEscapesThePath)
{
    const struct {
        QString path;
        QString inFile;
    } cases[] = {
        {"/opt/My Apps/tolvane", R"("/opt/My Apps/tolvane")"},
        {"/home/u/$HOME/tolvane", R"("/home/u/\\$HOME/tolvane")"},
        {"/home/u/100%/tolvane", R"("/home/u/100%%/tolvane")"},
        {"/home/u/say \"hi\"/tolvane", R"("/home/u/say \\"hi\\"/tolvane")"},
        {"/home/u/back`tick/tolvane", R"("/home/u/back\\`tick/tolvane")"},
        {"/home/u/back\\slash/tolvane", R"("/home/u/back\\\\slash/tolvane")"},
        {"/home/u/广播 软件/tolvane", R"("/home/u/广播 软件/tolvane")"},
        {"/home/u/line\nbreak\ttab/tolvane", R"("/home/u/line\nbreak\ttab/tolvane")"},
    };
    for (const auto &c : cases) {
        // The first check fixes the spelling in the file, the second its meaning. One backslash in
        // the path becomes four in the file: quoting doubles it, and string escaping doubles it
        // again.
        EXPECT_EQ(XdgAutostart::execValue(c.path), c.inFile) << qPrintable(c.path);
        EXPECT_EQ(decodeSingleArgumentExec(XdgAutostart::execValue(c.path)), c.path)
            << qPrintable(c.path);
    }
}

TEST(XdgAutostart, EnableWritesAnEntryThatReadsBackAsThePath)
{
    QTemporaryDir dir;
    // Must be in place before the default-constructed object below is used, which takes its
    // directory from the variable.
    XdgConfigHome env(dir.path().toUtf8());
    XdgAutostart autostart;
    EXPECT_FALSE(autostart.isEnabled());

    // Puts the space, quote, backtick, dollar sign, percent sign and backslash into one path, so
    // their escapes are also tested together.
    const QString path = "/home/a b/\"q\" `x` $PATH 50% \\z/tolvane";
    ASSERT_TRUE(autostart.enable(path));
    EXPECT_TRUE(autostart.isEnabled());
    const QByteArray entry = testsupport::readFile(dir.path() + "/autostart/Speaker.desktop");
    // A value the decoder refuses comes back as nullopt, which equals no path, so a malformed
    // entry fails here too.
    EXPECT_EQ(decodeSingleArgumentExec(keyValue(entry, "Exec")), path);
    // The atomic write leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path() + "/autostart").entryList(QDir::Files),
              QStringList{"Speaker.desktop"});
}

TEST(XdgAutostart, EnablingTwiceKeepsOneEntryWithTheNewPath)
{
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path() + "/autostart");
    ASSERT_TRUE(autostart.enable("/old/tolvane"));
    // The second call must succeed over the existing file and replace its path, not add another
    // entry.
    ASSERT_TRUE(autostart.enable("/new/tolvane"));
    EXPECT_EQ(QDir(dir.path() + "/autostart").entryList(QDir::Files),
              QStringList{"Speaker.desktop"});
    EXPECT_EQ(keyValue(testsupport::readFile(autostart.entryPath()), "Exec"), "\"/new/tolvane\"");
}

TEST(XdgAutostart, DisableRemovesTheEntryAndSucceedsWhenThereIsNone)
{
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path() + "/autostart");
    // At this point not even the autostart directory exists; having nothing to remove counts as
    // success. The enable call that follows has to create the directory itself.
    EXPECT_TRUE(autostart.disable());
    ASSERT_TRUE(autostart.enable("/opt/tolvane"));
    EXPECT_TRUE(autostart.disable());
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(autostart.entryPath()));
}

TEST(XdgAutostart, EnableFailsWhenTheDirectoryCannotBeMade)
{
    QTemporaryDir dir;
    // A plain file where a directory is needed: fails also for root, unlike permissions.
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/blocker", "x"));
    XdgAutostart autostart(dir.path() + "/blocker/autostart");
    EXPECT_FALSE(autostart.enable("/opt/tolvane"));
    EXPECT_FALSE(autostart.isEnabled());
}
