/*
 * Shows the stored start volume on a slider from 0 to 100 and writes it back only when the save
 * button is clicked. Moving the slider changes nothing but the figure beside it, and FormShow
 * drops an unsaved position by reading the settings again.
 */
#include "gui/services/volumepage.h"

#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

VolumePage::VolumePage(Settings &settings, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs)
{
    TrackBar4 = new QSlider(Qt::Horizontal, this);
    TrackBar4->setRange(0, 100);
    TrackBar4->setTickPosition(QSlider::NoTicks);
    TrackBar4->setToolTip(tr("音量"));
    // Set before the signals are connected, so Label3 gets its matching "90/100" by hand below.
    TrackBar4->setValue(90);
    Label1 = new QLabel(QStringLiteral("0"), this);
    Label3 = new QLabel(QStringLiteral("90/100"), this);
    Label3->setMinimumWidth(50);
    Label4 = new QLabel(tr("此处音量是指运行本软件时设置电脑的音量"), this);
    Label4->setWordWrap(true);
    SpeedButton2 = makeSaveButton(this, QStringLiteral("SpeedButton2"));
    TrackBar4->setObjectName(QStringLiteral("TrackBar4"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4->setObjectName(QStringLiteral("Label4"));

    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(TrackBar4, 1);
    row->addWidget(Label3);
    row->addWidget(SpeedButton2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(Label4);

    connect(TrackBar4, &QSlider::valueChanged, this, &VolumePage::TrackBar4Change);
    connect(SpeedButton2, &QToolButton::clicked, this, &VolumePage::SpeedButton2Click);
}

void VolumePage::FormShow()
{
    // readVoice() already takes a value above 100 as 100.
    TrackBar4->setValue(m_settings.readVoice());
    // Called directly because the slider sends no valueChanged when the stored value equals the
    // one it already has.
    TrackBar4Change(TrackBar4->value());
}

void VolumePage::TrackBar4Change(int value)
{
    Label3->setText(QString::number(value) + QStringLiteral("/100"));
}

void VolumePage::SpeedButton2Click()
{
    try {
        m_settings.writeVoice(TrackBar4->value());
    } catch (const SettingsWriteError &e) {
        // After a failed write the method ends here, so the success message cannot follow the
        // error. The slider keeps its position for another try.
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    m_dialogs.ShowMessageInfo(tr("保存成功!"));
}
