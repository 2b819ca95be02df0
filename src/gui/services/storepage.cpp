/*
 * Builds the form for the choice of database, fills it from the stored settings, and writes it
 * back or tries it out. Values travel from m_settings to the widgets in FormShow and from the
 * widgets to a StoreSettings in fields(), which saving and testing share. A test works on copies
 * in the thread m_test and hands its answer to showResult through queueCall. m_testing marks the
 * time between the two: it holds off a second test and keeps FormShow from overwriting the fields.
 */
#include "gui/services/storepage.h"

#include "base/queuedcall.h"
#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "platform/dialogs.h"
#include "store/pgstore.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// The order here is also the order of the entries in ComboSslmode, so an index found in this list
// can be used in the box: "require" is 4 in both. The first entry stands for no explicit choice
// and is the fallback for a mode that is not listed.
const QStringList kSslModes = {QString(),
                               QStringLiteral("disable"),
                               QStringLiteral("allow"),
                               QStringLiteral("prefer"),
                               QStringLiteral("require"),
                               QStringLiteral("verify-ca"),
                               QStringLiteral("verify-full")};

// The parent owns the field. The object name is set from Latin-1, so `name` has to stay within
// that set.
QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(200);
    return edit;
}
} // namespace

// The data directory is the absolute path of the folder that holds the settings file, worked out
// once here and handed to each test.
StorePage::StorePage(Settings &settings, Dialogs &dialogs, std::function<bool()> askPassword,
                     QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs),
      m_askPassword(std::move(askPassword)), m_dataDir(QFileInfo(settings.path()).absolutePath())
{
    ComboEngine = new QComboBox(this);
    ComboEngine->setObjectName(QStringLiteral("ComboEngine"));
    // The engine's identifier is kept as item data, apart from the translated caption, and
    // fields() reads it from there. The position counts too: FormShow and engineChanged take index
    // 1 to be the server, so the two entries must keep their order.
    ComboEngine->addItem(tr("本机文件 (SQLite)"), StoreSettings::kSqlite);
    ComboEngine->addItem(tr("共享服务器 (PostgreSQL)"), StoreSettings::kPostgresql);
    EditHost = lineEdit(this, "EditHost");
    EditHost->setPlaceholderText(tr("默认: 本机"));
    SpinStorePort = new QSpinBox(this);
    SpinStorePort->setObjectName(QStringLiteral("SpinStorePort"));
    SpinStorePort->setRange(1, 65535);
    EditDbname = lineEdit(this, "EditDbname");
    EditUser = lineEdit(this, "EditUser");
    EditUser->setPlaceholderText(tr("默认: 系统用户名"));
    ComboSslmode = new QComboBox(this);
    ComboSslmode->setObjectName(QStringLiteral("ComboSslmode"));
    for (const QString &mode : kSslModes)
        ComboSslmode->addItem(mode.isEmpty() ? tr("(默认)") : mode, mode);
    EditSite = lineEdit(this, "EditSite");
    EditSite->setPlaceholderText(tr("本打铃电脑的名称"));
    LabelStoreNote = new QLabel(tr(kNote), this);
    LabelStoreNote->setObjectName(QStringLiteral("LabelStoreNote"));
    LabelStoreNote->setWordWrap(true);
    LabelResult = new QLabel(this);
    LabelResult->setObjectName(QStringLiteral("LabelResult"));
    LabelResult->setWordWrap(true);
    LabelResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ButtonTest = new QPushButton(tr("测试连接"), this);
    ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
    StoreSaveButton = makeSaveButton(this, QStringLiteral("StoreSaveButton"));

    auto *grid = new QGridLayout;
    // Each pair of caption and field takes two grid columns: column 1 puts its caption in grid
    // column 2 and its field in grid column 3.
    const auto add = [&](int row, int column, const QString &caption, QWidget *field) {
        grid->addWidget(new QLabel(caption, this), row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
    };
    add(0, 0, tr("数据库"), ComboEngine);
    add(0, 1, tr("本机名称"), EditSite);
    add(1, 0, tr("服务器"), EditHost);
    add(1, 1, tr("端口"), SpinStorePort);
    add(2, 0, tr("数据库名"), EditDbname);
    add(2, 1, tr("用户"), EditUser);
    add(3, 0, QStringLiteral("SSL"), ComboSslmode);
    // Grid columns 1 and 3 hold the fields, so spare width goes to them in the ratio 3 to 2 and
    // the captions stay narrow.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonTest);
    buttons->addStretch();
    buttons->addWidget(StoreSaveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(LabelStoreNote);
    layout->addWidget(LabelResult);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(ComboEngine, &QComboBox::currentIndexChanged, this, &StorePage::engineChanged);
    connect(ButtonTest, &QPushButton::clicked, this, &StorePage::TestClick);
    connect(StoreSaveButton, &QToolButton::clicked, this, &StorePage::SaveClick);
    // Comes last because it writes to the widgets made above.
    FormShow();
}

// Destroying a std::thread that is still joinable ends the program, so the join is required. It
// also keeps this object alive for as long as the worker uses `this`.
StorePage::~StorePage()
{
    // A test in progress ends within the connection timeout; its answer is then dropped.
    if (m_test.joinable())
        m_test.join();
}

void StorePage::FormShow()
{
    // During a test the fields keep the values being tried and the result line keeps its waiting
    // text.
    if (m_testing)
        return;
    const StoreSettings store = m_settings.readStore();
    // An engine the program refuses shows as the default; saving writes a valid one.
    ComboEngine->setCurrentIndex(store.isPostgresql() ? 1 : 0);
    EditHost->setText(store.host);
    // The spin box clamps to its range of 1 to 65535, so a stored 0 would show as 1.
    SpinStorePort->setValue(store.port);
    EditDbname->setText(store.dbname);
    EditUser->setText(store.user);
    // indexOf gives -1 for a mode that is not in the list; the box then shows its first entry.
    const int ssl = kSslModes.indexOf(store.sslmode);
    ComboSslmode->setCurrentIndex(ssl < 0 ? 0 : ssl);
    EditSite->setText(store.site);
    LabelResult->clear();
    // Called directly because setCurrentIndex sends no signal when the index stays the same, as
    // when index 0 is set over 0.
    engineChanged();
}

// Reads the widgets, so it belongs on the UI thread. Typed text loses its outer spaces; engine and
// SSL mode come from the item data, not from the captions shown.
StoreSettings StorePage::fields() const
{
    StoreSettings store;
    store.engine = ComboEngine->currentData().toString();
    store.host = EditHost->text().trimmed();
    store.port = SpinStorePort->value();
    store.dbname = EditDbname->text().trimmed();
    store.user = EditUser->text().trimmed();
    store.sslmode = ComboSslmode->currentData().toString();
    store.site = EditSite->text().trimmed();
    return store;
}

// Fields that do not apply to a local file are disabled, not emptied: their text survives a switch
// of engine and is still part of what fields() returns.
void StorePage::engineChanged()
{
    const bool server = ComboEngine->currentIndex() == 1;
    // The casts give the list a single element type; with pointers to different classes the loop
    // could not deduce one.
    for (QWidget *w : {static_cast<QWidget *>(EditHost), static_cast<QWidget *>(SpinStorePort),
                       static_cast<QWidget *>(EditDbname), static_cast<QWidget *>(EditUser),
                       static_cast<QWidget *>(ComboSslmode), static_cast<QWidget *>(EditSite)})
        w->setEnabled(server);
}

// The values are checked before the password is asked for, so nobody types it for settings that
// are then refused. The check applies to the server engine alone. Without a password callback
// nothing is saved, just as when the prompt is declined.
void StorePage::SaveClick()
{
    const StoreSettings store = fields();
    if (store.isPostgresql()) {
        const QString problem = PostgresStore::settingsProblem(store);
        if (!problem.isEmpty()) {
            m_dialogs.ShowMessageWarning(problem);
            return;
        }
    }
    // Where the timetables come from decides what rings: as guarded as the web page.
    if (!m_askPassword || !m_askPassword())
        return;
    // A failed write shows its reason and returns, so the message about success appears only after
    // writeStore came back normally.
    try {
        m_settings.writeStore(store);
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    m_dialogs.ShowMessageInfo(tr(kSaved));
}

void StorePage::TestClick()
{
    // The button is disabled during a test, but this method is public and can be called without
    // it.
    if (m_testing)
        return;
    // A thread that has finished stays joinable until it is joined, and assigning over a joinable
    // std::thread ends the program. The wait is short here: m_testing is false, so the last worker
    // has already queued its answer.
    if (m_test.joinable())
        m_test.join();
    m_testing = true;
    ButtonTest->setEnabled(false);
    LabelResult->setText(tr(kTesting));
    // The fields are read here, on the UI thread, because widgets must not be touched from another
    // one. The worker gets copies, so later typing does not change a running test.
    const StoreSettings store = fields();
    const QString dataDir = m_dataDir;
    // The worker leaves m_testing and the widgets alone; showResult changes them once the queued
    // call runs.
    m_test = std::thread([this, store, dataDir] {
        QString report;
        const bool reached = checkStore(store, dataDir, &report);
        queueCall(this, [this, reached, report] { showResult(reached, report); });
    });
}

void StorePage::showResult(bool reached, const QString &verdict)
{
    // The server's reasons come over several indented lines; one line reads better.
    const QString report = verdict.simplified();
    // The state is reset before the signal and the message, so whoever receives tested() already
    // finds testing() false and may start another test.
    m_testing = false;
    ButtonTest->setEnabled(true);
    LabelResult->setText(report);
    emit tested(reached);
    if (reached)
        m_dialogs.ShowMessageInfo(report);
    else
        m_dialogs.ShowMessageWarning(report);
}
