/*
 * Edits how background music steps aside: on or off, a depth or a pause, and three times in
 * milliseconds. FormShow() turns the stored DuckingSettings into control positions and shown()
 * turns the positions back. saveClick() stores what shown() returns and then passes the same
 * values to the apply callback. Both conversions rest on the order of depthTexts(): evenly spaced
 * depths first, the pause entry last.
 */
#include "gui/services/duckingbox.h"

#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace
{
// Shared by depthTexts(), FormShow() and shown(). The list and both conversions must use the same
// step, or an index would stand for a different depth than its text says.
constexpr int kDepthStep = 3;
const char *const kPause = QT_TRANSLATE_NOOP("DuckingBox", "暂停");

QSpinBox *msBox(QWidget *parent, const QString &name, int min, int max)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(min, max);
    box->setSingleStep(100);
    box->setSuffix(QCoreApplication::translate("DuckingBox", " 毫秒"));
    return box;
}
} // namespace

DuckingBox::DuckingBox(Settings &settings, Dialogs &dialogs,
                       std::function<void(const DuckingSettings &)> apply, QWidget *parent)
    : QGroupBox(tr("背景音乐避让"), parent), m_settings(settings), m_dialogs(dialogs),
      m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("DuckingBox"));
    setCheckable(true);
    setChecked(false);
    setToolTip(tr("打铃、朗读或电台时背景音乐降低音量（或暂停），结束后恢复；"
                  "不选则背景音乐停止"));
    m_depth = new QComboBox(this);
    m_depth->setObjectName(QStringLiteral("DuckingDepth"));
    m_depth->addItems(depthTexts());
    m_down = msBox(this, QStringLiteral("DuckingDown"), 10, 10000);
    m_hold = msBox(this, QStringLiteral("DuckingHold"), 0, 60000);
    m_up = msBox(this, QStringLiteral("DuckingUp"), 10, 30000);
    m_save = makeSaveButton(this, QStringLiteral("DuckingSave"));

    auto *form = new QFormLayout;
    form->addRow(tr("降低"), m_depth);
    form->addRow(tr("渐弱"), m_down);
    form->addRow(tr("保持"), m_hold);
    form->addRow(tr("渐强"), m_up);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(m_save, 0, Qt::AlignBottom);
    connect(m_save, &QToolButton::clicked, this, &DuckingBox::saveClick);
}

QStringList DuckingBox::depthTexts()
{
    QStringList out;
    for (int db = DuckingSettings::kMaxDepthDb; db >= DuckingSettings::kMinDepthDb;
         db -= kDepthStep)
        out << QStringLiteral("%1 dB").arg(db);
    // Has to stay the last entry: FormShow() and shown() recognise the pause by its position, not
    // by its text.
    out << QCoreApplication::translate("DuckingBox", kPause);
    return out;
}

void DuckingBox::FormShow()
{
    const DuckingSettings s = m_settings.readDucking();
    setChecked(s.on);
    if (s.pause) {
        m_depth->setCurrentIndex(m_depth->count() - 1);
    } else {
        // A depth stored by hand between two entries shows as the nearer deeper one.
        const int steps = (DuckingSettings::kMaxDepthDb - s.depthDb + kDepthStep - 1) / kDepthStep;
        // With -6 dB as the first entry, a stored -10 gives (4 + 2) / 3 = 2, the entry "-12 dB".
        // The upper limit is count() - 2, so a depth beyond the list shows as the deepest entry
        // and not as the pause after it.
        m_depth->setCurrentIndex(std::clamp(steps, 0, m_depth->count() - 2));
    }
    // A spin box limits what it is given to its own range, so a stored time outside it shows as
    // the nearest limit.
    m_down->setValue(s.downMs);
    m_hold->setValue(s.holdMs);
    m_up->setValue(s.upMs);
}

DuckingSettings DuckingBox::shown() const
{
    DuckingSettings s;
    s.on = isChecked();
    s.pause = m_depth->currentIndex() == m_depth->count() - 1; // the last entry: pause
    // The reverse of FormShow(): index 2 gives -6 - 3 * 2 = -12 dB. For a pause the index is no
    // depth, so depthDb keeps its default.
    if (!s.pause)
        s.depthDb = DuckingSettings::kMaxDepthDb - kDepthStep * m_depth->currentIndex();
    s.downMs = m_down->value();
    s.holdMs = m_hold->value();
    s.upMs = m_up->value();
    return s.clamped();
}

void DuckingBox::saveClick()
{
    const DuckingSettings s = shown();
    try {
        m_settings.writeDucking(s);
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    // Reached only once the write has succeeded, so a refused save does not change the playing
    // side. An empty callback is skipped.
    if (m_apply)
        m_apply(s);
    m_dialogs.ShowMessageInfo(tr("保存成功!"));
}
