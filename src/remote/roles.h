#pragma once

#include <QString>

// What a web page account may do, by its role: 管理员 everything and the accounts; 编辑 the
// timetables, entries, calendar, sounds and emergency presets; 值班 the running commands (pause,
// weather, stop, audition, the emergency and its all-clear); 查看 only what the page shows.
namespace remote
{

enum class Right {
    View,     // the state, the plan, the play log and the record of changes
    Duty,     // the running commands
    Edit,     // timetables, entries, calendar, sounds, presets
    Accounts, // the accounts
};

bool roleHas(const QString &role, Right right);

} // namespace remote
