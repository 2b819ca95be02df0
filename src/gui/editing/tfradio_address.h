#pragma once

#include <QDialog>
#include <QString>

class Dialogs;
class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class RadioAddressFile;

// The editor of the broadcast address list "网络广播地址编辑": the lines of "广播地址.txt",
// saved on request. When it closes, the address on the caret's line becomes
// SelectedStationAddress.
//
// Opened by the entry editor (its button "广播地址…") through chooseStation(), which shows it
// modally over the editor and gives the address chosen:
//     SelectedStationAddress = radioAddress.chooseStation(this);
class TFradio_address : public QDialog
{
    Q_OBJECT
public:
    static inline const char kUnsavedQuestion[] = QT_TR_NOOP("广播地址已修改，是否保存？");
    static inline const char kHint[] =
        QT_TR_NOOP("以下广播地址是在互联网搜到的，您可以在里面增加修改，一行算一个广播，"
                   "改好后点“保存”。本版本的电台条目不出声，不能试听。");

    // Reads the file at once (the creation at start): its lines fill the list.
    TFradio_address(RadioAddressFile &file, Dialogs &dialogs, QWidget *owner = nullptr);

    // Shows the editor modally, over `over` when given; the address on the caret's line when
    // it closed.
    QString chooseStation(QWidget *over = nullptr);
    // The address taken when the editor last closed; empty before.
    QString selectedStationAddress() const { return m_selectedStationAddress; }

    // The list's lines as they stand in the editor (no lines when it is empty).
    QStringList lines() const;

public slots:
    void btn_saveClick();
    void N1Click(); // audition: station entries make no sound in this version
    void N2Click(); // stop: the same

signals:
    // The editor closed with `address` on the caret's line.
    void stationChosen(const QString &address);

protected:
    void showEvent(QShowEvent *event) override;

public:
    void done(int result) override; // every way of closing passes here

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void Memo1Change();
    void showCaretLine();
    void showMemoMenu(const QPoint &at);
    QString caretLine() const;

    QLabel *Label1 = nullptr;
    QPushButton *btn_save = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *m_panel0 = nullptr;
    QLabel *m_panel1 = nullptr;

    RadioAddressFile &m_file;
    Dialogs &m_dialogs;
    QString m_selectedStationAddress;
    // The window it opens over (the main window, the entry editor); not its parent.
    QWidget *m_owner = nullptr;
};
