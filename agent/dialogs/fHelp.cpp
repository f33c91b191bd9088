/*
 * A help window that browses the HTML pages in a Help folder beside the executable, or in a folder
 * set for tests. ShowHelp keeps a single window, which deletes itself when closed and is made
 * again at the next call. The Back and Forward buttons follow the browser's history through its
 * availability signals.
 */
#include "agent/dialogs/fHelp.h"

#include "core/tovraconst.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString& HelpFolderOverride()
{
    // A function-local static, so it is set up on first use; empty means no override.
    static QString folder;
    return folder;
}

}  // namespace

QString HelpFolder()
{
    if (!HelpFolderOverride().isEmpty())
        return HelpFolderOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Help");
}

void SetHelpFolderForTesting(const QString& folder)
{
    HelpFolderOverride() = folder;
}

TfrmHelp::TfrmHelp(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowRole(objectName());
    setWindowTitle(AppName + QStringLiteral(" Help"));
    resize(640, 520);
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("txtHelp"));
    browser->setAccessibleName(QStringLiteral("Help page"));
    browser->setOpenExternalLinks(true);
    // The folder is read when the window is made, so an override set later affects only OpenPage,
    // not these search paths.
    browser->setSearchPaths({HelpFolder()});
    auto* back = new QPushButton(tr("Back"), this);
    back->setObjectName(QStringLiteral("btBack"));
    auto* forward = new QPushButton(tr("Forward"), this);
    forward->setObjectName(QStringLiteral("btForward"));
    auto* contents = new QPushButton(tr("Contents"), this);
    contents->setObjectName(QStringLiteral("btContents"));
    // Disabled until the browser reports history in that direction.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(contents, &QPushButton::clicked, this, [this] { OpenPage(QStringLiteral("index.html")); });
    connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(contents);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser, 1);
}

void TfrmHelp::OpenPage(const QString& page)
{
    const QString file = HelpFolder() + QLatin1Char('/') + page;
    // A missing page shows the path it looked for, escaped, instead of an empty browser.
    if (!QFileInfo::exists(file)) {
        browser->setHtml(QStringLiteral("<h2>Help</h2><p>The help pages are not installed: cannot find %1.</p>")
                             .arg(file.toHtmlEscaped()));
        return;
    }
    browser->setSource(QUrl::fromLocalFile(file));
}

TfrmHelp* ShowHelp(const QString& page)
{
    // The QPointer turns null when the window deletes itself on close, so the next call makes a
    // new one.
    static QPointer<TfrmHelp> window;
    if (!window) {
        // No parent: a top-level window that does not depend on the caller.
        window = new TfrmHelp;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->OpenPage(page);
    window->show();
    // Raising and activating bring forward a window that was already open. For example,
    // ShowHelp("a.html") and then ShowHelp("b.html") reuse the same window and move it to the
    // second page.
    window->raise();
    window->activateWindow();
    return window;
}
