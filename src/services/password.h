#pragma once

#include <QString>

class Settings;

// The lock password as the settings key Pwd holds it. The protected form is an Argon2id hash
// in the text form of libsodium's crypto_pwhash_str ("$argon2id$..."), salt included. An empty
// value means no password; any other value not in that form is a clear-text password written
// by an earlier version.
namespace password
{

// True when `stored` is a hash made by protect().
bool isProtectedForm(const QString &stored);

// Whether `typed`, compared exactly as typed (no trimming, letter case significant), is the
// password `stored` stands for. An empty `stored` accepts only the empty text.
bool passwordMatches(const QString &typed, const QString &stored);

// The protected form of `password`, with a fresh random salt. Throws std::runtime_error when
// libsodium cannot start or cannot get the memory for hashing.
QString protect(const QString &password);

enum class ChangeOutcome {
    OldPasswordWrong,    // "旧密码不对", a warning
    ConfirmationDiffers, // "两次密码不同", a warning
    Changed,             // "密码修改成功!", information
};

// The password change of the settings dialog: `oldText` with surrounding blanks removed must
// match the stored password; the new text and its confirmation must agree once blanks are
// removed; then the new text exactly as typed is stored in protected form (an empty new
// password is stored as the empty value). Nothing is written unless the outcome is Changed.
// A refused write throws SettingsWriteError.
ChangeOutcome changePassword(Settings &settings, const QString &oldText, const QString &newText,
                             const QString &confirmText);

// The message to show for an outcome.
QString changeMessage(ChangeOutcome outcome);

// True for the outcomes shown with ShowMessageWarning; false for ShowMessageInfo.
bool isWarning(ChangeOutcome outcome);

} // namespace password
