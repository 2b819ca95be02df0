/*
 * Creates the save button the settings pages share. The parent owns it and supplies the style for
 * its icon, so it must not be null; the caller connects the click.
 */
#include "gui/services/savebutton.h"

#include <QCoreApplication>
#include <QStyle>
#include <QToolButton>

QToolButton *makeSaveButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_DialogSaveButton));
    button->setText(QCoreApplication::translate("SaveButton", "保存"));
    button->setToolTip(QCoreApplication::translate("SaveButton", "保存"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMinimumWidth(80);
    return button;
}
