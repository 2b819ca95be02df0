#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Settings;

// The password prompt shown before every guarded command. Callers run it modally and go on
// only when PasswordAccepted is set afterwards.
class Tf_password : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_password(const Settings &settings, QWidget *parent = nullptr);

    // Makes `field` a password field that masks every character with "*", as every password
    // field of the program does (the style's own mask would be another character).
    static void maskPassword(QLineEdit *field);

    // Shows the prompt modally; the value of PasswordAccepted when it closed.
    bool prompt();

    bool PasswordAccepted = false;

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void Edit1KeyDown(); // Enter in the field

private:
    void FormShow();

    // The controls, found from outside by their member names as object names.
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    const Settings &m_settings;
};
