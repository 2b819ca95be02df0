/*
 * Checks, hashes and changes the lock password with libsodium. changePassword() verifies the old
 * text through passwordMatches(), then stores what protect() returns; both hashing paths first go
 * through initialiseSodium().
 */
#include "services/password.h"

#include "base/settings.h"
#include "base/textrules.h"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace password
{
namespace
{

// Must fit the algorithm protect() chooses; a hash with another prefix would be compared as clear
// text.
const char kProtectedPrefix[] = "$argon2id$";

void initialiseSodium()
{
    // The result is kept, so after a failed start every later call throws too. sodium_init()
    // returns 1 when the library was already running, hence the test for below zero.
    static std::once_flag once;
    static int result = -1;
    std::call_once(once, [] { result = sodium_init(); });
    if (result < 0)
        throw std::runtime_error("密码库 libsodium 无法初始化");
}

} // namespace

// Looks at the prefix only. A damaged hash still counts as protected, and passwordMatches() then
// rejects it.
bool isProtectedForm(const QString &stored)
{
    return stored.startsWith(QLatin1String(kProtectedPrefix));
}

bool passwordMatches(const QString &typed, const QString &stored)
{
    if (!isProtectedForm(stored))
        return typed == stored;
    initialiseSodium();
    const QByteArray hash = stored.toUtf8();
    const QByteArray plain = typed.toUtf8();
    // crypto_pwhash_str_verify reads a NUL-terminated string of at most crypto_pwhash_STRBYTES.
    if (hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    // The salt and cost limits are read from the hash itself, so hashes made with other limits
    // still verify.
    return crypto_pwhash_str_verify(hash.constData(), plain.constData(),
                                    static_cast<unsigned long long>(plain.size())) == 0;
}

QString protect(const QString &password)
{
    initialiseSodium();
    const QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("内存不足，无法加密保存密码");
    // The hash is NUL-terminated ASCII, so Latin-1 reads it unchanged.
    return QString::fromLatin1(out);
}

ChangeOutcome changePassword(Settings &settings, const QString &oldText, const QString &newText,
                             const QString &confirmText)
{
    if (!passwordMatches(trimBlanks(oldText), settings.readPwd()))
        return ChangeOutcome::OldPasswordWrong;
    if (trimBlanks(confirmText) != trimBlanks(newText))
        return ChangeOutcome::ConfirmationDiffers;
    // protect() finishes before writePwd() starts, so a hashing failure leaves the stored password
    // as it was.
    settings.writePwd(newText.isEmpty() ? QString() : protect(newText));
    return ChangeOutcome::Changed;
}

QString changeMessage(ChangeOutcome outcome)
{
    switch (outcome) {
    case ChangeOutcome::OldPasswordWrong:
        return QStringLiteral("旧密码不对");
    case ChangeOutcome::ConfirmationDiffers:
        return QStringLiteral("两次密码不同");
    case ChangeOutcome::Changed:
        break;
    }
    return QStringLiteral("密码修改成功!");
}

bool isWarning(ChangeOutcome outcome)
{
    return outcome != ChangeOutcome::Changed;
}

} // namespace password
