#pragma once

#include <QString>

class QToolButton;
class QWidget;

// The settings tabs' save button: the save picture, the hint "保存" and, so that nobody has
// to guess what the picture means, the word beside it.
QToolButton *makeSaveButton(QWidget *parent, const QString &name);
