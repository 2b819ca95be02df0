/*
 * Shows a fixed warning text with an icon and one button. The window holds no timer and starts no
 * shutdown itself; whoever creates it decides when it appears.
 */
#include "gui/services/tf_shutprompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

Tf_shutprompt::Tf_shutprompt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(tr("关机提醒"));
    setModal(false);
    Label1 = new QLabel(tr("警告:"), this);
    Label2 = new QLabel(tr("计算机将在五分钟之后自动关机，"), this);
    Label3 = new QLabel(tr("请保存自己的资料，以免丢失!"), this);
    Button1 = new QPushButton(tr("确 定"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Button1->setObjectName(QStringLiteral("Button1"));
    // The heading is scaled from the font in use, so it follows the desktop's text size: 10 points
    // become 13.
    QFont big = Label1->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setStyleSheet(QStringLiteral("color: #c00000;"));

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    auto *texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    texts->addWidget(Label3);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // close() hides the window without deleting it, since WA_DeleteOnClose is not set here.
    // Whoever created it remains responsible for its lifetime.
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
}
