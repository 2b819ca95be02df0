/*
 * Tells whether a role holds a right: the admin role passes before the switch is reached, and an
 * unrecognised role gets false for each right.
 */
#include "remote/roles.h"

#include "store/accounts.h"

namespace remote
{

bool roleHas(const QString &role, Right right)
{
    if (role == Accounts::kAdmin)
        return true;
    switch (right) {
    case Right::View:
        return role == Accounts::kEditor || role == Accounts::kDuty || role == Accounts::kViewer;
    case Right::Duty:
        return role == Accounts::kDuty;
    case Right::Edit:
        return role == Accounts::kEditor;
    case Right::Accounts:
        return false;
    }
    return false;
}

} // namespace remote
