/*
 * Edits the timed shutdown: whether it is on, its time, the advance notice, and whether it holds
 * once or every day. FormShow() fills the controls from the shared AutoShutdown object.
 * SpeedButton1Click() asks for the password, lets autoshutdown::checkSave() judge the input
 * against the current time, and saves through the same object, which is also given the settings to
 * write to.
 */
#include "gui/services/shutdownpage.h"

#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "services/autoshutdown.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

ShutdownPage::ShutdownPage(Settings &settings, Dialogs &dialogs, const Clock &clock,
                           autoshutdown::AutoShutdown &state, std::function<bool()> askPassword,
                           QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs), m_clock(clock), m_state(state),
      m_askPassword(std::move(askPassword))
{
    CheckBox5 = new QCheckBox(tr("定时关机"), this);
    // 22:00 stands in the field until FormShow() finds a stored time that can be read.
    TimeEdit1 = new QTimeEdit(QTime(22, 0), this);
    TimeEdit1->setDisplayFormat(QStringLiteral("HH:mm"));
    CheckBox6 = new QCheckBox(tr("关机前五分钟提示"), this);
    thistimes = new QRadioButton(tr("本次有效"), this);
    alltimes = new QRadioButton(tr("每次有效"), this);
    // Radio buttons with the same parent exclude each other, so checking one clears the other.
    // FormShow() relies on this and sets only the one that applies.
    thistimes->setChecked(true);
    SpeedButton1 = makeSaveButton(this, QStringLiteral("SpeedButton1"));
    CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
    TimeEdit1->setObjectName(QStringLiteral("TimeEdit1"));
    CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
    thistimes->setObjectName(QStringLiteral("thistimes"));
    alltimes->setObjectName(QStringLiteral("alltimes"));

    auto *grid = new QGridLayout;
    grid->addWidget(CheckBox5, 0, 0);
    grid->addWidget(TimeEdit1, 0, 1);
    grid->addWidget(CheckBox6, 1, 0, 1, 2);
    grid->addWidget(thistimes, 2, 0);
    grid->addWidget(alltimes, 2, 1);
    grid->setColumnStretch(2, 1);
    auto *row = new QHBoxLayout;
    row->addLayout(grid, 1);
    row->addWidget(SpeedButton1, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();

    connect(SpeedButton1, &QToolButton::clicked, this, &ShutdownPage::SpeedButton1Click);
}

void ShutdownPage::FormShow()
{
    CheckBox5->setChecked(m_state.autoShutOn());
    // A stored time that is not a time (edited by hand) leaves the field as it was.
    if (const std::optional<QTime> time = autoshutdown::parseShutTime(m_state.shutTime()))
        TimeEdit1->setTime(*time);
    CheckBox6->setChecked(m_state.shutPromptOn());
    (m_state.shutOnceOnly() ? thistimes : alltimes)->setChecked(true);
}

void ShutdownPage::SpeedButton1Click()
{
    // Comes before the verdict, so switching the shutdown off needs the password as well. An empty
    // callback counts as a refusal.
    if (!m_askPassword || !m_askPassword())
        return;
    const QTime time = TimeEdit1->time();
    const QString hhnn = time.toString(QStringLiteral("HH:mm"));
    const bool armed = CheckBox5->isChecked();
    const bool everyDay = alltimes->isChecked();
    try {
        // The switch is inside the try block because the Disarm case saves too, and its write can
        // fail like the one at the end.
        switch (autoshutdown::checkSave(armed, time, everyDay, m_clock.now().time())) {
        case autoshutdown::SaveVerdict::TimePassed:
            // Returns before any save, so the stored shutdown stays as it was and the user can
            // pick another time.
            m_dialogs.ShowMessageWarning(autoshutdown::kTimePassedMessage);
            return;
        case autoshutdown::SaveVerdict::Disarm:
            // Switching off keeps the time but stores the notice and the every-day choice as
            // false, whatever the controls say. It ends without the saved message.
            m_state.save(m_settings, false, hhnn, false, false);
            return;
        case autoshutdown::SaveVerdict::AskEveryDay:
            // An answer of no leaves everything unsaved. Yes goes on to the common save below the
            // switch.
            if (!m_dialogs.AskYesNo(autoshutdown::confirmationText(hhnn)))
                return;
            break;
        case autoshutdown::SaveVerdict::Save:
            break;
        }
        // Reached from Save, or from AskEveryDay after a yes. Disarm has its own save and has
        // returned by now, which is why the on flag is a plain true here.
        m_state.save(m_settings, true, hhnn, CheckBox6->isChecked(), everyDay);
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    m_dialogs.ShowMessageInfo(autoshutdown::kSavedMessage);
}
