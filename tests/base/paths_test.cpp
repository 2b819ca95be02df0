/*
 * Checks how a path gets its closing slash, how the program's own directory is derived, and how
 * the data directory is chosen and created. The choosing tests fill a plain set of inputs and
 * expect a path back, while the creating tests work on real temporary directories and look at the
 * disk afterwards. A directory that cannot be made is reported through a false or empty result
 * together with an error text that names the path.
 */
#include "base/paths.h"

#include "common/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(Paths, TrailingSeparator)
{
    // Just "/" counts as a separator: "/a\" ends in a backslash and still gets its slash, and the
    // empty string stays empty instead of turning into the root.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},          {"/", "/"},        {"/music/", "/music/"}, {"/music", "/music/"},
        {"音乐", "音乐/"}, {"/a\\", "/a\\/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IncludeTrailingSeparator(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(Paths, ExecutableDirectory)
{
    EXPECT_EQ(ExeDirectoryOf(QStringLiteral("/opt/bell/tolvane")), QStringLiteral("/opt/bell/"));
    EXPECT_EQ(ExeDirectoryOf(QStringLiteral("/tolvane")), QStringLiteral("/"));
    EXPECT_EQ(ExeDirectory(), QCoreApplication::applicationDirPath() + "/");
}

class DataDirectoryTest : public ::testing::Test
{
protected:
    DataDirectoryInputs inputs() const
    {
        DataDirectoryInputs in;
        in.exeDirectory = m_exe.path() + "/";
        in.xdgDataHome = m_xdg.path();
        in.home = m_home.path();
        return in;
    }
    QTemporaryDir m_exe, m_xdg, m_home;
};

TEST_F(DataDirectoryTest, ChoosesInItsOrder)
{
    // One set of inputs is changed step by step, each step adding or removing a source, so the
    // order of the steps matters. The relative XDG_DATA_HOME stays set to the end.
    DataDirectoryInputs in = inputs();
    EXPECT_EQ(chooseDataDirectory(in), m_xdg.path() + "/tolvane/");

    in.xdgDataHome.clear();
    EXPECT_EQ(chooseDataDirectory(in), m_home.path() + "/.local/share/tolvane/");
    in.xdgDataHome = QStringLiteral("relative/data");
    EXPECT_EQ(chooseDataDirectory(in), m_home.path() + "/.local/share/tolvane/")
        << "a relative XDG_DATA_HOME is ignored";

    ASSERT_TRUE(testsupport::writeFile(m_exe.path() + "/draft.dat", "db"));
    EXPECT_EQ(chooseDataDirectory(in), m_exe.path() + "/") << "a portable copy";

    in.dataDirOption = m_home.path() + "/chosen";
    EXPECT_EQ(chooseDataDirectory(in), m_home.path() + "/chosen/");
    // A relative option is resolved against the current directory, whereas a relative
    // XDG_DATA_HOME is passed over.
    in.dataDirOption = QStringLiteral("rel/dir");
    EXPECT_EQ(chooseDataDirectory(in), QDir::currentPath() + "/rel/dir/");
}

TEST_F(DataDirectoryTest, EnsureDirectoryCreatesOrExplains)
{
    QString error;
    const QString nested = m_home.path() + "/a/b/tolvane/";
    EXPECT_TRUE(ensureDirectory(nested, &error));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(ensureDirectory(nested, &error)) << "an existing directory is fine";

    ASSERT_TRUE(testsupport::writeFile(m_home.path() + "/plain", "x"));
    EXPECT_FALSE(ensureDirectory(m_home.path() + "/plain", &error));
    EXPECT_TRUE(error.contains(m_home.path() + "/plain")) << error.toStdString();
    EXPECT_EQ(testsupport::englishWords(error, {m_home.path() + "/plain"}), QStringList())
        << error.toStdString();
    // Clearing the text makes sure that the message checked next comes from the second failure.
    error.clear();
    EXPECT_FALSE(ensureDirectory(m_home.path() + "/plain/sub/", &error));
    EXPECT_TRUE(error.contains("/plain/sub")) << error.toStdString();
}

TEST_F(DataDirectoryTest, PrepareCreatesTheChosenDirectory)
{
    // The test main points XDG_DATA_HOME at a private directory.
    QString error;
    const QString fromEnvironment = prepareDataDirectory(QString(), &error);
    EXPECT_EQ(fromEnvironment, qEnvironmentVariable("XDG_DATA_HOME") + "/tolvane/");
    EXPECT_TRUE(QFileInfo(fromEnvironment).isDir());

    const QString given = m_home.path() + "/given/data";
    EXPECT_EQ(prepareDataDirectory(given, &error), given + "/");
    EXPECT_TRUE(QFileInfo(given).isDir());

    ASSERT_TRUE(testsupport::writeFile(m_home.path() + "/plain", "x"));
    EXPECT_EQ(prepareDataDirectory(m_home.path() + "/plain", &error), QString());
    EXPECT_TRUE(error.contains(m_home.path() + "/plain")) << error.toStdString();
}

} // namespace
