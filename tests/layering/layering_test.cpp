// The folders of src/ are layers: a file includes from its own folder and the folders below
// it, never from above. The links of the libraries already keep a folder from calling up the
// stack, but a header-only use slips past them; this reads the includes themselves.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace
{

// Bottom to top. Each folder may include its own layer and every layer below it, with two
// exceptions: platform and base share the bottom and include neither the other, and testing
// (the fakes) stands beside the stack, over speech, where only tests and bench reach it.
const QStringList kStack = {"platform", "base",      "store",    "calendar", "audio",
                            "speech",   "scheduler", "services", "editing",  "core",
                            "remote",   "gui",       "app"};
const QStringList kTestingMayInclude = {"platform", "base", "store", "audio", "speech", "testing"};

// gui/main, gui/speech and gui/services are one layer: each may include from the others.
QString layerOf(const QString &folder)
{
    return folder.startsWith(QLatin1String("gui/")) ? QStringLiteral("gui") : folder;
}

// The folder of a path under src/: its first component, or its first two under gui/.
QString folderOf(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return QString();
    if (parts[0] == QLatin1String("gui"))
        return parts.size() < 3 ? QString() : parts[0] + QLatin1Char('/') + parts[1];
    return parts[0];
}

bool isKnownFolder(const QString &folder)
{
    return folder == QLatin1String("testing") ||
           (kStack.contains(layerOf(folder)) &&
            (layerOf(folder) != QLatin1String("gui") || folder.startsWith(QLatin1String("gui/"))));
}

bool mayInclude(const QString &from, const QString &to)
{
    if (from == QLatin1String("testing"))
        return kTestingMayInclude.contains(to);
    if (to == QLatin1String("testing"))
        return false;
    const QString a = layerOf(from), b = layerOf(to);
    if (a == b)
        return true;
    if ((a == QLatin1String("platform") || a == QLatin1String("base")) &&
        (b == QLatin1String("platform") || b == QLatin1String("base")))
        return false;
    return kStack.indexOf(b) < kStack.indexOf(a);
}

// Qt's header directory, holding QtCore, QtGui, QtWidgets ...
struct QtHeaders {
    QDir widgets;
    QDir gui;

    // A few QtWidgets headers only forward to QtGui (qaction.h and its like, left from Qt 5);
    // what is in QtGui as well is no Widgets header.
    bool isWidgets(const QString &name) const
    {
        if (name == QLatin1String("QtWidgets") || name.startsWith(QLatin1String("QtWidgets/")))
            return true;
        return QFileInfo(widgets.filePath(name)).isFile() &&
               !QFileInfo(gui.filePath(name)).isFile();
    }
};

QtHeaders qtHeaders()
{
    const QDir root(QStringLiteral(TOLVANE_QT_HEADERS));
    return {QDir(root.filePath(QStringLiteral("QtWidgets"))),
            QDir(root.filePath(QStringLiteral("QtGui")))};
}

// The broken rules of one file, "src/<path>:<line>: ..." each; `path` is relative to src/.
QStringList breaches(const QString &path, const QString &text, const QtHeaders &qt)
{
    static const QRegularExpression include(
        QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    const QString folder = folderOf(path);
    QStringList out;
    if (!isKnownFolder(folder)) {
        out << QStringLiteral("src/%1: folder \"%2\" has no place in the layers; add it to "
                              "kStack in tests/layering/layering_test.cpp")
                   .arg(path, folder);
        return out;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = include.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const bool angled = m.captured(1) == QLatin1String("<");
        const QString name = m.captured(2).trimmed();
        const QString where = QStringLiteral("src/%1:%2: #include %3%4%5: ")
                                  .arg(path)
                                  .arg(i + 1)
                                  .arg(m.captured(1), name, angled ? ">" : "\"");
        if (layerOf(folder) != QLatin1String("gui") && layerOf(folder) != QLatin1String("app") &&
            qt.isWidgets(name)) {
            out << where + QStringLiteral("%1 is below gui and may not use Qt Widgets").arg(folder);
            continue;
        }
        if (name.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
            out << where + QStringLiteral("a path out of the folder; name the folder instead, "
                                          "as \"folder/file.h\"");
            continue;
        }
        const QString target = folderOf(name);
        if (!isKnownFolder(target))
            continue; // a system header, or one of this folder's own by its bare name
        if (target == QLatin1String("testing") && folder != QLatin1String("testing"))
            out << where + QStringLiteral("only tests and bench may include testing (the fakes)");
        else if (!mayInclude(folder, target))
            out << where + QStringLiteral("%1 may not include %2, which is not below it")
                               .arg(folder, target);
    }
    return out;
}

TEST(Layering, EachRuleIsEnforcedAndNamedWhereItBreaks)
{
    const QtHeaders qt = qtHeaders();
    ASSERT_TRUE(qt.isWidgets(QStringLiteral("QWidget"))) << qPrintable(qt.widgets.path());
    const struct {
        const char *file;
        const char *include;
        const char *breach; // what the message says; nullptr when the include is allowed
    } cases[] = {
        // up the stack, a step and a long way
        {"store/timetables.cpp", "#include \"audio/sequencer.h\"",
         "store may not include audio, which is not below it"},
        {"core/core.cpp", "#include \"gui/main/tfplayer.h\"",
         "core may not include gui/main, which is not below it"},
        {"gui/services/tf_password.cpp", "  #  include \"app/program.h\"",
         "gui/services may not include app"},
        {"editing/x.cpp", "#include <scheduler/dayplan.h>", nullptr},
        {"services/x.cpp", "#include \"scheduler/dayplan.h\"", nullptr},
        {"scheduler/x.cpp", "#include \"services/password.h\"",
         "scheduler may not include services"},
        // the two at the bottom stand apart; the folder above them uses both
        {"platform/clock.cpp", "#include \"base/paths.h\"", "platform may not include base"},
        {"base/paths.cpp", "#include \"platform/clock.h\"", "base may not include platform"},
        {"store/x.cpp", "#include \"platform/clock.h\"", nullptr},
        {"store/x.cpp", "#include \"base/settings.h\"", nullptr},
        {"base/x.cpp", "#include \"base/settings.h\"", nullptr},
        // the gui folders are one layer
        {"gui/speech/tfreadtxt.cpp", "#include \"gui/main/pictures.h\"", nullptr},
        {"gui/main/tfplayer.cpp", "#include \"gui/services/tf_password.h\"", nullptr},
        {"app/program.cpp", "#include \"gui/main/tfplayer.h\"", nullptr},
        // the fakes
        {"core/core.cpp", "#include \"testing/fakedialogs.h\"", "only tests and bench"},
        {"app/program.cpp", "#include \"testing/fakedialogs.h\"", "only tests and bench"},
        {"testing/fakes.cpp", "#include \"speech/speechvoice.h\"", nullptr},
        {"testing/fakes.cpp", "#include \"scheduler/dayplan.h\"",
         "testing may not include scheduler"},
        // Qt Widgets below gui
        {"core/core.cpp", "#include <QMessageBox>", "core is below gui and may not use Qt Widgets"},
        {"testing/fakes.cpp", "#include <QWidget>", "testing is below gui"},
        {"base/x.cpp", "#include <QtWidgets/QLabel>", "base is below gui"},
        {"base/x.cpp", "#include <QtWidgets>", "base is below gui"},
        {"base/x.cpp", "#include <qpushbutton.h>", "base is below gui"},
        {"base/x.cpp", "#include <QAction>", nullptr},
        {"base/x.cpp", "#include <qaction.h>", nullptr},
        {"base/x.cpp", "#include <QGuiApplication>", nullptr},
        {"gui/main/x.cpp", "#include <QWidget>", nullptr},
        {"app/main.cpp", "#include <QApplication>", nullptr},
        // ways around the folder names
        {"core/core.cpp", "#include \"../gui/main/tfplayer.h\"", "a path out of the folder"},
        {"core/core.cpp", "#include \"core.h\"", nullptr},
        {"newlayer/x.cpp", "#include \"base/paths.h\"", "folder \"newlayer\" has no place"},
        {"gui/x.cpp", "#include \"base/paths.h\"", "folder \"\" has no place"},
        // what is not an include
        {"core/core.cpp", "// #include \"gui/main/tfplayer.h\"", nullptr},
    };
    for (const auto &c : cases) {
        // The include on the third line, after a blank one and a comment.
        const QString text = QStringLiteral("\n// a file\n%1\nint x;\n").arg(c.include);
        const QStringList found = breaches(QString::fromLatin1(c.file), text, qt);
        const QString line = QStringLiteral("%1 / %2").arg(c.file, c.include);
        if (!c.breach) {
            EXPECT_TRUE(found.isEmpty()) << qPrintable(line) << ": " << qPrintable(found.join(';'));
            continue;
        }
        ASSERT_EQ(found.size(), 1) << qPrintable(line);
        EXPECT_TRUE(found[0].contains(QString::fromLatin1(c.breach))) << qPrintable(found[0]);
        if (!found[0].contains(QLatin1String("has no place"))) {
            EXPECT_TRUE(found[0].startsWith(QStringLiteral("src/%1:3: ").arg(c.file)))
                << qPrintable(found[0]);
        }
    }
}

TEST(Layering, TheSourceTreeKeepsItsLayers)
{
    const QtHeaders qt = qtHeaders();
    ASSERT_TRUE(qt.isWidgets(QStringLiteral("QWidget"))) << qPrintable(qt.widgets.path());
    const QDir src(QStringLiteral(TOLVANE_SOURCE_DIR "/src"));
    QStringList all;
    QStringList read;
    QDirIterator it(src.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(file);
        const QString path = src.relativeFilePath(file);
        read << path;
        all << breaches(path, QString::fromUtf8(f.readAll()), qt);
    }
    // A wrong source directory would find nothing and so nothing wrong.
    ASSERT_TRUE(read.contains(QStringLiteral("core/core.cpp"))) << qPrintable(src.path());
    EXPECT_TRUE(all.isEmpty()) << "\n" << qPrintable(all.join('\n'));
}

// The libraries the build links, by folder: "scheduler" -> {"calendar", "speech", ...}, read
// from the LINKS of each folder's CMakeLists.txt (tolvane_gui_main is gui/main). Libraries that
// are not Tolvane's own (Qt, PkgConfig) are left out.
QHash<QString, QStringList> linksOf(const QDir &src)
{
    static const QRegularExpression links(QStringLiteral(R"(LINKS([^)]*)\))"));
    QHash<QString, QStringList> out;
    QDirIterator it(src.path(), {"CMakeLists.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString folder = src.relativeFilePath(QFileInfo(file).path());
        const QRegularExpressionMatch m = links.match(QString::fromUtf8(f.readAll()));
        QStringList below;
        if (m.hasMatch()) {
            for (const QString &word : m.captured(1).split(
                     QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                if (!word.startsWith(QLatin1String("tolvane_")))
                    continue;
                QString name = word.mid(8);
                if (name.startsWith(QLatin1String("gui_")))
                    name = QStringLiteral("gui/") + name.mid(4);
                below << name;
            }
        }
        out.insert(folder, below);
    }
    return out;
}

// `folder` and every folder it links, directly or through another.
QSet<QString> closureOf(const QString &folder, const QHash<QString, QStringList> &links)
{
    QSet<QString> seen{folder};
    QStringList todo{folder};
    while (!todo.isEmpty()) {
        for (const QString &next : links.value(todo.takeLast()))
            if (!seen.contains(next)) {
                seen.insert(next);
                todo << next;
            }
    }
    return seen;
}

// The build, the stack above and the includes say one order: every link of a folder goes to
// a folder below it, and a file includes only from the folders its library links, so that a
// folder below cannot be reached sideways (editing from services, say) without a link.
TEST(Layering, TheLinksFollowTheStackAndTheIncludesStayWithinThem)
{
    const QDir src(QStringLiteral(TOLVANE_SOURCE_DIR "/src"));
    const QHash<QString, QStringList> links = linksOf(src);
    ASSERT_TRUE(links.contains(QStringLiteral("scheduler"))) << qPrintable(src.path());
    QStringList wrong;
    // Within the gui layer a folder may link another; elsewhere a link goes down a layer.
    auto goesDown = [](const QString &from, const QString &to) {
        return isKnownFolder(to) && mayInclude(from, to) &&
               (layerOf(from) != layerOf(to) || (layerOf(from) == "gui" && from != to));
    };
    for (auto it = links.constBegin(); it != links.constEnd(); ++it)
        for (const QString &below : it.value())
            if (!goesDown(it.key(), below))
                wrong << QStringLiteral("src/%1/CMakeLists.txt links %2, which is not below it")
                             .arg(it.key(), below);

    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QDirIterator it(src.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString path = src.relativeFilePath(file);
        const QString folder = folderOf(path);
        if (!links.contains(folder))
            continue;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(file);
        ++files;
        const QSet<QString> reach = closureOf(folder, links);
        QRegularExpressionMatchIterator m = include.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext()) {
            const QString target = folderOf(m.next().captured(1));
            if (isKnownFolder(target) && !reach.contains(target))
                wrong << QStringLiteral("src/%1 includes from %2, which its library does not link")
                             .arg(path, target);
        }
    }
    ASSERT_GT(files, 100);
    EXPECT_TRUE(wrong.isEmpty()) << "\n" << qPrintable(wrong.join('\n'));
}

} // namespace
