/*
 * Decides when an armed shutdown should warn or power off, and keeps the settings file and the
 * object's own state in step. load() or save() sets the state, each clock tick passes through
 * CheckAutoShutdown(), and the caller acts on the returned TickAction, calling powerOff() when
 * asked. The check itself shows no window and switches nothing off.
 */
#include "services/autoshutdown.h"

#include "base/settings.h"
#include "base/startupsettings.h"
#include "platform/powercontrol.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace autoshutdown
{

std::optional<QTime> parseShutTime(const QString &text)
{
    // The pattern tests the shape only; QTime tests the ranges. "7:05" gives 07:05:00, while
    // "24:00" matches but is no valid time.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

SaveVerdict checkSave(bool armed, const QTime &shutTime, bool everyDay, const QTime &now)
{
    if (!armed)
        return SaveVerdict::Disarm;
    // Without dropping the milliseconds, 22:00:00.400 would count as later than a shutdown time of
    // 22:00:00.
    const QTime nowSeconds(now.hour(), now.minute(), now.second());
    if (nowSeconds > shutTime)
        return SaveVerdict::TimePassed;
    return everyDay ? SaveVerdict::AskEveryDay : SaveVerdict::Save;
}

QString confirmationText(const QString &hhnn)
{
    return QCoreApplication::translate("services", "您确定要每天 ") + hhnn +
           QCoreApplication::translate("services", " 以后关机吗? ") + u'\r' +
           QCoreApplication::translate("services", "如果选择是，则每次在 ") + hhnn +
           QCoreApplication::translate("services", " 后运行本软件就会自动关机!");
}

QString badTimeMessage(const QString &stored)
{
    return QCoreApplication::translate("services", "定时关机未执行：设置文件中的关机时间“") +
           stored + QCoreApplication::translate("services", "”不是有效的时间");
}

void AutoShutdown::load(const StartupSettings &startup)
{
    AutoShutOn = startup.AutoShutOn;
    ShutTime = startup.ShutTime;
    ShutPromptOn = startup.ShutPromptOn;
    ShutOnceOnly = startup.ShutOnceOnly;
    ShutPromptShown = false;
    m_badTimeReported = false;
}

TickAction AutoShutdown::CheckAutoShutdown(const QTime &now, bool held)
{
    TickAction action;
    if (!AutoShutOn)
        return action;
    const std::optional<QTime> shut = parseShutTime(ShutTime);
    if (!shut) {
        action.badTime = !m_badTimeReported;
        m_badTimeReported = true;
        return action;
    }
    const int nowMs = now.msecsSinceStartOfDay();
    const int shutMs = shut->msecsSinceStartOfDay();
    // Worked out anew on every held tick, so the last one decides. For 22:00, a hold ending at
    // 22:10 leaves it true; one ending at 00:10 leaves it false. A new hold also cancels a running
    // grace period.
    if (held) {
        m_heldPastTime = nowMs >= shutMs;
        m_graceFromMs = -1;
        return action;
    }
    // This warning comes even when ShutPromptOn is off or one was already shown.
    if (m_heldPastTime) {
        m_heldPastTime = false;
        m_graceFromMs = nowMs;
        ShutPromptShown = true;
        action.showWarning = true;
        return action;
    }
    if (m_graceFromMs >= 0) {
        constexpr int kDayMs = 24 * 60 * 60 * 1000;
        // Adding a day before the remainder carries the count over midnight: from 23:58 to 00:03
        // gives 300000 ms, exactly five minutes.
        const int elapsed = (nowMs - m_graceFromMs + kDayMs) % kDayMs;
        if (elapsed >= kAfterHoldMinutes * 60 * 1000) {
            m_graceFromMs = -1;
            action.powerOff = true;
        }
        // Returning here keeps the ordinary rule below, whose time has already passed, from
        // cutting the grace period short.
        return action;
    }
    // Five minutes before; below zero for a time before 00:05, which every tick has reached.
    const int warnMs = shutMs - 5 * 60 * 1000;
    if (ShutPromptOn && nowMs >= warnMs && !ShutPromptShown) {
        ShutPromptShown = true;
        action.showWarning = true;
    }
    if (nowMs >= shutMs)
        action.powerOff = true;
    return action;
}

void AutoShutdown::save(Settings &settings, bool armed, const QString &hhnn, bool warn,
                        bool everyDay)
{
    if (!armed) {
        settings.writeAutoshut(false);
        AutoShutOn = false;
        return;
    }
    // All writes come before arm(), so an exception from one of them leaves the fields unchanged.
    settings.writeAlltimes(everyDay);
    settings.writeAutoshut(true);
    settings.writeShuttime(hhnn);
    settings.writeBeforetime(warn);
    arm(hhnn, warn, !everyDay);
    m_badTimeReported = false;
}

bool AutoShutdown::powerOff(Settings &settings, PowerControl &power)
{
    // Written before the request, because the program may be ended as soon as the system accepts
    // it.
    if (ShutOnceOnly) {
        try {
            settings.writeAutoshut(false);
        } catch (const SettingsWriteError &) {
            // The computer goes off all the same; the next run may then shut down again.
        }
    }
    if (power.powerOff())
        return true;
    AutoShutOn = false;
    return false;
}

// Leaves ShutPromptShown alone: after a warning, arming again brings no second ordinary one unless
// setPromptShown(false) is called.
void AutoShutdown::arm(const QString &hhnn, bool warn, bool onceOnly)
{
    AutoShutOn = true;
    ShutTime = hhnn;
    ShutPromptOn = warn;
    ShutOnceOnly = onceOnly;
}

} // namespace autoshutdown
