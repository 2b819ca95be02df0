/*
 * Builds the window that sets up text-to-speech and carries its values between the controls, the
 * stored settings, the trial voice and the text reader. The constructor makes the controls,
 * connects them and then runs FormCreate, which fills them from the settings. Later changes of
 * voice, rate or volume go through handSettingsToReader, while a trial reading gives the same
 * three values to m_voice. Both get the voice as its row in the box, so the rows must keep the
 * order of GetVoices. Closing runs through done to FormClose, where the settings are written.
 */
#include "gui/speech/tfreadtxt.h"

#include "audio/playerengine.h"
#include "base/settings.h"
#include "base/textencoding.h"
#include "platform/dialogs.h"
#include "speech/sentencesplit.h"
#include "speech/speechvoice.h"
#include "speech/textreader.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

QSlider *makeBar(int min, int max, int position, const QString &hint, QWidget *parent)
{
    auto *bar = new QSlider(Qt::Horizontal, parent);
    // The range comes before the position: a QSlider starts at 0 to 99 and clamps what it is
    // given, so a position outside that would be cut if it were set first.
    bar->setRange(min, max);
    bar->setValue(position);
    bar->setToolTip(hint);
    bar->setTickPosition(QSlider::NoTicks);
    // The range from the minimum to the position is drawn as selected.
    bar->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: palette(mid); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: palette(highlight); border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 10px; margin: -6px 0; border-radius: 3px;"
        " background: palette(button); border: 1px solid palette(dark); }"));
    return bar;
}

QToolButton *makeButton(const QIcon &icon, const QString &hint, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

TFreadtxt::TFreadtxt(SpeechVoice &voice, Settings &settings, TextReader &reader,
                     PlayerEngine &engine, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_voice(voice), m_settings(settings), m_reader(reader), m_engine(engine),
      m_dialogs(dialogs)
{
    setWindowTitle(tr("语音朗读初始化"));
    setModal(true);

    flatCombobox1 = new QComboBox(this);
    flatCombobox1->setEditable(false);
    flatCombobox1->setMinimumWidth(260);
    TrackBar2 = makeBar(-10, 15, 2, tr("拖动改变语速"), this);
    TrackBar1 = makeBar(0, 100, 95, tr("拖动改变音量"), this);
    StaticText4 = new QLabel(QStringLiteral("0"), this);
    StaticText5 = new QLabel(QStringLiteral("95"), this);
    for (QLabel *number : {StaticText4, StaticText5})
        number->setMinimumWidth(28);

    SpeedButton5 = new QToolButton(this);
    SpeedButton5->setText(tr("语音初始化"));
    SpeedButton1 =
        makeButton(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("打开文件"), this);
    Sb_read = makeButton(style()->standardIcon(QStyle::SP_MediaPlay), tr("朗读"), this);
    SpeedButton4 = makeButton(style()->standardIcon(QStyle::SP_MediaPause), tr("停顿朗读"), this);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumHeight(160);

    helpText = new QLabel(this);
    helpText->setWordWrap(true);
    QFont helpFont;
    helpFont.setFamilies(
        {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    helpFont.setPixelSize(13);
    helpText->setFont(helpFont);
    helpText->setText(
        tr("要让电脑播报语音，请先按“语音初始化”按钮。电脑上没有安装语音库时无法朗读。"
           "初始化以后，选择语音引擎，调好语速和音量即可；关闭本窗口时，朗读参数会自动保存。"
           "如果初始化失败，请与技术支持联系。"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("语音引擎:"), this), 0, 0);
    grid->addWidget(flatCombobox1, 0, 1, 1, 2);
    grid->addWidget(SpeedButton5, 0, 3);
    grid->addWidget(new QLabel(tr("语速:"), this), 1, 0);
    grid->addWidget(TrackBar2, 1, 1, 1, 2);
    grid->addWidget(StaticText4, 1, 3);
    grid->addWidget(new QLabel(tr("音量:"), this), 2, 0);
    grid->addWidget(TrackBar1, 2, 1, 1, 2);
    grid->addWidget(StaticText5, 2, 3);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(Sb_read);
    buttons->addWidget(SpeedButton4);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(Memo1, 1);
    layout->addWidget(helpText);
    resize(460, 420);
    flatCombobox1->setObjectName(QStringLiteral("flatCombobox1"));
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    StaticText4->setObjectName(QStringLiteral("StaticText4"));
    StaticText5->setObjectName(QStringLiteral("StaticText5"));
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    Sb_read->setObjectName(QStringLiteral("Sb_read"));
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    helpText->setObjectName(QStringLiteral("helpText"));

    // A cancelled dialog gives an empty string, which SpeedButton1Click takes as no choice.
    chooseTextFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), tr("文本文件(*.TXT)"));
    };

    // The connections are made before FormCreate runs, so a stored rate or volume that differs
    // from the bar's starting position passes through the change handler and updates its label.
    // Memo1 is still empty then, so there is nothing to read aloud.
    connect(SpeedButton5, &QToolButton::clicked, this, &TFreadtxt::SpeedButton5Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFreadtxt::SpeedButton1Click);
    connect(Sb_read, &QToolButton::clicked, this, &TFreadtxt::Sb_readClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFreadtxt::SpeedButton4Click);
    connect(TrackBar2, &QSlider::valueChanged, this, &TFreadtxt::TrackBar2Change);
    connect(TrackBar1, &QSlider::valueChanged, this, &TFreadtxt::TrackBar1Change);
    connect(flatCombobox1, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TFreadtxt::handSettingsToReader);

    FormCreate();
}

void TFreadtxt::showEngineError(const std::exception &e)
{
    m_dialogs.ShowError(QString::fromUtf8(e.what()));
}

// Reads all three controls anew, so a handler for one of them need not know the others. While the
// voice box is empty the index handed over is -1.
void TFreadtxt::handSettingsToReader()
{
    m_reader.setSpeechSettings(flatCombobox1->currentIndex(), TrackBar2->value(),
                               TrackBar1->value());
}

// Rebuilds the voice box and selects the row whose description equals `wanted`. The box's signal
// is blocked meanwhile, so the caller must run handSettingsToReader afterwards, as FormCreate and
// SpeedButton5Click do.
void TFreadtxt::fillVoices(const QString &wanted)
{
    QList<SpeechVoice::Voice> voices;
    try {
        voices = m_voice.GetVoices();
    } catch (const SpeechError &e) {
        // `voices` is still empty after a failure, so the code below clears the box and no rows of
        // an earlier listing remain.
        showEngineError(e);
    }
    // Clearing the box, adding the first row and selecting one can each change the current index;
    // unblocked, each change would hand the reader an index from a half-built list.
    const QSignalBlocker block(flatCombobox1);
    flatCombobox1->clear();
    // Without the wanted voice, the Mandarin one: the engine's first voice is seldom what a
    // Chinese building wants to hear.
    int selected = TextReader::mandarinOrFirst(voices);
    for (int i = 0; i < voices.size(); ++i) {
        flatCombobox1->addItem(voices[i].description);
        if (voices[i].description == wanted)
            selected = i; // the last match wins
    }
    flatCombobox1->setCurrentIndex(selected);
}

// Without a stored speaker the engine is not asked for its voices and the bars keep the
// constructor's 2 and 95; the box stays empty until SpeedButton5 is pressed.
void TFreadtxt::FormCreate()
{
    const QString speaker = m_settings.readSpeaker();
    if (!speaker.isEmpty()) {
        fillVoices(speaker);
        // The slider clamps a stored number to its range: a stored rate of 20 would arrive as 15.
        TrackBar2->setValue(m_settings.readRate());
        TrackBar1->setValue(m_settings.readVolume());
    }
    handSettingsToReader();
}

// Selects the stored speaker again, so a row chosen since the last save is given up. The bars keep
// their positions.
void TFreadtxt::SpeedButton5Click()
{
    fillVoices(m_settings.readSpeaker());
    handSettingsToReader();
}

void TFreadtxt::SpeedButton1Click()
{
    // Calling an empty std::function would throw, so an unset chooser counts as a cancelled
    // choice.
    const QString path = chooseTextFile ? chooseTextFile() : QString();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_dialogs.ShowError(TextReader::cannotReadMessage(path, file.errorString()));
        return;
    }
    Memo1->setPlainText(textencoding::decode(file.readAll()).text);
}

// The bar handlers call this too, so it has to cope with having nothing to read: blank text ends
// it before the engine is asked, and a refusal by the engine ends it before the voice is touched.
void TFreadtxt::Sb_readClick()
{
    const QString text = Memo1->toPlainText();
    if (isBlankText(text) || m_engine.refuseByHand())
        return;
    try {
        // These three come before manual play is switched on, so a SpeechError from any of them
        // leaves the engine's flag as it was.
        m_voice.SetVoice(flatCombobox1->currentIndex());
        m_voice.SetRate(TrackBar2->value());
        m_voice.SetVolume(TrackBar1->value());
        Memo1->moveCursor(QTextCursor::Start);
        m_engine.setManualPlayOn(true);
        m_voice.SpeakAsync(text);
    } catch (const SpeechError &e) {
        showEngineError(e);
    }
}

void TFreadtxt::SpeedButton4Click()
{
    m_voice.Purge();
}

// Restarts the reading so that the new rate is heard: Purge stops the current speech and
// Sb_readClick begins the text again from its start. It also starts a reading when none was
// running. A slider reports values during a drag, so going from 2 to 5 can restart up to three
// times.
void TFreadtxt::TrackBar2Change()
{
    StaticText4->setText(QString::number(TrackBar2->value()));
    handSettingsToReader();
    m_voice.Purge();
    Sb_readClick();
}

void TFreadtxt::TrackBar1Change()
{
    StaticText5->setText(QString::number(TrackBar1->value()));
    // The reader gets the new volume even when Memo1 is blank and Sb_readClick returns at once.
    handSettingsToReader();
    m_voice.Purge();
    Sb_readClick();
}

// With no voice listed or selected nothing is written and speech is not made ready, so closing
// after a failed listing keeps the earlier stored choice.
void TFreadtxt::FormClose()
{
    const int index = flatCombobox1->currentIndex();
    if (flatCombobox1->count() == 0 || index < 0)
        return;
    try {
        // The description is stored rather than the row, because fillVoices looks the voice up by
        // description and rows may shift between listings.
        m_settings.writeSpeaker(flatCombobox1->currentText());
        m_settings.writeRate(TrackBar2->value());
        m_settings.writeVolume(TrackBar1->value());
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        // Leaving here skips setSpeechReady, so a failed save does not make speech ready.
        return;
    }
    // The reader has the current values before it is told that speech is ready.
    handSettingsToReader();
    m_reader.setSpeechReady(true);
}

void TFreadtxt::done(int result)
{
    // Runs before QDialog::done hides the window, so an error box appears while it is still open.
    // The window closes whether or not the save worked.
    FormClose();
    QDialog::done(result);
}
