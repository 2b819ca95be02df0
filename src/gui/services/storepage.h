#pragma once

#include <QWidget>

#include <functional>
#include <thread>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class Settings;
struct StoreSettings;

// The tab "共享数据库": where the timetables are kept ([Store] of setinfo.ini), saved for the
// next start, and "测试连接", which tries the values as they stand in the fields. The password
// is never asked for here: it stays in the client's password file or in TOLVANE_DB_PASSWORD.
// The test runs on a thread of its own, so the window never waits for a server.
class StorePage : public QWidget
{
    Q_OBJECT
public:
    static inline const char kSaved[] = QT_TR_NOOP("保存成功! 重新启动程序后使用新的数据库。");
    static inline const char kTesting[] = QT_TR_NOOP("正在连接，请稍候…");
    static inline const char kNote[] =
        QT_TR_NOOP("更改在重新启动程序后生效。密码不在此填写：请放在 ~/.pgpass（权限 600）"
                   "或环境变量 TOLVANE_DB_PASSWORD 中。");

    StorePage(Settings &settings, Dialogs &dialogs, std::function<bool()> askPassword,
              QWidget *parent = nullptr);
    ~StorePage() override;

    // The fields from the stored values, each time the dialog is shown (not during a test).
    void FormShow();
    void SaveClick();
    // "测试连接": the check of --check-store on the fields' values, off the UI thread.
    void TestClick();
    bool testing() const { return m_testing; }

signals:
    // A test ended; its verdict is in the result line.
    void tested(bool reached);

private:
    StoreSettings fields() const;
    void engineChanged();
    void showResult(bool reached, const QString &verdict);

    QComboBox *ComboEngine;
    QLineEdit *EditHost;
    QSpinBox *SpinStorePort;
    QLineEdit *EditDbname;
    QLineEdit *EditUser;
    QComboBox *ComboSslmode;
    QLineEdit *EditSite;
    QLabel *LabelStoreNote;
    QLabel *LabelResult;
    QPushButton *ButtonTest;
    QToolButton *StoreSaveButton;

    Settings &m_settings;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
    QString m_dataDir;
    bool m_testing = false;
    std::thread m_test;
};
