/*
 * Tests the preset editor against the rig's real store, through three routes: the refusal text for
 * a candidate preset, the note on what it will sound like, and save or remove. Results are checked
 * twice where it matters, in the list that the editor object holds and in rows read through the
 * store's own connection. Each test starts from the three presets of a new store, so the expected
 * counts build on that number.
 */
#include "editing/emergencypresets.h"
#include "editingrig.h"

// The preset editor's checks and its writes over the real store.
class EmergencyPresetsTest : public EditingRig
{
protected:
    void SetUp() override
    {
        // The presets member is constructed before SetUp runs, so its list is loaded here, once
        // the base rig is set up.
        EditingRig::SetUp();
        presets.reload();
    }
    EmergencyPreset fresh(const QString &name) const
    {
        EmergencyPreset p;
        p.name = name;
        p.soundText = QStringLiteral("请注意。");
        p.repeatMinutes = 2;
        return p;
    }
    EmergencyPresets presets{tdm};
};

TEST_F(EmergencyPresetsTest, BadInputIsRefusedWithAClearMessage)
{
    // An ASSERT, because the next line indexes the list and must not run on a shorter one.
    ASSERT_EQ(presets.presets().size(), 3) << "a new store holds three";
    const EmergencyPreset fire = presets.presets()[1];
    const QString there = track("alarm.mp3", 10);
    struct Case {
        const char *what;
        EmergencyPreset preset;
        QString expect;
    };
    EmergencyPreset blank = fresh(QStringLiteral("   "));
    // Padding must not hide a duplicate: the name differs from the stored one only by outer
    // spaces.
    EmergencyPreset twin = fresh(QStringLiteral(" ") + fire.name + QStringLiteral(" "));
    // A copy of the stored preset keeps its id, which is what tells a preset's own name from a
    // duplicate.
    EmergencyPreset renamedToItself = fire;
    renamedToItself.name = fire.name + QStringLiteral("  ");
    EmergencyPreset missing = fresh(QStringLiteral("停电"));
    missing.soundFile = dir.filePath(QStringLiteral("gone.mp3"));
    EmergencyPreset missingClear = fresh(QStringLiteral("停电"));
    missingClear.soundFile = there;
    missingClear.clearFile = dir.path(); // a directory is no sound file
    EmergencyPreset tooSlow = fresh(QStringLiteral("停电"));
    // One past the upper limit: the expected message gives 0 to 120, so this is 121 minutes.
    tooSlow.repeatMinutes = EmergencyPresets::kMaxRepeatMinutes + 1;
    EmergencyPreset toneOnly = fresh(QStringLiteral("停电"));
    toneOnly.soundText.clear();
    const Case cases[] = {
        {"empty name", blank, EmergencyPresets::kEmptyName},
        {"another preset's name", twin, EmergencyPresets::duplicateName(fire.name)},
        {"its own name", renamedToItself, QString()},
        {"a missing file", missing, EmergencyPresets::missingFile(missing.soundFile)},
        {"a directory for the all-clear", missingClear, EmergencyPresets::missingFile(dir.path())},
        {"repeats too seldom", tooSlow, QStringLiteral("重复间隔应在 0 到 120 分钟之间")},
        {"neither file nor text: the tone", toneOnly, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(presets.refusal(c.preset), c.expect) << c.what;

    // A refused save writes nothing.
    EXPECT_FALSE(presets.save(twin).ok);
    // The first count is the editor's list, the second the table, so a row that reached only one
    // of them would show.
    EXPECT_EQ(presets.presets().size(), 3);
    EXPECT_EQ(EmergencyLog::presets(tdm.Conn1()).size(), 3);
}

TEST_F(EmergencyPresetsTest, NotesSayWhatWillSound)
{
    EmergencyPreset p = fresh(QStringLiteral("停电"));
    p.clearText = QStringLiteral("解除。");
    EXPECT_EQ(EmergencyPresets::note(p), QString());
    // Text of spaces alone counts as no text. With the all-clear text gone too, both notes appear,
    // joined by a newline.
    p.soundText = QStringLiteral("  ");
    EXPECT_EQ(EmergencyPresets::note(p), EmergencyPresets::kToneOnlyNote);
    p.clearText.clear();
    EXPECT_EQ(EmergencyPresets::note(p),
              EmergencyPresets::kToneOnlyNote + '\n' + EmergencyPresets::kNoClearNote);
}

TEST_F(EmergencyPresetsTest, SaveAddsOrChangesAndRemoveDeletes)
{
    const QString alarm = track("alarm.mp3", 10);
    EmergencyPreset p = fresh(QStringLiteral("  停电  "));
    p.soundFile = alarm;
    p.toneFirst = true;
    // Zero is the lowest interval accepted, and must come back as 0.
    p.repeatMinutes = 0;
    p.clearText = QStringLiteral("恢复供电。");
    const EmergencyPresets::Result added = presets.save(p);
    ASSERT_TRUE(added.ok) << qPrintable(added.message);
    EXPECT_GT(added.id, 0);
    std::optional<EmergencyPreset> stored =
        EmergencyLog::preset(tdm.Conn1(), QStringLiteral("停电"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, added.id);
    EXPECT_EQ(stored->soundFile, alarm);
    EXPECT_EQ(stored->soundText, QStringLiteral("请注意。"));
    EXPECT_TRUE(stored->toneFirst);
    EXPECT_EQ(stored->repeatMinutes, 0);
    EXPECT_EQ(stored->clearText, QStringLiteral("恢复供电。"));
    EXPECT_EQ(presets.presets().size(), 4);

    // The loaded preset carries its id, so this save changes that row: the old name is no longer
    // found and the new one has the same id.
    stored->name = QStringLiteral("停电演练");
    stored->toneFirst = false;
    stored->repeatMinutes = 5;
    ASSERT_TRUE(presets.save(*stored).ok);
    EXPECT_FALSE(EmergencyLog::preset(tdm.Conn1(), QStringLiteral("停电")));
    const std::optional<EmergencyPreset> renamed =
        EmergencyLog::preset(tdm.Conn1(), QStringLiteral("停电演练"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->id, added.id);
    EXPECT_FALSE(renamed->toneFirst);
    EXPECT_EQ(renamed->repeatMinutes, 5);

    // An empty string means success; a failed removal returns its message.
    EXPECT_EQ(presets.remove(added.id), QString());
    EXPECT_FALSE(EmergencyLog::preset(tdm.Conn1(), QStringLiteral("停电演练")));
    EXPECT_EQ(presets.presets().size(), 3);
}

TEST_F(EmergencyPresetsTest, AStoreThatRefusesTheWriteSaysSoAndKeepsTheList)
{
    refuseWrites(QStringLiteral("emergency"));
    const EmergencyPresets::Result r = presets.save(fresh(QStringLiteral("停电")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("disk full"))) << qPrintable(r.message);
    // The refusing trigger fires per row, so the id must belong to a stored preset; deleting an
    // unknown id would touch no row and raise nothing.
    EXPECT_FALSE(presets.remove(presets.presets().first().id).isEmpty());
    EXPECT_EQ(EmergencyLog::presets(tdm.Conn1()).size(), 3);
}
