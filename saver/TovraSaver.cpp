#include "saver/TovraSaver.h"

#include "core/msgLib.h"
#include "core/strLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/database/DerivedKey.h"
#include "platform/desktop/ForeignWindow.h"
#include "platform/system/Launcher.h"
#include "platform/system/MemoryUse.h"
#include "platform/system/TermSignal.h"
#include "platform/system/WindowMessenger.h"
#include "saver/fScreen.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <functional>

static void InitResourcesOnce()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(resources);
        done = true;
    }
}

namespace saver {

uint8_t SaverMode = smShow;

namespace {

int g_terminateCount = 0;

void ReportError(const QString& text)
{
    std::fprintf(stderr, "TovraSaver.SCR: %s\n", qPrintable(text));
}

bool Selects(const QString& upper, QChar letter)
{
    const QString two = upper.left(2);
    return two == QString('/') + letter || two == QString('-') + letter || (!upper.isEmpty() && upper[0] == letter);
}

// Writes a text on a solid black cell (the cell's top left at x, y) as the preview does.
void TextOnBlack(QPainter& p, const QFont& font, const QColor& color, int x, int y, const QString& text)
{
    const QFontMetrics fm(font, p.device());
    p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), Qt::black);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPoint(x, y + fm.ascent()), text);
}

// A font of the given point size as a 96-dots-per-inch screen shows it.
QFont ScreenFont(const QString& family, int points, bool bold, bool italic)
{
    QFont f(family);
    f.setPixelSize((points * 96 + 36) / 72);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace

uint8_t ModeOf(const QString& firstParameter)
{
    const QString upper = firstParameter.toUpper();
    uint8_t mode = smShow;
    if (Selects(upper, 'A'))
        mode = smPassword;
    if (Selects(upper, 'P'))
        mode = smPreview;
    if (Selects(upper, 'C') || upper.isEmpty())
        mode = smConfigure;
    return mode;
}

WId PreviewWindowId(const QString& text)
{
    bool ok = false;
    const qulonglong id = text.trimmed().toULongLong(&ok, 10);
    if (!ok || id > 0xFFFFFFFFull)
        throw KvError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return WId(id);
}

QImage PreviewPicture(int variant)
{
    QImage out(160, 100, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDotsPerMeterX(3780);  // 96 dots per inch
    out.setDotsPerMeterY(3780);
    QPainter p(&out);

    // The icon, without the colour of its bottom-left pixel.
    InitResourcesOnce();
    QImage icon(QStringLiteral(":/PreviewPic%1").arg(variant == 1 ? 1 : 0));
    if (!icon.isNull()) {
        const QRgb key = icon.pixel(0, icon.height() - 1);
        icon = icon.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < icon.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] = 0;
        }
        p.drawImage(6, 36, icon);
    }

    const QFont title = ScreenFont(QStringLiteral("Arial"), 10, true, true);
    TextOnBlack(p, title, Qt::white, 40, 36, QStringLiteral("Kestrava"));
    TextOnBlack(p, title, Qt::white, 40, 50, QStringLiteral("Vurada V4.20"));
    p.fillRect(QRect(6, 72, 138 - 6, 1), Qt::white);
    const QFont maker = ScreenFont(QStringLiteral("Courier New"), 8, false, false);
    TextOnBlack(p, maker, QColor(0xE4, 0xE4, 0xF0), 28, 76, QStringLiteral("Brimlow Software"));
    return out;
}

int DrawPreview(WId host, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const platform::ForeignWindowState state = platform::QueryForeignWindow(host);
        if (state == platform::ForeignWindowState::Viewable)
            break;
        if (state == platform::ForeignWindowState::NoDisplay) {
            ReportError(QStringLiteral("Cannot open the X display"));
            return 1;
        }
        if (state == platform::ForeignWindowState::NoWindow) {
            ReportError(QStringLiteral("There is no window %1").arg(host));
            return 1;
        }
        if (deadline.hasExpired()) {
            ReportError(QStringLiteral("The window %1 did not become visible").arg(host));
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    QString why;
    if (!platform::DrawOnForeignWindow(host, PreviewPicture(int(RandomInt(2))), &why)) {
        ReportError(why);
        return 1;
    }
    return 0;
}

void HandOverConfiguration()
{
    if (platform::PostMessageToClass(AgentWindowClass, WM_SHOWAGENT))
        return;
    // The result is not looked at: without an agent there is nothing to report to.
    platform::Launcher().StartDetached(GetInstalledPath(false) + QStringLiteral("/Tovra4"),
                                       {QStringLiteral("-nominimize")});
}

uint64_t ShowTurn = 0;

void TakeShowTurn()
{
    ShowTurn = platform::TakeTurn(SaverWindowClass);
}

bool IsNewestShow()
{
    return ShowTurn == 0 || platform::LastTurn(SaverWindowClass) <= ShowTurn;
}

bool GivesWayToANewerShow()
{
    return !IsNewestShow() && platform::WindowClassExists(SaverWindowClass);
}

void CloseRunningShow(int waitMs)
{
    // A newer show closes the one that runs: closing it here too could leave this older one.
    if (!IsNewestShow())
        return;
    if (platform::PostMessageToClass(SaverWindowClass, WM_CLOSESAVER))
        QThread::msleep(unsigned(waitMs));
}

std::function<void()>& TerminateAction()
{
    static std::function<void()> action;
    return action;
}

void Terminate()
{
    ++g_terminateCount;
    if (TerminateAction()) {
        TerminateAction()();
        return;
    }
    // Queued, so that it also ends a loop that starts only later.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

int TerminateCount()
{
    return g_terminateCount;
}

void SetTerminateActionForTesting(std::function<void()> action)
{
    TerminateAction() = std::move(action);
}

void InitSaverResources()
{
    InitResourcesOnce();
}

int Run(int argc, char** argv)
{
    QStringList parameters;
    for (int i = 1; i < argc; ++i) parameters << QString::fromLocal8Bit(argv[i]);
    const QString first = parameters.value(0).toUpper();
    const QString second = parameters.value(1).toUpper();
    SaverMode = ModeOf(first);
    if (SaverMode == smShow)
        TakeShowTurn();               // before anything slow, so that the turns follow the starts
    platform::GiveLargeBlocksBack();  // a show goes through picture after picture, all night long

    QApplication app(argc, argv);
    // The program ends when the show window closes, not when some message box does.
    QApplication::setQuitOnLastWindowClosed(false);
    InitSaverResources();
    switch (SaverMode) {
        case smPassword:
            ShowWarning(PasswordRefused);
            return 0;
        case smPreview:
            try {
                return DrawPreview(PreviewWindowId(second));
            } catch (const KvError& e) {
                ShowWarning(e.message());
                return 1;
            }
        case smConfigure:
            HandOverConfiguration();
            return 0;
        default:
            break;
    }

    // Started together with a newer show while another runs, this one leaves them to it.
    if (GivesWayToANewerShow())
        return 0;
    // The configuration's key is derived while the window is made.
    platform::PrepareDerivedKey(ConfigurationFile(GetInstalledPath(false)), DbPassword.toUtf8());
    CloseRunningShow();
    UndoLeftMute();  // of a show that was killed
    // What the started screen savers leave behind when they exit stays this program's, so that
    // it ends with the show.
    platform::AdoptOrphansOfStartedPrograms();
    // A screen-saver daemon or the session ends a show with SIGTERM: it closes as on a key. The
    // signal may come while the window is still being made (the start-up handles events).
    platform::TermSignalNotifier termSignal;
    bool termRequested = false;
    TfrmScreen* show = nullptr;
    QObject::connect(&termSignal, &platform::TermSignalNotifier::terminateRequested, &app, [&] {
        termRequested = true;
        if (show)
            show->close();
        else
            QCoreApplication::exit(0);  // ends a box of the window's creation, and any to come
    });
    TfrmScreen frmScreen;
    // Closed while it was being shown (a start-up error's box was waiting for its OK when the
    // signal came), the show must not go on into an event loop that nothing ends.
    bool closed = false;
    QObject::connect(&frmScreen, &TfrmScreen::closed, &app, [&closed] { closed = true; });
    QObject::connect(
        &frmScreen, &TfrmScreen::closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    show = &frmScreen;
    // Ended (the signal) or closed (a newer show) while its creation's box waited.
    if (termRequested || frmScreen.Closed()) {
        frmScreen.close();
        return 0;
    }
    frmScreen.show();
    if (closed)
        return 0;
    return app.exec();
}

}  // namespace saver
