#pragma once

#include "store/zonetables.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <thread>

class Dialogs;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class TDM;

// What the zone tab works with besides the store; all of it outlives the tab.
struct ZonesPageHooks {
    // The sound server's outputs, sink name to description (an empty name: none answered). It
    // may block: the tab runs it on a thread of its own.
    std::function<QList<QPair<QString, QString>>()> listOutputs;
    // The zones were changed in the store: the players take the new set-up; the outputs'
    // descriptions as last listed go with it.
    std::function<void(const QHash<QString, QString> &)> zonesChanged;
    // The test tone in one zone.
    std::function<void(int zoneId)> testTone;
};

// The tab "广播分区": the loudspeaker zones and their groups. Left the zones, each with its
// output (the sound server's sinks by description, stored by sink name), its volume and a test
// tone; right the groups, each a set of zones ticked in a list. "全部" is built in and not
// listed. Every change is written at once and reaches the players at once; the first change
// after the tab is shown asks for the password.
class ZonesPage : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kNote = QStringLiteral(QT_TRANSLATE_NOOP(
        "ZonesPage",
        "“全部”就是所有区域，无需添加。没有选择区域的项目仍在默认输出（本机声卡）播放。"));
    static inline const QString kListing =
        QStringLiteral(QT_TRANSLATE_NOOP("ZonesPage", "正在读取输出列表…"));
    static inline const QString kDefaultOutput =
        QStringLiteral(QT_TRANSLATE_NOOP("ZonesPage", "默认输出（本机声卡）"));

    ZonesPage(TDM &tdm, Dialogs &dialogs, std::function<bool()> askPassword, ZonesPageHooks hooks,
              QWidget *parent = nullptr);
    ~ZonesPage() override;

    // Reads the zones again and lists the outputs anew (on a thread of its own); the password
    // is asked again at the next change.
    void FormShow();
    bool listing() const { return m_listing; }

    // The buttons' work, with the name given (the buttons ask for it in a box).
    void addZone(const QString &name);
    void renameZone(const QString &name);
    void removeZone();
    void setZoneOutput(const QString &sink);
    void setZoneVolume(int volume);
    void testZone();
    void addGroup(const QString &name);
    void renameGroup(const QString &name);
    void removeGroup();
    void setGroupMember(int zoneId, bool member);

    const ZoneSetup &setup() const { return m_setup; }
    // The zone and the group chosen in the lists; 0 for none.
    int currentZone() const;
    int currentGroup() const;
    void selectZone(int zoneId);
    void selectGroup(int groupId);

    // The name box of the add and rename buttons; a dialog unless a test puts its answer in.
    std::function<QString(const QString &title, const QString &current)> askName;

signals:
    // The output list came back from its thread.
    void outputsListed();

private:
    bool unlock();
    void reload(int selectZone, int selectGroup);
    void showZone();
    void showGroup();
    void fillOutputs();
    void nameZoneItems();
    QString outputText(const QString &sink) const;
    void changed();
    bool nameProblem(const QString &name, int exceptZone, int exceptGroup);
    void storeCall(const std::function<void(QSqlDatabase &)> &write);

    TDM &m_tdm;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
    ZonesPageHooks m_hooks;
    ZoneSetup m_setup;
    QList<QPair<QString, QString>> m_outputs;
    bool m_unlocked = false;
    bool m_listing = false;
    bool m_filling = false;
    std::thread m_lister;

    QListWidget *ZoneList;
    QPushButton *AddZoneButton;
    QPushButton *RenameZoneButton;
    QPushButton *RemoveZoneButton;
    QGroupBox *ZoneBox;
    QComboBox *OutputCombo;
    QLabel *OutputState;
    QSlider *VolumeSlider;
    QSpinBox *VolumeSpin;
    QPushButton *TestButton;
    QListWidget *GroupList;
    QPushButton *AddGroupButton;
    QPushButton *RenameGroupButton;
    QPushButton *RemoveGroupButton;
    QListWidget *MemberList;
    QLabel *NoteLabel;
};
