#pragma once

#include "platform/platformlog.h"

#include <QString>

// Whether the program starts when a user logs on. The entry is named "Speaker" and holds
// the executable's path.
class Autostart
{
public:
    virtual ~Autostart() = default;
    virtual bool isEnabled() = 0;
    // Writes the entry, replacing one that is there; false when it cannot be written.
    virtual bool enable(const QString &exePath) = 0;
    // Removes the entry; true also when there was none.
    virtual bool disable() = 0;
    // Why the last enable() or disable() failed, naming the file or directory.
    virtual QString errorString() const { return QString(); }
};

// The freedesktop.org autostart entry Speaker.desktop, which desktop sessions start at log-on.
class XdgAutostart : public Autostart
{
public:
    // `autostartDir` empty: the user's autostart directory (see defaultDirectory()).
    explicit XdgAutostart(const QString &autostartDir = QString());

    bool isEnabled() override;
    bool enable(const QString &exePath) override;
    bool disable() override;
    QString errorString() const override { return m_error; }

    QString entryPath() const;

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset, empty or relative.
    static QString defaultDirectory();
    // The whole text of the entry for `exePath`.
    static QByteArray entryText(const QString &exePath);
    // `exePath` as the one argument of an Exec key, written as it appears in the file.
    static QString execValue(const QString &exePath);

private:
    QString m_dir;
    QString m_error;
};

class FakeAutostart : public Autostart
{
public:
    explicit FakeAutostart(const QString &dataDir) : m_log(dataDir) {}
    bool isEnabled() override;
    bool enable(const QString &exePath) override;
    bool disable() override;

    QString exePath() const { return m_exePath; }

private:
    PlatformLog m_log;
    bool m_enabled = false;
    QString m_exePath;
};
