// readtext and its worker over the scripted player and a fake voice.
#include "readerrig.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <unistd.h>

namespace
{

TEST(ReadText, NotSetUpWhileMusicPlays)
{
    ReaderRig rig;
    const StreamHandle music = rig.playMusic();
    rig.reader.setSpeechReady(false);
    rig.reader.readtext(rig.textFile(QStringLiteral("你好。")), true);
    EXPECT_EQ(rig.status.panel(3), QStringLiteral("请先语音初始化"));
    EXPECT_TRUE(rig.lib.isPlaying(music));
    EXPECT_FALSE(rig.flags.ReadingAloud);
    EXPECT_TRUE(rig.idle());
    EXPECT_TRUE(rig.voice.utterances().isEmpty());
}

TEST(ReadText, MissingFileWhileMusicPlays)
{
    ReaderRig rig;
    const StreamHandle music = rig.playMusic();
    const QString path = rig.dir.filePath("none.txt");
    rig.reader.readtext(path, true);
    EXPECT_EQ(rig.status.panel(3), QStringLiteral("文件：") + path + QStringLiteral(" 不存在"));
    EXPECT_TRUE(rig.lib.isPlaying(music));
    EXPECT_FALSE(rig.flags.ReadingAloud);
    // A directory is no text file either.
    rig.reader.readtext(rig.dir.path(), true);
    EXPECT_EQ(rig.status.panel(3),
              QStringLiteral("文件：") + rig.dir.path() + QStringLiteral(" 不存在"));
    EXPECT_TRUE(rig.idle());
    EXPECT_TRUE(rig.voice.utterances().isEmpty());
}

TEST(ReadText, StartsAReadingInPlaceOfMusic)
{
    for (const bool manual : {false, true}) {
        ReaderRig rig;
        const StreamHandle music = rig.playMusic();
        rig.engine.setManualPlayOn(!manual);
        rig.engine.setButtons({true, false, true});
        rig.flags.SpeechStopRequest = true;
        SentenceGate gate(rig.voice, QStringLiteral("第一句。"));
        const QString path = rig.textFile(QStringLiteral("第一句。第二句！"));

        rig.reader.readtext(path, manual);
        ASSERT_TRUE(gate.waitReached());
        // What readtext did, seen while the worker is in its first sentence.
        EXPECT_FALSE(rig.lib.isOpen(music));
        EXPECT_TRUE(rig.flags.ReadingAloud);
        EXPECT_FALSE(rig.flags.SpeechStopRequest);
        EXPECT_EQ(rig.engine.manualPlayOn(), manual);
        EXPECT_EQ(rig.status.panel(2), QStringLiteral("正在朗读：") + path);
        EXPECT_FALSE(rig.engine.buttons().play);
        EXPECT_TRUE(rig.engine.buttons().stop);
        EXPECT_TRUE(rig.engine.buttons().pause); // left as it was
        gate.open();

        ASSERT_TRUE(rig.idle());
        EXPECT_FALSE(rig.flags.ReadingAloud);
        const auto spoken = rig.voice.utterances();
        ASSERT_EQ(spoken.size(), 2);
        EXPECT_EQ(spoken[1].text, QStringLiteral("第二句！"));
        for (const auto &u : spoken) {
            EXPECT_EQ(u.voiceIndex, 1);
            EXPECT_EQ(u.rate, 3);
            EXPECT_EQ(u.volume, 80);
        }
        EXPECT_TRUE(rig.errors.isEmpty());
    }
}

TEST(ReadText, DecodesUtf8AndGbkFiles)
{
    ReaderRig rig;
    const QString text = QStringLiteral("广播通知：今天下午停电。");
    rig.reader.readtext(rig.file("gbk.txt", textencoding::encodeGbk(text)), false);
    ASSERT_TRUE(rig.idle());
    rig.reader.readtext(rig.file("utf8.txt", "\xEF\xBB\xBF" + text.toUtf8()), false);
    ASSERT_TRUE(rig.idle());
    const QStringList once = {QStringLiteral("广播通知："), QStringLiteral("今天下午停电。")};
    EXPECT_EQ(rig.voice.spokenTexts(), once + once);
}

TEST(ReadText, StopInTheMiddleOfASentenceFinishesItOnly)
{
    ReaderRig rig;
    SentenceGate gate(rig.voice, QStringLiteral("一个很长的句子，"));
    rig.reader.readtext(rig.textFile(QStringLiteral("一个很长的句子，后面还有。再后面！")), false);
    ASSERT_TRUE(gate.waitReached());
    rig.engine.mp3_stopClick();
    EXPECT_FALSE(rig.flags.ReadingAloud); // the stop button clears it at once
    EXPECT_TRUE(rig.flags.SpeechStopRequest);
    gate.open();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(rig.voice.spokenTexts(), QStringList{QStringLiteral("一个很长的句子，")});
    EXPECT_FALSE(rig.flags.ReadingAloud);
}

TEST(ReadText, EngineErrorStopsBeforeTheWorker)
{
    struct Case {
        const char *name;
        int voiceIndex;
        bool unavailable;
    } cases[] = {{"index past the list", 3, false},
                 {"no voice chosen", -1, false},
                 {"engine unavailable", 0, true}};
    for (const auto &c : cases) {
        ReaderRig rig;
        const StreamHandle music = rig.playMusic();
        rig.reader.setSpeechSettings(c.voiceIndex, 0, 95);
        rig.voice.setUnavailable(c.unavailable);
        const QString path = rig.textFile(QStringLiteral("不会读出来。"));
        rig.engine.setButtons({true, false, false});
        rig.reader.readtext(path, true);
        ASSERT_TRUE(rig.idle()) << c.name;
        EXPECT_EQ(rig.errors.size(), 1) << c.name;
        // Steps before the voice have happened, nothing after them.
        EXPECT_FALSE(rig.lib.isOpen(music)) << c.name;
        EXPECT_TRUE(rig.flags.ReadingAloud) << c.name;
        EXPECT_EQ(rig.status.panel(2), QStringLiteral("正在朗读：") + path) << c.name;
        EXPECT_TRUE(rig.engine.buttons().play) << c.name;
        EXPECT_TRUE(rig.reader.Memo1.text().isEmpty()) << c.name;
        EXPECT_TRUE(rig.voice.utterances().isEmpty()) << c.name;
    }
}

TEST(ReadText, UnreadableFileReportsAnErrorAndStartsNoWorker)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ReaderRig rig;
    const QString path = rig.textFile(QStringLiteral("读不到。"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    rig.reader.readtext(path, false);
    ASSERT_TRUE(rig.idle());
    ASSERT_EQ(rig.errors.size(), 1);
    EXPECT_TRUE(rig.errors[0].contains(path));
    EXPECT_TRUE(rig.voice.utterances().isEmpty());
}

TEST(ReadText, SecondReadingDuringTheFirstTakesOverItsText)
{
    // The first worker finishes its sentence, then goes on at the same offset in the new
    // text; the second one waits for it and finds the cursor at the end.
    ReaderRig rig;
    SentenceGate gate(rig.voice, QStringLiteral("一。"));
    rig.reader.readtext(rig.file("first.txt", QStringLiteral("一。二。三。").toUtf8()), false);
    ASSERT_TRUE(gate.waitReached());
    rig.reader.readtext(rig.file("second.txt", QStringLiteral("甲。乙。丙。丁。").toUtf8()), true);
    EXPECT_EQ(rig.reader.Memo1.cursor(), 0);
    gate.open();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(rig.voice.spokenTexts(),
              (QStringList{QStringLiteral("一。"), QStringLiteral("乙。"), QStringLiteral("丙。"),
                           QStringLiteral("丁。")}));
    EXPECT_FALSE(rig.flags.ReadingAloud);
}

TEST(ReadText, SecondReadingWithFewerLinesEndsTheFirst)
{
    // The first worker is on line 3 when a one-line text replaces its own: it ends after its
    // sentence, and the second reading reads the new text from the start.
    ReaderRig rig;
    SentenceGate gate(rig.voice, QStringLiteral("\n五。"));
    rig.reader.readtext(rig.textFile(QStringLiteral("一。\n二。\n三。\n四。\n五。\n六。")), false);
    ASSERT_TRUE(gate.waitReached());
    rig.reader.readtext(rig.file("short.txt", QStringLiteral("甲。乙。").toUtf8()), false);
    gate.open();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(
        rig.voice.spokenTexts(),
        (QStringList{QStringLiteral("一。"), QStringLiteral("\n二。"), QStringLiteral("\n三。"),
                     QStringLiteral("\n四。"), QStringLiteral("\n五。"), QStringLiteral("甲。"),
                     QStringLiteral("乙。")}));
}

TEST(ReadText, BadInputNeitherCrashesNorHangs)
{
    QByteArray binary(64 * 1024, '\0');
    QRandomGenerator random(7);
    for (char &b : binary)
        b = static_cast<char>(random.bounded(256));
    struct Case {
        const char *name;
        QByteArray bytes;
        bool speaks;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"blanks and line breaks", QByteArray("  \r\n\n\t  \r\n"), false},
        {"binary", binary, true},
        {"invalid GBK", QByteArray("\x81\x20\xFF\xFE\x80\xA1", 6) + QByteArray("ab"), true},
    };
    for (const auto &c : cases) {
        ReaderRig rig;
        rig.reader.readtext(rig.file("bad.txt", c.bytes), false);
        ASSERT_TRUE(rig.idle()) << c.name;
        EXPECT_FALSE(rig.flags.ReadingAloud) << c.name;
        EXPECT_EQ(!rig.voice.utterances().isEmpty(), c.speaks) << c.name;
        EXPECT_TRUE(rig.errors.isEmpty()) << c.name;
    }
}

TEST(ReadText, TenMegabyteTextIsReadOnTheWorker)
{
    // readtext comes back while the worker is still in its first sentence, and the stop
    // request ends the reading after that sentence, wherever it is in the text.
    QByteArray big;
    const QByteArray line = QStringLiteral("这是一行很长的测试文字，用来检查大文件。\n").toUtf8();
    while (big.size() < 10 * 1024 * 1024)
        big += line;
    ReaderRig rig;
    SentenceGate gate(rig.voice, QStringLiteral("这是一行很长的测试文字，"));
    rig.reader.readtext(rig.file("big.txt", big), false);
    ASSERT_TRUE(gate.waitReached());
    EXPECT_EQ(rig.reader.Memo1.lineCount(), big.count('\n'));
    rig.engine.mp3_stopClick();
    gate.open();
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(rig.voice.utterances().size(), 1);
}

TEST(ReadText, DestroyingTheReaderEndsASentenceBeingSpoken)
{
    auto rig = std::make_unique<ReaderRig>();
    rig->voice.setSpeakDuration(std::chrono::minutes(5));
    rig->reader.readtext(rig->textFile(QStringLiteral("很长很长的一句。下一句。")), false);
    ASSERT_TRUE(rig->voice.waitForUtterances(1, std::chrono::seconds(10)));
    QElapsedTimer timer;
    timer.start();
    rig.reset();
    // A destructor that waited for the sentence would take five minutes.
    EXPECT_LT(timer.elapsed(), 30000);
}

} // namespace

// An emergency's reading: the chosen voice when speech was set up, else the engine's own
// Mandarin voice or its first; nothing, and no error box, when the engine cannot sound.
TEST(ReadUrgently, ReadsEvenWhenSpeechWasNeverSetUp)
{
    const QList<SpeechVoice::Voice> withMandarin = {
        {"en", "English"}, {"sit/cmn", "Chinese (Mandarin)"}, {"fr", "French"}};
    struct Case {
        const char *what;
        QList<SpeechVoice::Voice> voices;
        bool unavailable;
        bool speechReady;
        int chosen; // the voice index the settings chose
        int expect; // the voice the text is read with; -1: not read
    } cases[] = {
        {"set up", withMandarin, false, true, 2, 2},
        {"never set up: the Mandarin voice", withMandarin, false, false, -1, 1},
        {"never set up: no Mandarin, the first voice", threeVoices(), false, false, -1, 0},
        {"the chosen voice is gone", withMandarin, false, true, 7, 1},
        {"an engine with no voice", {}, false, false, -1, -1},
        {"an engine that cannot start", withMandarin, true, false, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReaderRig rig;
        rig.voice.setVoices(c.voices);
        rig.voice.setUnavailable(c.unavailable);
        rig.reader.setSpeechReady(c.speechReady);
        rig.reader.setSpeechSettings(c.chosen, 3, 40);
        const bool started = rig.reader.readUrgently(rig.textFile(QStringLiteral("请疏散。")));
        EXPECT_EQ(started, c.expect >= 0);
        // A started reading may already have ended on its worker; one not started never began.
        if (c.expect < 0) {
            EXPECT_FALSE(rig.flags.ReadingAloud.load());
        }
        if (c.expect >= 0) {
            ASSERT_TRUE(rig.voice.waitForUtterances(1, std::chrono::seconds(10)));
            const FakeSpeechVoice::Utterance u = rig.voice.utterances().first();
            EXPECT_EQ(u.text, QStringLiteral("请疏散。"));
            EXPECT_EQ(u.voiceIndex, c.expect);
            EXPECT_EQ(u.volume, 100) << "an emergency is read at full volume";
        }
        ASSERT_TRUE(rig.reader.waitUntilIdle(std::chrono::seconds(10)));
        EXPECT_TRUE(rig.errors.isEmpty());
    }
}
