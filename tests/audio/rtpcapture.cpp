/*
 * Runs test cases that use multicast inside a network namespace of their own, by starting the test
 * program a second time there. The parent registers none of the cases; it checks that a namespace
 * can be made, starts the child with a marker in its environment and reads its output. The child
 * finds the marker, registers the real cases and runs them.
 */
#include "rtpcapture.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rtpcapture
{
namespace
{
constexpr char kChildVariable[] = "TOLVANE_TEST_IN_NETNS";

class InNamespace : public ::testing::Test
{
public:
    explicit InNamespace(void (*body)()) : m_body(body) {}
    void TestBody() override { m_body(); }

private:
    void (*m_body)();
};
} // namespace

// Has to be called before the tests run, as googletest requires of RegisterTest. False means this
// is the parent.
bool registerInPrivateNetwork(const char *suite, const std::vector<Case> &cases)
{
    if (qEnvironmentVariable(kChildVariable) != QLatin1String("1"))
        return false;
    for (const Case &c : cases) {
        void (*body)() = c.second;
        ::testing::RegisterTest(suite, c.first, nullptr, nullptr, __FILE__, __LINE__,
                                [body]() -> ::testing::Test * { return new InNamespace(body); });
    }
    return true;
}

void runInPrivateNetwork(const char *suite, const std::vector<Case> &cases, std::string *skip)
{
    for (const char *tool : {"gst-launch-1.0", "unshare", "ip"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            *skip = std::string(tool) + " is missing (scripts/install-deps --tests installs it)";
            return;
        }
    // Tries the same setup the child needs, so that a machine without the rights skips instead of
    // failing.
    QProcess probe;
    probe.start("unshare",
                {"-n", "sh", "-c", "ip link set lo up && ip route add 224.0.0.0/4 dev lo"});
    probe.waitForFinished(kGenerousMs);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *skip = "a private network namespace with a multicast route on its loopback cannot be "
                "made here (unshare -n: " +
                probe.readAllStandardError().trimmed().toStdString() +
                "); it needs root or CAP_SYS_ADMIN and CAP_NET_ADMIN, which CI has. Without it "
                "nothing is sent, so that no packet can leave the machine";
        return;
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    // GStreamer's plugin registry of the child and its receivers stays in the test's own files.
    QTemporaryDir cache;
    env.insert("GST_REGISTRY", cache.filePath("gst-registry.bin"));
    env.insert("XDG_CACHE_HOME", cache.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The program path follows the script and so becomes $0, which needs no quoting for blanks.
    // exec makes the exit code that of the test program.
    child.start("unshare", {"-n", "sh", "-c",
                            "ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec \"$0\" "
                            "--gtest_filter='" +
                                QString::fromLatin1(suite) + ".*'",
                            QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(110000)) << "the cases in the namespace did not finish";
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 is not enough, as a filter that matches nothing also gives it. The blank after
    // the name keeps one case from matching a longer name.
    for (const Case &c : cases)
        EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] %1.%2 ")
                                     .arg(QLatin1String(suite), QLatin1String(c.first))))
            << c.first << " did not pass:\n"
            << out.toStdString();
}

} // namespace rtpcapture
