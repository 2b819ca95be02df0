/*
 * Turns a click on the lock, weather or bell-system button into a command, after the password
 * prompt or question that the current state calls for.
 */
#include "gui/main/modebuttons.h"

#include "core/commands.h"
#include "platform/dialogs.h"
#include "scheduler/operatingmodes.h"

ModeButtons::ModeButtons(const OperatingModes &modes, Commands &commands, Dialogs &dialogs,
                         std::function<bool()> askPassword)
    : m_modes(modes), m_commands(commands), m_dialogs(dialogs),
      m_askPassword(std::move(askPassword))
{
}

void ModeButtons::lockClicked()
{
    if (!m_modes.unlockNeedsPassword()) {
        m_commands.lock(); // locking needs no password
        return;
    }
    if (m_askPassword && m_askPassword())
        m_commands.unlock();
}

void ModeButtons::weatherClicked()
{
    // An empty question means that no switch is offered, so the click does nothing.
    const QString question = m_modes.weatherQuestion();
    if (question.isEmpty() || !m_dialogs.AskYesNo(question))
        return;
    // The target is the opposite of the mode read here, after the box has closed.
    m_commands.setSunnyMode(!m_modes.sunnyMode());
}

void ModeButtons::bellSystemClicked()
{
    const QString question = m_modes.bellSystemQuestion();
    if (question.isEmpty() || !m_dialogs.AskYesNo(question))
        return;
    m_commands.setBellSystemOn(!m_modes.bellSystemOn());
}
