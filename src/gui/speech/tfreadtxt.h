#pragma once

#include <QDialog>
#include <functional>

class Dialogs;
class PlayerEngine;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QToolButton;
class Settings;
class SpeechVoice;
class TextReader;

// The speech setup window "语音朗读初始化": choose a voice, a rate and a volume, try them on a
// text, and keep the choice. It lives from start to exit and is the live holder of the speech
// settings: every change of its voice list or bars is handed to the text reader at once, and
// closing it stores the choice and makes speech ready.
// UI thread only. It speaks through its own voice object, not the reader's.
class TFreadtxt : public QDialog
{
    Q_OBJECT
public:
    // Runs FormCreate: loads the stored choice.
    TFreadtxt(SpeechVoice &voice, Settings &settings, TextReader &reader, PlayerEngine &engine,
              Dialogs &dialogs, QWidget *parent = nullptr);

    // Where the open-file button gets its path; by default a file dialog. Tests replace it.
    std::function<QString()> chooseTextFile;

    void FormCreate();
    void SpeedButton5Click(); // "语音初始化": list the voices again
    void SpeedButton1Click(); // open a text file into Memo1
    void Sb_readClick();      // read Memo1 aloud, without waiting
    void SpeedButton4Click(); // stop reading at once
    void TrackBar2Change();   // rate
    void TrackBar1Change();   // volume
    void FormClose();

    void done(int result) override; // every way of closing the window passes here

private:
    void fillVoices(const QString &wanted);
    void handSettingsToReader();
    void showEngineError(const std::exception &e);

    // The controls, found from outside by their member names as object names.
    QComboBox *flatCombobox1;
    QSlider *TrackBar2; // rate -10..15
    QSlider *TrackBar1; // volume 0..100
    QLabel *StaticText4;
    QLabel *StaticText5;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton1;
    QToolButton *Sb_read;
    QToolButton *SpeedButton4;
    QPlainTextEdit *Memo1;
    QLabel *helpText;

    SpeechVoice &m_voice;
    Settings &m_settings;
    TextReader &m_reader;
    PlayerEngine &m_engine;
    Dialogs &m_dialogs;
};
