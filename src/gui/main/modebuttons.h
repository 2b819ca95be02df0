#pragma once

#include <functional>

class Commands;
class Dialogs;
class OperatingModes;

// The main window's lock, weather and bell-system buttons: asks what the state calls for
// (the password to unlock, the question box to switch) and then has the command carried out.
// UI thread only.
class ModeButtons
{
public:
    // `askPassword` shows the password prompt and returns whether the password was accepted;
    // without it nobody can unlock.
    ModeButtons(const OperatingModes &modes, Commands &commands, Dialogs &dialogs,
                std::function<bool()> askPassword);

    void lockClicked();       // ToolButton2
    void weatherClicked();    // ToolButton3
    void bellSystemClicked(); // ToolButton5

private:
    const OperatingModes &m_modes;
    Commands &m_commands;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
};
