#pragma once

#include "app/program.h"
#include "base/settings.h"
#include "gui/services/tf_password.h"
#include "namedchild.h"
#include "platform/clock.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The whole program in this process, over fakes: a private data directory, scripted message
// boxes, a clock that moves only when told, a scripted audio library and speech engines.
struct ProgramRig {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock *clock = nullptr;
    FakeAudioLibrary *audio = nullptr;
    FakeSpeechVoice *voice = nullptr; // the reader's voice
    // Runs on the scripted audio library before the program starts (a failing Init, say).
    std::function<void(FakeAudioLibrary &)> scriptAudio;
    std::unique_ptr<Program> program;
    bool remoteControl = false; // the control socket, in the XDG_RUNTIME_DIR the test set

    QString dataDir() const { return dir.path() + "/"; }
    QString path(const QString &name) const { return dataDir() + name; }

    Program::StartResult start(const QDateTime &now = QDateTime(QDate(2026, 1, 5), QTime(8, 0)))
    {
        ProgramOptions o;
        o.dataDirectory = dir.path();
        auto c = std::make_unique<ManualClock>(now);
        clock = c.get();
        o.clock = std::move(c);
        o.dialogs = &dialogs;
        auto a = std::make_unique<FakeAudioLibrary>();
        audio = a.get();
        if (scriptAudio)
            scriptAudio(*a);
        o.audio = std::move(a);
        auto v = std::make_unique<FakeSpeechVoice>();
        voice = v.get();
        o.voice = std::move(v);
        o.setupVoice = std::make_unique<FakeSpeechVoice>();
        o.installSessionEnd = false;
        o.remoteControl = remoteControl;
        program = std::make_unique<Program>(std::move(o));
        return program->start();
    }

    // Runs `command`, which opens the password prompt, and answers it with `typed`; a wrong
    // password is followed by "退出", as a user would give up.
    void withPassword(const QString &typed, const std::function<void()> &command)
    {
        Tf_password *prompt = program->passwordDialog();
        // Found here: a lookup that throws must not do so inside the event loop.
        QLineEdit *field = testsupport::child<QLineEdit>(prompt, "Edit1");
        QPushButton *leave = testsupport::child<QPushButton>(prompt, "Button2");
        QTimer::singleShot(0, prompt, [prompt, field, leave, typed] {
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
            if (prompt->isVisible())
                leave->click();
        });
        command();
    }

    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
