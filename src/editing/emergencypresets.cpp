#include "editing/emergencypresets.h"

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
    for (const EmergencyPreset &other : m_presets)
        if (other.id != preset.id && other.name.trimmed() == name)
            return duplicateName(name);
    for (const QString &file : {preset.soundFile, preset.clearFile}) {
        if (!file.trimmed().isEmpty() && !QFileInfo(file.trimmed()).isFile())
            return missingFile(file.trimmed());
    }
    if (preset.repeatMinutes < 0 || preset.repeatMinutes > kMaxRepeatMinutes)
        return QCoreApplication::translate("editing", "重复间隔应在 0 到 %1 分钟之间")
            .arg(kMaxRepeatMinutes);
    return QString();
}

QString EmergencyPresets::note(const EmergencyPreset &preset)
{
    QStringList notes;
    if (preset.soundFile.trimmed().isEmpty() && preset.soundText.trimmed().isEmpty())
        notes << kToneOnlyNote;
    if (preset.clearFile.trimmed().isEmpty() && preset.clearText.trimmed().isEmpty())
        notes << kNoClearNote;
    return notes.join(QLatin1Char('\n'));
}

EmergencyPresets::Result EmergencyPresets::save(EmergencyPreset preset)
{
    preset.name = preset.name.trimmed();
    preset.soundFile = preset.soundFile.trimmed();
    preset.clearFile = preset.clearFile.trimmed();
    const QString why = refusal(preset);
    if (!why.isEmpty())
        return {false, why, preset.id};
    try {
        EmergencyLog::savePreset(m_tdm.Conn1(), preset);
        reload();
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what()), preset.id};
    }
    return {true, QString(), preset.id};
}

QString EmergencyPresets::remove(int id)
{
    try {
        EmergencyLog::removePreset(m_tdm.Conn1(), id);
        reload();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
