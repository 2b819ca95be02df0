/*
 * Shows the built-in manual in a reusable window with its own small navigation bar. The
 * constructor loads the page and wires the buttons to the browser's history; open() returns to the
 * top of the page and brings the window forward. While the page is laid out, the browser asks
 * loadResource() for each image, and "picture:" addresses are answered with icons drawn by the
 * program. Work that needs the native window waits for showEvent().
 */
#include "gui/main/helpwindow.h"

#include "gui/main/pictures.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace
{

// The manual's pictures: the buttons as the user sees them on the toolbar.
QIcon pictureNamed(const QString &name)
{
    // Built once, at the first call. It holds functions and not icons, so a picture is drawn only
    // when the manual asks for it. A new "picture:" name in the manual needs an entry here.
    static const QHash<QString, std::function<QIcon()>> pictures = {
        {QStringLiteral("lock"), [] { return pictures::lock(0); }},
        {QStringLiteral("unlock"), [] { return pictures::lock(1); }},
        {QStringLiteral("sunny"), [] { return pictures::toolbar(0); }},
        {QStringLiteral("rainy"), [] { return pictures::toolbar(1); }},
        {QStringLiteral("bell"), [] { return pictures::toolbar(2); }},
        {QStringLiteral("paused"), [] { return pictures::toolbar(3); }},
        {QStringLiteral("settings"), &pictures::settings},
        {QStringLiteral("timetable"), &pictures::timetable},
        {QStringLiteral("calendar"), &pictures::calendar},
        {QStringLiteral("help"), &pictures::help},
        {QStringLiteral("close"), &pictures::close},
        {QStringLiteral("play"), &pictures::play},
        {QStringLiteral("stop"), &pictures::stop},
        {QStringLiteral("pause"), &pictures::pause},
        {QStringLiteral("check"), &pictures::check},
    };
    const auto it = pictures.find(name);
    return it == pictures.end() ? QIcon() : (*it)();
}

// A browser that serves "picture:<name>" from the program's own button pictures; the rest
// (the page, from the resource) as QTextBrowser does.
class ManualBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        // In "picture:lock" the scheme is "picture" and the path is "lock", which is the key
        // looked up. Both tests are needed, as pages and style sheets come through this method
        // too.
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("picture")) {
            const QIcon icon = pictureNamed(name.path());
            if (!icon.isNull())
                return icon.pixmap(QSize(kPictureSize, kPictureSize)).toImage();
            // An unknown name ends here with an invalid value; the base class is not asked to look
            // for it as a file.
            return QVariant();
        }
        return QTextBrowser::loadResource(type, name);
    }

private:
    static constexpr int kPictureSize = 24;
};

// The object name is passed apart from the caption, so it stays the same when the caption is
// translated.
QToolButton *textButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(QLatin1String(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(28);
    return b;
}

} // namespace

// Without a Qt parent the owner does not delete this window. m_owner is a plain pointer read at
// every showing, so it must be null or still point to a living widget then.
HelpWindow::HelpWindow(QWidget *owner) : QWidget(nullptr, Qt::Window), m_owner(owner)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr(kCaption));
    setWindowIcon(pictures::application());
    resize(820, 660);

    ContentsButton = textButton(tr("目录"), "ContentsButton", this);
    ContentsButton->setToolTip(tr("回到说明的目录"));
    BackButton = textButton(tr("后退"), "BackButton", this);
    BackButton->setToolTip(tr("回到刚才看的地方"));
    // There is no history yet; from here on the browser's backwardAvailable signal switches the
    // button.
    BackButton->setEnabled(false);
    CloseButton = textButton(tr("关闭"), "CloseButton", this);

    Browser = new ManualBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(true);
    Browser->setOpenExternalLinks(false); // the manual links only within itself
    QFont text = Browser->font();
    // A 9-point font becomes 10.8 points.
    text.setPointSizeF(text.pointSizeF() * 1.2); // read by someone standing at the bell PC
    Browser->setFont(text);

    auto *bar = new QHBoxLayout;
    bar->addWidget(ContentsButton);
    bar->addWidget(BackButton);
    bar->addStretch(1);
    bar->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(Browser, 1);

    // A link within the page, so that "后退" returns to where the reader was.
    connect(ContentsButton, &QToolButton::clicked, this,
            [this] { Browser->setSource(QUrl(QStringLiteral("#contents"))); });
    connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
    connect(CloseButton, &QToolButton::clicked, this, &QWidget::close);

    Browser->setSource(manual());
}

QUrl HelpWindow::manual()
{
    // Only the language is compared, so en_US and en_GB both give the English page, while a French
    // locale gives kManual. The default locale is read at each call.
    return QLocale().language() == QLocale::English ? kEnglishManual : kManual;
}

void HelpWindow::open()
{
    // The same window is used again, so it may still stand at a section read earlier; the address
    // without a fragment and the scroll bar at 0 bring back the top.
    Browser->setSource(manual());
    Browser->verticalScrollBar()->setValue(0);
    show();
    // show() changes nothing for a window that is already visible, perhaps behind others; raising
    // and activating bring it to the front.
    raise();
    activateWindow();
}

void HelpWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // windowHandle() is null until a native window exists, which is why this is done at showing
    // and not in the constructor. The transient parent tells the window system to keep the manual
    // above its owner, although the two are not parent and child in Qt.
    if (m_owner && m_owner->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
    // Later showings leave the window where the user moved it.
    if (!m_placed) {
        m_placed = true;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}
