/*
 * Fills a temporary folder with the remains of interrupted saves and with files whose names come
 * close, runs removeWriteLeftovers() on it once, and compares both lists with the disk. The
 * function's return value has to match the number of leftovers, counted over the folder and its
 * backups subfolder together.
 */
#include "base/writeleftovers.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(WriteLeftovers, OnlyTheTemporaryFilesOfInterruptedSavesGo)
{
    QTemporaryDir dir;
    // In each name the random part stands between the full name of the saved file and .tmp or
    // .new; a -journal may follow .new.
    const QStringList leftovers = {
        "setinfo.ini.k3j9a.tmp",
        "draft.dat.AbC123.new",
        "draft.dat.AbC123.new-journal",
        "store-copy.Xy12Zq.new",
        "store-copy.Xy12Zq.new-journal",
        "backups/draft-2026-03-01.dat.0f8e4a2c-3b1d-4c5e-9a7b-1d2e3f405162.new",
        "backups/draft-2026-03-01.dat.0f8e4a2c-3b1d-4c5e-9a7b-1d2e3f405162.new-journal",
        "backups/draft-before-restore-2026-03-01-101500.dat.9c1d.new",
        "backups/draft-before-upgrade-1.dat.77ab.new"};
    // Near misses: draft.dat.new has no random part, mysetinfo.ini.x.tmp has extra letters in
    // front, and backups/setinfo.ini.k3j9a.tmp would match one folder up.
    const QStringList kept = {"setinfo.ini",
                              "draft.dat",
                              "draft.dat-journal",
                              "setinfo.ini.bak",
                              "mysetinfo.ini.x.tmp",
                              "draft.dat.new",
                              "广播地址.txt",
                              "store-copy.dat",
                              "backups/draft-2026-03-01.dat",
                              "backups/draft-before-restore-2026-03-01-101500.dat",
                              "backups/draft-before-upgrade-1.dat",
                              "backups/notes.new",
                              "backups/setinfo.ini.k3j9a.tmp"};
    for (const QString &name : leftovers + kept)
        ASSERT_TRUE(testsupport::writeFile(dir.filePath(name), "x"));
    // A directory that happens to match is not touched either.
    ASSERT_TRUE(QDir(dir.path()).mkdir("setinfo.ini.dir.tmp"));

    // Nine files; counting the matching directory would give ten.
    EXPECT_EQ(removeWriteLeftovers(dir.path()), leftovers.size());
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_EQ(testsupport::readFile(dir.filePath(name)), "x") << name.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("setinfo.ini.dir.tmp")).exists());
}

} // namespace
