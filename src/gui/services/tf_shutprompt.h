#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The warning five minutes before the automatic shutdown: stays on top, does not wait for
// an answer, and its button only closes it.
class Tf_shutprompt : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_shutprompt(QWidget *parent = nullptr);

private:
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *Button1;
};
