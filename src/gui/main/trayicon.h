#pragma once

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The notification-area icon with its menu PopupMenu4. The program keeps running when the
// desktop has no notification area; the window then stays the only way in.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QWidget &window, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon (tip "Tolvane"); false when there is no notification area, in which
    // case the icon still counts as added and appears if the desktop gets one later.
    bool add();
    // Removes the icon; removing it again does nothing.
    void remove();
    bool isAdded() const { return m_added; }

    void N5Click();  // show the window
    void N18Click(); // hide the window; only the tray icon remains
    void iconclick(QSystemTrayIcon::ActivationReason reason);

    // While the bell system is paused the icon wears a red pause badge and the tip says so.
    static inline const QString kTip = QStringLiteral("Tolvane");
    static inline const char kPausedTip[] = QT_TR_NOOP("Tolvane - 打铃已暂停");
    void setBellSystemOn(bool on);
    QString toolTip() const;
    QIcon icon() const;

    // While an emergency runs the icon is red and the tip names it; empty `name`: none runs.
    void setEmergency(const QString &name);
    std::function<void()> onEmergency; // NEmergency "紧急广播"
    std::function<void()> onHelp;      // N3
    std::function<void()> onExit;      // N7

    // A bell that did not sound: the warning icon with `tip` as its tooltip, and while it is
    // raised a message balloon the first time only. Off: the program's icon and tip again.
    void setSoundWarning(bool on, const QString &tip = QString());
    bool soundWarning() const { return m_soundWarning; }
    int messagesShown() const { return m_messagesShown; }
    // The "播放记录" item of the menu.
    std::function<void()> onPlayLog;

private:
    // The menu belongs to the window and is found there by its object name PopupMenu4; the
    // actions carry their member names too.
    QMenu *PopupMenu4;
    QAction *N5;
    QAction *N18;
    QAction *N3;
    QAction *N7;
    QAction *NPlayLog;
    QAction *NEmergency;
    QString m_emergency;
    QWidget &m_window;
    QSystemTrayIcon *m_icon;
    bool m_added = false;
    void refreshIcon();

    bool m_soundWarning = false;
    QString m_warningTip;
    bool m_bellSystemOn = true;
    int m_messagesShown = 0;
};
