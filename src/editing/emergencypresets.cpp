/*
 * Keeps a list of the emergency presets as last read from the store and checks, saves and removes
 * them. save() trims the preset, lets refusal() compare it with that list, writes it, notes the
 * change and reloads. The list must therefore have been loaded by reload() before the check for
 * duplicate names can find anything. Exceptions from the store are turned into message texts by
 * save() and remove(), but pass through reload() to a direct caller.
 */
#include "editing/emergencypresets.h"

#include "editing/changenotes.h"

#include "store/tdm.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>

QString EmergencyPresets::duplicateName(const QString &name)
{
    return QCoreApplication::translate("editing", "已经有名为“%1”的紧急广播").arg(name);
}

QString EmergencyPresets::missingFile(const QString &path)
{
    return QCoreApplication::translate("editing", "声音文件不存在：%1").arg(path);
}

QString EmergencyPresets::deleteQuestion(const QString &name)
{
    return QCoreApplication::translate("editing", "确定要删除紧急广播“%1”吗？").arg(name);
}

EmergencyPresets::EmergencyPresets(TDM &tdm) : m_tdm(tdm) {}

void EmergencyPresets::reload()
{
    m_presets = EmergencyLog::presets(m_tdm.Conn1());
}

QString EmergencyPresets::refusal(const EmergencyPreset &preset) const
{
    const QString name = preset.name.trimmed();
    if (name.isEmpty())
        return kEmptyName;
    // Skipping its own id lets a preset be saved again under its old name. A new one, with id 0,
    // is compared with the stored presets; case counts.
    for (const EmergencyPreset &other : m_presets)
        if (other.id != preset.id && other.name.trimmed() == name)
            return duplicateName(name);
    // An empty path is allowed, as both sounds are optional; a path that names a directory is
    // refused like a missing file.
    for (const QString &file : {preset.soundFile, preset.clearFile}) {
        if (!file.trimmed().isEmpty() && !QFileInfo(file.trimmed()).isFile())
            return missingFile(file.trimmed());
    }
    // Both ends are allowed: 0 and 120 pass, -1 and 121 are refused.
    if (preset.repeatMinutes < 0 || preset.repeatMinutes > kMaxRepeatMinutes)
        return QCoreApplication::translate("editing", "重复间隔应在 0 到 %1 分钟之间")
            .arg(kMaxRepeatMinutes);
    return QString();
}

QString EmergencyPresets::note(const EmergencyPreset &preset)
{
    QStringList notes;
    // Each note needs both the file and the text to be blank; either one alone provides a sound.
    if (preset.soundFile.trimmed().isEmpty() && preset.soundText.trimmed().isEmpty())
        notes << kToneOnlyNote;
    if (preset.clearFile.trimmed().isEmpty() && preset.clearText.trimmed().isEmpty())
        notes << kNoClearNote;
    return notes.join(QLatin1Char('\n'));
}

EmergencyPresets::Result EmergencyPresets::save(EmergencyPreset preset)
{
    // Trimmed before the check, so that the name and paths written are exactly those that were
    // checked.
    preset.name = preset.name.trimmed();
    preset.soundFile = preset.soundFile.trimmed();
    preset.clearFile = preset.clearFile.trimmed();
    const QString why = refusal(preset);
    if (!why.isEmpty())
        return {false, why, preset.id};
    try {
        QString before;
        // The old name must be taken before reload() replaces the list. It stays empty for id 0,
        // and the change is then recorded as a new preset.
        for (const EmergencyPreset &p : std::as_const(m_presets))
            if (p.id == preset.id && preset.id != 0)
                before = p.name;
        EmergencyLog::savePreset(m_tdm.Conn1(), preset);
        changenotes::note(m_tdm,
                          before.isEmpty() ? QStringLiteral("新建紧急广播预案")
                                           : QStringLiteral("修改紧急广播预案"),
                          before, preset.name);
        reload();
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what()), preset.id};
    }
    return {true, QString(), preset.id};
}

QString EmergencyPresets::remove(int id)
{
    try {
        QString name;
        // Looked up for the record while the list still has the preset; an unknown id leaves the
        // name empty and still goes to the store.
        for (const EmergencyPreset &p : std::as_const(m_presets))
            if (p.id == id)
                name = p.name;
        EmergencyLog::removePreset(m_tdm.Conn1(), id);
        changenotes::note(m_tdm, QStringLiteral("删除紧急广播预案"), name, {});
        reload();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
