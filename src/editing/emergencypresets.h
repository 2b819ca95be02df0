#pragma once

#include "store/emergencystore.h"

#include <QList>
#include <QString>

class TDM;

// The emergency presets as their editor window shows them: the list, the checks a preset must
// pass before it is saved, and what the editor says of a preset that is allowed but unusual.
// Widget-free; every store call is bound. UI thread only.
class EmergencyPresets
{
public:
    static constexpr int kMaxRepeatMinutes = 120;
    static inline const QString kEmptyName = QStringLiteral("请输入紧急广播的名称");
    static inline const QString kToneOnlyNote =
        QStringLiteral("没有声音文件也没有朗读文字：将播放内置的警报音");
    static inline const QString kNoClearNote =
        QStringLiteral("没有解除警报的声音：解除后铃声立即恢复");
    static QString duplicateName(const QString &name); // "已经有名为“…”的紧急广播"
    static QString missingFile(const QString &path);   // "声音文件不存在：…"
    static QString deleteQuestion(const QString &name);

    explicit EmergencyPresets(TDM &tdm);

    // Reads the presets again, in their order; throws StoreError when the table cannot be read.
    void reload();
    const QList<EmergencyPreset> &presets() const { return m_presets; }

    // Why `preset` cannot be saved (the name empty or another preset's, a named file that is
    // not there, a repetition out of 0..kMaxRepeatMinutes); empty when it can. The name is
    // compared without its surrounding blanks.
    QString refusal(const EmergencyPreset &preset) const;
    // What the editor says of a preset that can be saved: that only the tone will sound, that
    // the all-clear is silent. Empty when there is nothing to say.
    static QString note(const EmergencyPreset &preset);

    struct Result {
        bool ok = false;
        QString message; // why not; empty when saved
        int id = 0;      // the saved preset's id
    };
    // Checks and writes `preset` (new when its id is 0), with its name trimmed, then reloads.
    // A store error is reported as the message; nothing is half-written.
    Result save(EmergencyPreset preset);
    // Removes the preset `id`, then reloads; the message when the store refused.
    QString remove(int id);

private:
    TDM &m_tdm;
    QList<EmergencyPreset> m_presets;
};
