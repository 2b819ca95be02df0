/*
 * Lets the user start and end an emergency broadcast and manage what surrounds it: the banner, the
 * start prompt, the record list with its export, and the presets. EmergencyControl::request() is
 * the entry point and chooses by the broadcast's present state whether to ignore the call, ask for
 * the all-clear or show the prompt. Commands does the work and answers with a text: empty means
 * accepted, anything else is shown as a warning. Ending a broadcast and editing presets ask for
 * the password; starting does not.
 */
#include "gui/main/emergencycontrol.h"

#include "gui/main/emergencypresetwindow.h"

#include "core/commands.h"
#include "platform/dialogs.h"
#include "scheduler/emergency.h"
#include "store/tdm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

namespace
{
// A free function has no tr() of its own, so it names the record window's context. An event it
// does not know is shown as stored, so no row loses its text.
QString eventText(const QString &event)
{
    if (event == EmergencyLog::kStart)
        return QCoreApplication::translate("EmergencyRecord", "开始");
    if (event == EmergencyLog::kRepeat)
        return QCoreApplication::translate("EmergencyRecord", "重复");
    if (event == EmergencyLog::kAllClear)
        return QCoreApplication::translate("EmergencyRecord", "解除");
    return event;
}
} // namespace

EmergencyBanner::EmergencyBanner(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("EmergencyBanner"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { background: #d00000; color: white; font-size: 22px; "
                                 "font-weight: bold; padding: 8px; }"));
    hide();
}

// Gives an empty text when nothing is active, the same test by which showState() hides the label.
// During the all-clear the text drops the start time and says that the emergency is over.
QString EmergencyBanner::textFor(const Emergency &emergency)
{
    if (!emergency.active())
        return QString();
    const QString kind = emergency.drill() ? tr("【演练】") : tr("【紧急】");
    const QString when = emergency.startedAt().toString(QStringLiteral("HH:mm:ss"));
    if (emergency.state() == Emergency::State::Clearing)
        return tr("%1 %2 已解除，正在播放解除通知").arg(kind, emergency.name());
    return tr("%1 紧急广播：%2    开始时间 %3").arg(kind, emergency.name(), when);
}

void EmergencyBanner::showState(const Emergency &emergency)
{
    setText(textFor(emergency));
    setVisible(emergency.active());
}

// Only collects a choice: accept and reject close it, and the caller then reads chosen() and
// drill(). The record and presets buttons call hooks and leave the prompt open.
EmergencyPrompt::EmergencyPrompt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmergencyPrompt"));
    setWindowTitle(tr("紧急广播"));
    auto *column = new QVBoxLayout(this);
    auto *question = new QLabel(tr("确定要开始紧急广播吗？铃声和音乐将停止。"), this);
    PresetList = new QComboBox(this);
    PresetList->setObjectName(QStringLiteral("PresetList"));
    QFont big = PresetList->font();
    big.setPointSize(big.pointSize() + 4);
    PresetList->setFont(big);
    DrillCheck = new QCheckBox(tr("演练"), this);
    DrillCheck->setObjectName(QStringLiteral("DrillCheck"));
    StartButton = new QPushButton(tr("开始紧急广播"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #d00000; color: white; font-weight: bold; "
                       "padding: 6px 16px; }"));
    // Enter starts the broadcast without reaching for the mouse.
    StartButton->setDefault(true);
    CancelButton = new QPushButton(tr("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    RecordButton = new QPushButton(tr("演练记录…"), this);
    RecordButton->setObjectName(QStringLiteral("RecordButton"));
    PresetsButton = new QPushButton(tr("预案设置…"), this);
    PresetsButton->setObjectName(QStringLiteral("PresetsButton"));
    PresetsButton->setToolTip(tr("编辑紧急广播的名称、声音和文字（需要密码）"));
    column->addWidget(question);
    column->addWidget(PresetList);
    column->addWidget(DrillCheck);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RecordButton);
    buttons->addWidget(PresetsButton);
    buttons->addStretch(1);
    buttons->addWidget(StartButton);
    buttons->addWidget(CancelButton);
    column->addLayout(buttons);
    connect(StartButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(RecordButton, &QPushButton::clicked, this, [this] {
        if (onRecord)
            onRecord();
    });
    connect(PresetsButton, &QPushButton::clicked, this, [this] {
        if (onPresets)
            onPresets();
    });
}

// Prepares the prompt for a new question: the first name is selected again and the drill tick is
// removed, so a drill has to be chosen each time. With no presets the start button is disabled,
// though the presets button still works.
void EmergencyPrompt::setPresets(const QStringList &names)
{
    PresetList->clear();
    PresetList->addItems(names);
    DrillCheck->setChecked(false);
    StartButton->setEnabled(!names.isEmpty());
}

QString EmergencyPrompt::chosen() const
{
    return PresetList->currentText();
}

bool EmergencyPrompt::drill() const
{
    return DrillCheck->isChecked();
}

void EmergencyPrompt::setDrill(bool drill)
{
    DrillCheck->setChecked(drill);
}

EmergencyRecord::EmergencyRecord(TDM &tdm, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_tdm(tdm), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("EmergencyRecord"));
    setWindowTitle(tr("演练记录"));
    resize(640, 400);
    auto *column = new QVBoxLayout(this);
    RecordGrid = new QTableWidget(this);
    RecordGrid->setObjectName(QStringLiteral("RecordGrid"));
    RecordGrid->setColumnCount(5);
    RecordGrid->setHorizontalHeaderLabels(
        {tr("时间"), tr("名称"), tr("事件"), tr("来源"), tr("演练")});
    RecordGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RecordGrid->horizontalHeader()->setStretchLastSection(true);
    RecordGrid->verticalHeader()->hide();
    ExportButton = new QPushButton(tr("导出CSV…"), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    column->addWidget(RecordGrid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExportButton);
    column->addLayout(buttons);
    connect(ExportButton, &QPushButton::clicked, this, &EmergencyRecord::exportCsv);
    // A replaceable function, so the path can come from somewhere other than the file dialog.
    chooseFile = [this] {
        return QFileDialog::getSaveFileName(this, tr("导出演练记录"), tr("演练记录.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    };
}

// On a database error the message is shown and the method leaves before touching the grid, so rows
// and grid keep their earlier contents and still agree.
void EmergencyRecord::reload()
{
    try {
        m_rows = EmergencyLog::rows(m_tdm.Conn1());
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    RecordGrid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const EmergencyLogRow &row = m_rows[r];
        const QStringList cells{row.happened.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                row.name, eventText(row.event), row.origin,
                                row.drill ? tr("是") : tr("否")};
        // The grid takes ownership of each item and deletes the one it replaces, so repeated
        // reloads do not pile up.
        for (int c = 0; c < cells.size(); ++c)
            RecordGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    RecordGrid->resizeColumnsToContents();
}

// Writes the rows of the last reload(), the same ones the grid shows, without asking the database
// again. An empty path means the user cancelled.
void EmergencyRecord::exportCsv()
{
    const QString path = chooseFile ? chooseFile() : QString();
    if (path.isEmpty())
        return;
    QFile file(path);
    // The flush is part of the test because QFile buffers: a full disk may show up only when the
    // data is really written, and success must not be reported before that.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(EmergencyLog::csv(m_rows)) < 0 || !file.flush()) {
        m_dialogs.ShowMessageWarning(tr("无法写入文件：") + path);
        return;
    }
    m_dialogs.ShowMessageInfo(tr("演练记录已导出到 ") + path);
}

// The three windows belong to `window`, not to this object, which has no parent itself. The two
// run functions default to modal exec() calls and can be replaced.
EmergencyControl::EmergencyControl(Emergency &emergency, Commands &commands, TDM &tdm,
                                   Dialogs &dialogs, std::function<bool()> askPassword,
                                   QWidget *window)
    : QObject(nullptr), m_emergency(emergency), m_commands(commands), m_tdm(tdm),
      m_dialogs(dialogs), m_askPassword(std::move(askPassword))
{
    m_prompt = new EmergencyPrompt(window);
    m_record = new EmergencyRecord(tdm, dialogs, window);
    m_presetWindow = new EmergencyPresetWindow(tdm, dialogs, window);
    m_prompt->onPresets = [this] { openPresets(); };
    runPresetWindow = [](EmergencyPresetWindow &w) { w.exec(); };
    // Reloaded before each showing, so events logged since the last time are listed.
    m_prompt->onRecord = [this] {
        m_record->reload();
        m_record->show();
        m_record->raise();
    };
    runPrompt = [](EmergencyPrompt &prompt) { return prompt.exec() == QDialog::Accepted; };
}

// Runs from the prompt's button while the prompt is open. Without a password function the request
// is refused, as if the password were wrong.
void EmergencyControl::openPresets()
{
    if (!m_askPassword || !m_askPassword())
        return;
    m_presetWindow->reload(m_prompt->chosen());
    runPresetWindow(*m_presetWindow);
    // Read again because the presets may have been edited. If that fails, the prompt keeps its
    // former list.
    QStringList names;
    try {
        for (const EmergencyPreset &p : EmergencyLog::presets(m_tdm.Conn1()))
            names << p.name;
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // setPresets() removes the drill tick, so it is saved and put back; otherwise visiting the
    // presets would silently turn a planned drill into a real emergency.
    const bool drill = m_prompt->drill();
    m_prompt->setPresets(names);
    m_prompt->setDrill(drill);
}

// The same call starts or ends: idle, it asks which preset to start; running, it asks for the
// password and gives the all-clear; clearing, it does nothing. `origin` is passed on to the
// command in both cases.
void EmergencyControl::request(const QString &origin)
{
    // Tested before active(), which would otherwise lead to asking for the password and a second
    // all-clear.
    if (m_emergency.state() == Emergency::State::Clearing)
        return; // the all-clear is already sounding
    if (m_emergency.active()) {
        // A passer-by cannot end it: the all-clear needs the password.
        if (!m_askPassword || !m_askPassword())
            return;
        const QString refused = m_commands.allClear(origin);
        if (!refused.isEmpty())
            m_dialogs.ShowMessageWarning(refused);
        return;
    }
    // The names are read at each request, so the prompt offers the current presets; if they cannot
    // be read, no prompt appears.
    QStringList names;
    try {
        for (const EmergencyPreset &p : EmergencyLog::presets(m_tdm.Conn1()))
            names << p.name;
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    m_prompt->setPresets(names);
    // Cancelling ends here, before any command is given.
    if (!runPrompt(*m_prompt))
        return;
    const QString refused =
        m_commands.startEmergency(m_prompt->chosen(), m_prompt->drill(), origin);
    if (!refused.isEmpty())
        m_dialogs.ShowMessageWarning(refused);
}
