// The speech setup window, offscreen, over a fake voice and a settings file of its own.
#include "base/settings.h"
#include "gui/speech/tfreadtxt.h"
#include "namedchild.h"
#include "speech/readerrig.h"
#include "testing/fakedialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>

namespace
{

using testsupport::child;

// The reader's rig plus the window with its own voice, as the program composes them.
struct WindowRig : ReaderRig {
    QTemporaryDir dataDir;
    Settings settings{dataDir.path()};
    // This voice is separate from the rig's own, so a test can tell what the window spoke from
    // what the reader spoke.
    FakeSpeechVoice windowVoice{threeVoices()};
    FakeDialogs dialogs;
    std::unique_ptr<TFreadtxt> window;

    // Speech starts as not ready, so a later true can only come from the window under test or from
    // an explicit call.
    WindowRig() { reader.setSpeechReady(false); }
    TFreadtxt &open()
    {
        // The window is built here and not with the rig, because its constructor already reads the
        // settings and voices. Tests prepare both before calling open().
        window = std::make_unique<TFreadtxt>(windowVoice, settings, reader, engine, dialogs);
        return *window;
    }
};

TEST(TFreadtxt, ControlsAsTheUserSeesThem)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("语音朗读初始化"));
    EXPECT_FALSE(child<QComboBox>(&w, "flatCombobox1")->isEditable());
    EXPECT_EQ(child<QSlider>(&w, "TrackBar2")->minimum(), -10);
    EXPECT_EQ(child<QSlider>(&w, "TrackBar2")->maximum(), 15);
    EXPECT_EQ(child<QSlider>(&w, "TrackBar1")->minimum(), 0);
    EXPECT_EQ(child<QSlider>(&w, "TrackBar1")->maximum(), 100);
    EXPECT_EQ(child<QSlider>(&w, "TrackBar2")->toolTip(), QStringLiteral("拖动改变语速"));
    EXPECT_EQ(child<QSlider>(&w, "TrackBar1")->toolTip(), QStringLiteral("拖动改变音量"));
    EXPECT_EQ(child<QToolButton>(&w, "SpeedButton5")->text(), QStringLiteral("语音初始化"));
    EXPECT_EQ(child<QToolButton>(&w, "SpeedButton1")->toolTip(), QStringLiteral("打开文件"));
    EXPECT_EQ(child<QToolButton>(&w, "Sb_read")->toolTip(), QStringLiteral("朗读"));
    EXPECT_EQ(child<QToolButton>(&w, "SpeedButton4")->toolTip(), QStringLiteral("停顿朗读"));
    EXPECT_EQ(child<QPlainTextEdit>(&w, "Memo1")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(child<QLabel>(&w, "helpText")->font().pixelSize(), 13);
    QStringList labels;
    // The captions are looked up by their text among all labels of the window, since only their
    // wording matters here.
    for (const QLabel *label : w.findChildren<QLabel *>())
        labels << label->text();
    for (const char *caption : {"语音引擎:", "语速:", "音量:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
}

TEST(TFreadtxt, FirstStartWithEmptySettings)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    // With no speaker stored, opening the window lists no voices; that waits for
    // SpeedButton5Click().
    EXPECT_EQ(child<QComboBox>(&w, "flatCombobox1")->count(), 0);
    EXPECT_EQ(child<QSlider>(&w, "TrackBar2")->value(), 2);
    // With nothing stored, the rate label does not follow its bar: the bar stands at 2 while the
    // label reads 0. The volume bar and its label agree at 95.
    EXPECT_EQ(child<QLabel>(&w, "StaticText4")->text(), "0");
    EXPECT_EQ(child<QSlider>(&w, "TrackBar1")->value(), 95);
    EXPECT_EQ(child<QLabel>(&w, "StaticText5")->text(), "95");
    w.reject(); // closing with no voice listed stores nothing
    EXPECT_FALSE(rig.reader.speechReady());
    EXPECT_TRUE(rig.settings.readSpeaker().isEmpty());
    // The settings file is not even created, so the defaults on the bars have not been written
    // either.
    EXPECT_FALSE(QFile::exists(rig.settings.path()));
    // A reading now fails on the voice index, as with no voice installed.
    rig.reader.setSpeechReady(true);
    // Readiness is forced on above so that the reading gets past that check and reaches the choice
    // of voice, where it fails with exactly one error.
    rig.reader.readtext(rig.textFile(QStringLiteral("你好。")), true);
    ASSERT_TRUE(rig.idle());
    EXPECT_EQ(rig.errors.size(), 1);
}

TEST(TFreadtxt, ChoiceIsStoredOnCloseAndRestoredAtTheNextStart)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    w.SpeedButton5Click();
    ASSERT_EQ(child<QComboBox>(&w, "flatCombobox1")->count(), 3);
    // Nothing is stored yet, so the list stands on its first voice. Index 2 is picked next because
    // it differs from that default.
    EXPECT_EQ(child<QComboBox>(&w, "flatCombobox1")->currentIndex(), 0);
    child<QComboBox>(&w, "flatCombobox1")->setCurrentIndex(2);
    child<QSlider>(&w, "TrackBar2")->setValue(-4);
    child<QSlider>(&w, "TrackBar1")->setValue(60);
    w.accept();
    EXPECT_TRUE(rig.reader.speechReady());
    // The voice is stored by its description and not by its position, which can shift when voices
    // are installed or removed.
    EXPECT_EQ(rig.settings.readSpeaker(), "Voice C");
    EXPECT_EQ(rig.settings.readRate(), -4);
    EXPECT_EQ(rig.settings.readVolume(), 60);

    // The next reading uses the choice at once.
    rig.reader.readtext(rig.textFile(QStringLiteral("你好。")), true);
    ASSERT_TRUE(rig.idle());
    // These utterances come from the reader's voice, not the window's, which shows that accept()
    // passed the choice on to the running reader.
    const auto spoken = rig.voice.utterances();
    ASSERT_EQ(spoken.size(), 1);
    EXPECT_EQ(spoken[0].voiceIndex, 2);
    EXPECT_EQ(spoken[0].rate, -4);
    EXPECT_EQ(spoken[0].volume, 60);

    // The next start finds the voice by its description.
    TFreadtxt again(rig.windowVoice, rig.settings, rig.reader, rig.engine, rig.dialogs);
    // No button is pressed on this second window: a stored speaker is enough for the constructor
    // to fill the list and select the voice.
    EXPECT_EQ(child<QComboBox>(&again, "flatCombobox1")->currentIndex(), 2);
    EXPECT_EQ(child<QSlider>(&again, "TrackBar2")->value(), -4);
    EXPECT_EQ(child<QLabel>(&again, "StaticText4")->text(), "-4");
    EXPECT_EQ(child<QSlider>(&again, "TrackBar1")->value(), 60);
    EXPECT_EQ(child<QLabel>(&again, "StaticText5")->text(), "60");
}

TEST(TFreadtxt, StoredVoiceIsLookedUpByDescription)
{
    // Each case stores "Voice B" and varies the installed voices; selected is the index expected
    // both in the list and in the reader.
    struct Case {
        const char *name;
        QList<SpeechVoice::Voice> installed;
        int selected;
    } cases[] = {
        {"found", threeVoices(), 1},
        {"no longer installed", {{"a", "Voice A"}, {"c", "Voice C"}}, 0},
        {"the last match wins", {{"b1", "Voice B"}, {"a", "Voice A"}, {"b2", "Voice B"}}, 2},
    };
    for (const auto &c : cases) {
        WindowRig rig;
        rig.settings.writeSpeaker("Voice B");
        // The values sit at the ends of the bars, 15 as the highest rate and 0 as the lowest
        // volume. A stored 0 must not be mistaken for a missing value and replaced by the default
        // 95.
        rig.settings.writeRate(15);
        rig.settings.writeVolume(0);
        rig.windowVoice.setVoices(c.installed);
        TFreadtxt &w = rig.open();
        // The descriptions alone decide. With "Voice B", "Voice A", "Voice B" installed, indexes 0
        // and 2 both match and 2 is taken; without a match the list falls back to 0.
        EXPECT_EQ(child<QComboBox>(&w, "flatCombobox1")->currentIndex(), c.selected) << c.name;
        // Extreme stored values are shown and used as they are.
        EXPECT_EQ(child<QSlider>(&w, "TrackBar2")->value(), 15) << c.name;
        EXPECT_EQ(child<QLabel>(&w, "StaticText4")->text(), "15") << c.name;
        EXPECT_EQ(child<QSlider>(&w, "TrackBar1")->value(), 0) << c.name;
        EXPECT_EQ(child<QLabel>(&w, "StaticText5")->text(), "0") << c.name;
        // Opening the window is enough to set the reader; these tests never accept the dialog.
        EXPECT_EQ(rig.reader.voiceIndex(), c.selected) << c.name;
        EXPECT_EQ(rig.reader.rate(), 15) << c.name;
        EXPECT_EQ(rig.reader.volume(), 0) << c.name;
    }
}

// Without the stored voice (speech never set up, or that voice gone), the list stands on the
// Mandarin voice rather than on the engine's first one.
TEST(TFreadtxt, WithoutTheStoredVoiceTheMandarinOneIsChosen)
{
    // The Cantonese voice stands before the Mandarin one and also begins with "Chinese". A match
    // on that word alone would give index 1 instead of 2.
    const QList<SpeechVoice::Voice> installed = {{"gmw/af", "Afrikaans af"},
                                                 {"sit/yue", "Chinese (Cantonese) yue"},
                                                 {"sit/cmn", "Chinese (Mandarin) cmn"},
                                                 {"gmw/en", "English (Great Britain) en"}};
    struct Case {
        const char *name;
        QString stored;
        QList<SpeechVoice::Voice> voices;
        // The expected index is the Mandarin voice's 2 when the stored voice is absent or gone,
        // the stored voice's own 3 when it is installed, and 0 when there is neither.
        int selected;
    } cases[] = {
        {"never set up", QString(), installed, 2},
        {"stored voice gone", QStringLiteral("Voice B"), installed, 2},
        {"stored voice kept", QStringLiteral("English (Great Britain) en"), installed, 3},
        {"no Mandarin voice", QString(), {{"gmw/af", "Afrikaans af"}, {"gmw/en", "English"}}, 0},
    };
    for (const auto &c : cases) {
        WindowRig rig;
        // An empty entry means the setting is not written at all, which is the state before speech
        // was ever set up.
        if (!c.stored.isEmpty())
            rig.settings.writeSpeaker(c.stored);
        rig.windowVoice.setVoices(c.voices);
        TFreadtxt &w = rig.open();
        // Without a stored speaker the list is still empty after opening, so the button has to be
        // pressed before an index can be checked.
        w.SpeedButton5Click();
        EXPECT_EQ(child<QComboBox>(&w, "flatCombobox1")->currentIndex(), c.selected) << c.name;
        EXPECT_EQ(rig.reader.voiceIndex(), c.selected) << c.name;
    }
}

TEST(TFreadtxt, ReadAloudAndPause)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    w.SpeedButton5Click();
    child<QComboBox>(&w, "flatCombobox1")->setCurrentIndex(1);

    // Spaces, a line break and a tab together count as no text, so the voice is not called.
    child<QPlainTextEdit>(&w, "Memo1")->setPlainText(" \n\t ");
    w.Sb_readClick();
    EXPECT_TRUE(rig.windowVoice.utterances().isEmpty()); // blanks only: nothing

    const QString text = QStringLiteral("试听一下。\n第二行");
    child<QPlainTextEdit>(&w, "Memo1")->setPlainText(text);
    // The caret starts at the end so that position 0 after the reading proves the window moved it.
    child<QPlainTextEdit>(&w, "Memo1")->moveCursor(QTextCursor::End);
    // The flag is cleared first; otherwise finding it set afterwards would not show that the
    // reading set it.
    rig.engine.setManualPlayOn(false);
    child<QToolButton>(&w, "Sb_read")->click();
    const auto spoken = rig.windowVoice.utterances();
    ASSERT_EQ(spoken.size(), 1);
    EXPECT_EQ(spoken[0].text, text); // the whole text, in one go
    EXPECT_TRUE(spoken[0].async);
    // The voice is the one selected in the list. Rate and volume were not touched, so the defaults
    // 2 and 95 must arrive.
    EXPECT_EQ(spoken[0].voiceIndex, 1);
    EXPECT_EQ(spoken[0].rate, 2);
    EXPECT_EQ(spoken[0].volume, 95);
    EXPECT_TRUE(rig.engine.manualPlayOn());
    EXPECT_EQ(child<QPlainTextEdit>(&w, "Memo1")->textCursor().position(), 0);
    EXPECT_TRUE(rig.voice.utterances().isEmpty()); // the reader's voice is not used

    // Starting a reading may purge as well, so only the difference made by the pause button is
    // counted.
    const int purges = rig.windowVoice.purgeCount();
    child<QToolButton>(&w, "SpeedButton4")->click();
    EXPECT_EQ(rig.windowVoice.purgeCount(), purges + 1);
}

// While an emergency holds the player, the test reading says why and speaks nothing.
TEST(TFreadtxt, ReadAloudIsHeldWhileThePlayerIs)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    w.SpeedButton5Click();
    child<QPlainTextEdit>(&w, "Memo1")->setPlainText(QStringLiteral("试听一下。"));
    // The string is both the lock and its reason: while it is not empty the player is held and the
    // text appears in status panel 3. An empty string lifts the hold.
    rig.engine.setHandsOff(QStringLiteral("held"));
    child<QToolButton>(&w, "Sb_read")->click();
    EXPECT_TRUE(rig.windowVoice.utterances().isEmpty());
    EXPECT_EQ(rig.status.panel(3), QStringLiteral("held"));
    rig.engine.setHandsOff(QString());
    // The same click on the same text now speaks, so the refused attempt leaves nothing behind
    // that blocks the next one.
    child<QToolButton>(&w, "Sb_read")->click();
    EXPECT_EQ(rig.windowVoice.utterances().size(), 1);
}

TEST(TFreadtxt, EachStepOfABarStopsAndRereadsFromTheStart)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    w.SpeedButton5Click();
    child<QPlainTextEdit>(&w, "Memo1")->setPlainText(QStringLiteral("一段很长的试听文字。"));
    // Taken after the voices were listed, so that only purges caused by the bars count below.
    const int purges = rig.windowVoice.purgeCount();
    // Each value differs from the one before, starting from 95, because a slider reports no change
    // when it is set to the value it already has. Three volume steps and one rate step make 4
    // purges and 4 readings.
    for (int volume : {90, 85, 80})
        child<QSlider>(&w, "TrackBar1")->setValue(volume);
    child<QSlider>(&w, "TrackBar2")->setValue(7);
    EXPECT_EQ(rig.windowVoice.purgeCount(), purges + 4);
    const auto spoken = rig.windowVoice.utterances();
    ASSERT_EQ(spoken.size(), 4);
    // Index 2 is the third volume step, 80, and index 3 the rate step, 7. Each reading uses the
    // value just set.
    EXPECT_EQ(spoken[2].volume, 80);
    EXPECT_EQ(spoken[3].rate, 7);
    EXPECT_EQ(child<QLabel>(&w, "StaticText5")->text(), "80");
    EXPECT_EQ(child<QLabel>(&w, "StaticText4")->text(), "7");
}

TEST(TFreadtxt, OpenFileLoadsGbkText)
{
    WindowRig rig;
    TFreadtxt &w = rig.open();
    const QString text = QStringLiteral("中文试听文本");
    const QString path = rig.file("test.TXT", textencoding::encodeGbk(text));
    // The chooser is a replaceable function, so the click gets a path without opening a file
    // dialog that nobody could answer here.
    w.chooseTextFile = [&] { return path; };
    w.SpeedButton1Click();
    EXPECT_EQ(child<QPlainTextEdit>(&w, "Memo1")->toPlainText(), text);
    w.chooseTextFile = [] { return QString(); }; // cancelled: the text stays
    w.SpeedButton1Click();
    EXPECT_EQ(child<QPlainTextEdit>(&w, "Memo1")->toPlainText(), text);

    // A file that cannot be opened (here a directory) is named, in Chinese; the system's
    // reason follows as the system gives it.
    const QString folder = rig.dir.filePath("文件夹.TXT");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The probe does two jobs: it confirms that a directory cannot be opened as a file on this
    // system, and it supplies the system's own error text for the check below.
    QFile probe(folder);
    ASSERT_FALSE(probe.open(QIODevice::ReadOnly));
    w.chooseTextFile = [&] { return folder; };
    w.SpeedButton1Click();
    ASSERT_EQ(rig.dialogs.shown().size(), 1);
    const QString shown = rig.dialogs.shown()[0].text;
    EXPECT_TRUE(shown.contains(folder)) << shown.toStdString();
    // The folder name and the system's reason may contain English, so they are exempted; any other
    // English word in the message fails the test.
    EXPECT_EQ(testsupport::englishWords(shown, {folder, probe.errorString()}), QStringList())
        << shown.toStdString();
    // A failed open leaves the earlier text in place, just as a cancelled choice does.
    EXPECT_EQ(child<QPlainTextEdit>(&w, "Memo1")->toPlainText(), text);
}

TEST(TFreadtxt, EngineErrorsAreShown)
{
    WindowRig rig;
    // A stored speaker makes the constructor ask the engine for its voices, so the unavailable
    // engine is already reported on opening, before any click.
    rig.settings.writeSpeaker("Voice A");
    rig.windowVoice.setUnavailable(true);
    TFreadtxt &w = rig.open();
    EXPECT_EQ(child<QComboBox>(&w, "flatCombobox1")->count(), 0);
    ASSERT_EQ(rig.dialogs.shown().size(), 1);
    EXPECT_EQ(rig.dialogs.shown()[0].kind, "error");
    child<QPlainTextEdit>(&w, "Memo1")->setPlainText(QStringLiteral("读不出来。"));
    w.Sb_readClick();
    // The second message comes from the attempt to read, so the failure is reported again each
    // time the engine is needed.
    EXPECT_EQ(rig.dialogs.shown().size(), 2);
    EXPECT_TRUE(rig.windowVoice.utterances().isEmpty());
    w.reject();
    // With no voice listed, closing does not mark speech as ready.
    EXPECT_FALSE(rig.reader.speechReady());
}

} // namespace
