/*
 * Edits the stored emergency presets through one form. reload() reads them through m_presets and
 * fills the list, a row change makes showPreset() copy that entry into the controls, and
 * formPreset() gathers the controls back into a preset for the note and for saving. m_currentId
 * ties the form to its stored entry, with 0 while a new one is being typed, so it must change
 * together with the controls. After a successful save or delete everything is read again, so that
 * list and form follow what is stored.
 */
#include "gui/main/emergencypresetwindow.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace
{
// Sets the object name and hands back the same pointer with its own type, so that a control can be
// created, named and assigned in one expression.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

// Builds the controls and their connections but leaves the list empty; reload() has to be called
// before the window has presets to show.
EmergencyPresetWindow::EmergencyPresetWindow(TDM &tdm, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_presets(tdm), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("EmergencyPresetWindow"));
    setWindowTitle(tr("紧急广播预案"));
    resize(760, 520);

    PresetList = named(new QListWidget(this), "PresetList");
    PresetList->setMaximumWidth(200);
    NameEdit = named(new QLineEdit(this), "NameEdit");
    NameEdit->setPlaceholderText(tr("例如：火警疏散"));
    FileEdit = named(new QLineEdit(this), "FileEdit");
    FileEdit->setPlaceholderText(tr("不选文件则只朗读文字"));
    FileButton = named(new QToolButton(this), "FileButton");
    FileButton->setText(QStringLiteral("…"));
    TextEdit = named(new QPlainTextEdit(this), "TextEdit");
    TextEdit->setPlaceholderText(tr("朗读的文字，例如：请全体师生立即疏散。"));
    ToneCheck = named(new QCheckBox(tr("先播放警报音"), this), "ToneCheck");
    RepeatSpin = named(new QSpinBox(this), "RepeatSpin");
    RepeatSpin->setRange(0, EmergencyPresets::kMaxRepeatMinutes);
    // Qt shows this text in place of prefix, number and suffix when the value is at the minimum: 0
    // reads "连续播放，不停顿", while 5 reads "每 5 分钟重复一次".
    RepeatSpin->setSpecialValueText(tr("连续播放，不停顿"));
    RepeatSpin->setPrefix(tr("每 "));
    RepeatSpin->setSuffix(tr(" 分钟重复一次"));
    ClearFileEdit = named(new QLineEdit(this), "ClearFileEdit");
    ClearFileButton = named(new QToolButton(this), "ClearFileButton");
    ClearFileButton->setText(QStringLiteral("…"));
    ClearTextEdit = named(new QPlainTextEdit(this), "ClearTextEdit");
    ClearTextEdit->setPlaceholderText(tr("解除时朗读的文字，例如：警报解除。"));
    NoteLabel = named(new QLabel(this), "NoteLabel");
    NoteLabel->setStyleSheet(QStringLiteral("QLabel { color: #b45309; font-weight: bold; }"));
    NoteLabel->setWordWrap(true);
    NewButton = named(new QPushButton(tr("新建"), this), "NewButton");
    SaveButton = named(new QPushButton(tr("保存"), this), "SaveButton");
    DeleteButton = named(new QPushButton(tr("删除"), this), "DeleteButton");
    CloseButton = named(new QPushButton(tr("关闭"), this), "CloseButton");

    auto fileRow = [this](QLineEdit *edit, QToolButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    auto *form = new QFormLayout;
    form->addRow(tr("名称："), NameEdit);
    form->addRow(tr("声音文件："), fileRow(FileEdit, FileButton));
    form->addRow(tr("朗读文字："), TextEdit);
    form->addRow(QString(), ToneCheck);
    form->addRow(tr("重复："), RepeatSpin);
    form->addRow(tr("解除声音文件："), fileRow(ClearFileEdit, ClearFileButton));
    form->addRow(tr("解除朗读文字："), ClearTextEdit);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(NoteLabel);
    auto *top = new QHBoxLayout;
    top->addWidget(PresetList);
    top->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(NewButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top, 1);
    column->addLayout(buttons);

    // Only the default chooser: the two buttons look chooseFile up at the moment of the click, so
    // one assigned after construction is used by both.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, tr("选择声音文件"), QString(),
                                            tr("声音文件 (*.mp3 *.wav);;所有文件 (*)"));
    };
    connect(FileButton, &QToolButton::clicked, this, [this] {
        const QString path = chooseFile ? chooseFile() : QString();
        // A cancelled dialog returns an empty path, and the file already entered is then kept.
        if (!path.isEmpty())
            FileEdit->setText(path);
    });
    connect(ClearFileButton, &QToolButton::clicked, this, [this] {
        const QString path = chooseFile ? chooseFile() : QString();
        if (!path.isEmpty())
            ClearFileEdit->setText(path);
    });
    connect(PresetList, &QListWidget::currentRowChanged, this, &EmergencyPresetWindow::showPreset);
    // Keeps the note in step with unsaved typing. These signals also fire when the program itself
    // fills the fields, so updateNote() runs several times while a preset is being loaded.
    for (QLineEdit *e : {FileEdit, ClearFileEdit})
        connect(e, &QLineEdit::textChanged, this, &EmergencyPresetWindow::updateNote);
    for (QPlainTextEdit *e : {TextEdit, ClearTextEdit})
        connect(e, &QPlainTextEdit::textChanged, this, &EmergencyPresetWindow::updateNote);
    connect(NewButton, &QPushButton::clicked, this, &EmergencyPresetWindow::newPreset);
    connect(SaveButton, &QPushButton::clicked, this, &EmergencyPresetWindow::save);
    connect(DeleteButton, &QPushButton::clicked, this, &EmergencyPresetWindow::removeCurrent);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
}

void EmergencyPresetWindow::reload(const QString &select)
{
    // The read comes before the list is touched: when it throws, the error is shown and the rows
    // and the form stay as they were.
    try {
        m_presets.reload();
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // clear(), the first addItem() and setCurrentRow() can each change the current row. Without
    // the block showPreset() would run in the middle of the rebuild and overwrite the form.
    const QSignalBlocker block(PresetList);
    PresetList->clear();
    // Row 0 stands when no name equals `select`, as with the default empty argument after a
    // delete. Should several rows match, the last one wins.
    int chosen = 0;
    for (int i = 0; i < m_presets.presets().size(); ++i) {
        PresetList->addItem(m_presets.presets()[i].name);
        if (m_presets.presets()[i].name == select)
            chosen = i;
    }
    if (m_presets.presets().isEmpty()) {
        newPreset();
        return;
    }
    // The signal is still blocked here, so the form has to be filled by the direct call that
    // follows.
    PresetList->setCurrentRow(chosen);
    showPreset(chosen);
}

void EmergencyPresetWindow::showPreset(int row)
{
    // Qt reports -1 when no row is current; the form then keeps its contents.
    if (row < 0 || row >= m_presets.presets().size())
        return;
    const EmergencyPreset &p = m_presets.presets()[row];
    // From here on save() and removeCurrent() act on this stored entry.
    m_currentId = p.id;
    NameEdit->setText(p.name);
    FileEdit->setText(p.soundFile);
    TextEdit->setPlainText(p.soundText);
    ToneCheck->setChecked(p.toneFirst);
    RepeatSpin->setValue(p.repeatMinutes);
    ClearFileEdit->setText(p.clearFile);
    ClearTextEdit->setPlainText(p.clearText);
    DeleteButton->setEnabled(true);
    // The text signals may have computed the note from a half-filled form, and they stay silent
    // where a field's text did not change. This last call sees the complete preset.
    updateNote();
}

// Takes the controls as they stand, with no trimming or checking; id 0 marks the result as new.
// Both updateNote() and save() use it, so the note describes exactly what a save would hand over.
EmergencyPreset EmergencyPresetWindow::formPreset() const
{
    EmergencyPreset p;
    p.id = m_currentId;
    p.name = NameEdit->text();
    p.soundFile = FileEdit->text();
    p.soundText = TextEdit->toPlainText();
    p.toneFirst = ToneCheck->isChecked();
    p.repeatMinutes = RepeatSpin->value();
    p.clearFile = ClearFileEdit->text();
    p.clearText = ClearTextEdit->toPlainText();
    return p;
}

void EmergencyPresetWindow::updateNote()
{
    NoteLabel->setText(EmergencyPresets::note(formPreset()));
}

// Turns the form into an empty new preset; nothing is stored until save(). It also serves reload()
// when there are no presets at all.
void EmergencyPresetWindow::newPreset()
{
    const QSignalBlocker block(PresetList);
    PresetList->clearSelection();
    // Leaving no row current matters for the next click: after row 2 was shown and "新建" pressed,
    // clicking row 2 is a change from -1 to 2 and loads it again. Were row 2 still current, no
    // signal would come.
    PresetList->setCurrentRow(-1);
    m_currentId = 0;
    NameEdit->clear();
    FileEdit->clear();
    TextEdit->clear();
    ToneCheck->setChecked(true);
    RepeatSpin->setValue(1);
    ClearFileEdit->clear();
    ClearTextEdit->clear();
    DeleteButton->setEnabled(false);
    updateNote();
    NameEdit->setFocus();
}

// A refused save shows the reason and leaves the typed values in the form for correction.
void EmergencyPresetWindow::save()
{
    const EmergencyPresets::Result r = m_presets.save(formPreset());
    if (!r.ok) {
        m_dialogs.ShowMessageWarning(r.message);
        return;
    }
    // reload() compares names exactly, so surrounding spaces are removed first: " Fire " is looked
    // up as "Fire". Showing the found row also gives a newly stored preset its id in m_currentId,
    // so that the next save changes it.
    reload(NameEdit->text().trimmed());
}

void EmergencyPresetWindow::removeCurrent()
{
    // A new preset has nothing stored to delete.
    if (m_currentId == 0)
        return;
    // The name serves the question only; the entry to delete is chosen by m_currentId.
    const QString name = NameEdit->text().trimmed();
    if (!m_dialogs.AskYesNoToDelete(EmergencyPresets::deleteQuestion(name)))
        return;
    // An empty string means the preset was removed; otherwise it holds the reason for the refusal,
    // and list and form stay unchanged.
    const QString refused = m_presets.remove(m_currentId);
    if (!refused.isEmpty()) {
        m_dialogs.ShowMessageWarning(refused);
        return;
    }
    // Shows the first remaining preset, or the empty new form when none is left.
    reload();
}
