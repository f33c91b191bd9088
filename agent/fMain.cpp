#include "agent/fMain.h"

#include "agent/Guarded.h"
#include "agent/MarqueePane.h"
#include "agent/panels/PanelForm.h"
#include "agent/fpDm.h"
#include "platform/KvError.h"
#include "core/ioLib.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/strLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "core/wallpaperLib.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/InstallLayout.h"
#include "ui_fMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <algorithm>

// The shared resources (the error picture) live in a static library: register them.
static void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QString& LanguageFolderOverride()
{
    static QString folder;
    return folder;
}

// Draws a text at (x, y), its top left corner, on a white box of the text's size.
void TextOut(QPainter& p, int x, int y, const QString& text)
{
    const QFontMetrics fm(p.font());
    p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), Qt::white);
    p.drawText(x, y + fm.ascent(), text);
}

// The tile of the panel area's background: a pale field with faint diagonal lines.
QPixmap BackgroundTile()
{
    QPixmap tile(24, 24);
    tile.fill(QColor(234, 238, 244));
    QPainter p(&tile);
    p.setPen(QColor(222, 228, 237));
    for (int i = -24; i < 24; i += 6) p.drawLine(i, 24, i + 24, 0);
    return tile;
}

QFont CanvasFont(int pointSize)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(pointSize);
    f.setBold(true);
    return f;
}

}  // namespace

void TfrmMain::SetLanguageFolderForTesting(const QString& folder)
{
    LanguageFolderOverride() = folder;
}

QString TfrmMain::LanguageFolder()
{
    if (!LanguageFolderOverride().isEmpty())
        return LanguageFolderOverride();
    return platform::SharedFilesFolder() + QStringLiteral("/Language");
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(new Ui::frmMain)
{
    InitResources();
    ui->setupUi(this);

    ssHint = new QLabel(ui->sbMain);
    ssHint->setObjectName(QStringLiteral("ssHint"));
    ssHint->setProperty(KindProperty, QStringLiteral("None"));
    ui->sbMain->addWidget(ssHint, 1);
    ssMarquee = new TMarqueePane(ui->sbMain);
    ssMarquee->setObjectName(QStringLiteral("ssMarquee"));
    ssMarquee->SetScrollDelay(200);
    ui->sbMain->addPermanentWidget(ssMarquee);

    // The tool bar's buttons and the "Editors" group's items.
    const std::pair<QAction*, const char*> toolButtons[] = {
        {ui->actExit, "btExit"},           {ui->actMinimize, "btMinimize"},
        {ui->actWizard, "btWizard"},       {ui->actPreference, "btPreference"},
        {ui->actWelcome, "btWelcome"},     {ui->actRandomList, "btRandomList"},
        {ui->actSchedule, "btSchedule"},   {ui->actMusic, "btMusic"},
        {ui->actWallpaper, "btWallpaper"}, {ui->actHelp, "btHelp"},
        {ui->actHomepage, "btHomepage"},   {ui->actEmail, "btEmail"},
        {ui->actAbout, "btAbout"},
    };
    for (const auto& [action, name] : toolButtons)
        if (QWidget* w = ui->tbMain->widgetForAction(action))
            w->setObjectName(QString::fromLatin1(name));
    ui->gbiWelcome->setDefaultAction(ui->actWelcome);
    ui->gbiRandomList->setDefaultAction(ui->actRandomList);
    ui->gbiSchedule->setDefaultAction(ui->actSchedule);
    ui->gbiMusic->setDefaultAction(ui->actMusic);
    ui->gbiWallpaper->setDefaultAction(ui->actWallpaper);
    ui->splMain->setSizes({185, width() - 185});
    ui->splMain->setStretchFactor(1, 1);

    QPalette background = ui->bgCenter->palette();
    background.setBrush(QPalette::Window, QBrush(BackgroundTile()));
    ui->bgCenter->setPalette(background);
    QPalette tips = ui->labTipsTitle->palette();
    tips.setColor(QPalette::WindowText, tips.color(QPalette::Highlight));
    ui->labTipsTitle->setPalette(tips);

    TimerPaper.setInterval(1000);
    TimerPaper.setTimerType(Qt::PreciseTimer);
    connect(&TimerPaper, &QTimer::timeout, this, [this] { Guarded([this] { TimerPaperTimer(); }); });

    BuildTrayIcon();
    BindActions();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // Panels first, the last made first, so that none outlives the model it points into.
    for (auto it = panelOrder_.rbegin(); it != panelOrder_.rend(); ++it) {
        delete panels_[*it];
        panels_[*it] = nullptr;
    }
    CurrentPanel = nullptr;
    FormDestroy();
    delete ui;
}

// ---------------------------------------------------------------------------------------
// Creation

void TfrmMain::FormCreate()
{
    GetInstalledPath(true);
    if (!LoadModel())
        return;
    modelLoaded_ = true;
    // A failure past the model load stops the set-up at that step; the window stays usable
    // with what was set up so far.
    Guarded([this] { SetUp(); });
}

bool TfrmMain::LoadModel()
{
    try {
        TDbController db;
        RandomLists = db.LoadRandomLists();
        Wallpaper = db.LoadWallpaper();
        MusicList = db.LoadMusicList();
        Preference = db.LoadPreference();
        return true;
    } catch (const KvError& e) {
        ShowWarning(e.message());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TfrmMain::SetUp()
{
    {
        TSchedule schedule;
        schedule.LoadSchedules();
        Schedules = schedule.TakeList();
    }
    // The status pane follows the hints (event()). The global hot keys and the menu look
    // are switched on here by the tray and hot-key unit.

    WallpaperPicker = std::make_unique<TRLController>();
    WallpaperPicker->RandomLists = &RandomLists;
    WallpaperPicker->LoadWallpaperItems(Wallpaper);

    SetTimerPaper(Wallpaper.Activate);
    ui->actActivate->setChecked(Wallpaper.Activate);
    if (ui->actActivate->isChecked())
        NextWallpaper();

    setWindowTitle(AppName);
    QGuiApplication::setApplicationDisplayName(AppName);

    CurrentLanguage = Preference.selectedlanguage;
    BuildLanguageMenu();
    LoadMessages(CurrentLanguage);
    TranslateForm(CurrentLanguage, this);
    LoadTips(CurrentLanguage, Tips);
    ShowRandomTip();
    ssMarquee->SetCaption(AppName + QStringLiteral(" ") + AppVersion);
}

void TfrmMain::BuildLanguageMenu()
{
    LanguageNames = ListLanguages(LanguageFolder());
    ui->mnuLanguage->setEnabled(!LanguageNames.isEmpty());
    for (int i = 0; i < LanguageNames.size(); ++i) {
        const QString& name = LanguageNames[i];
        QAction* item = new QAction(ui->mnuLanguage);
        item->setObjectName(QStringLiteral("mnuLanguage%1").arg(i));
        item->setProperty(KindProperty, QStringLiteral("None"));  // never translated
        item->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(name);
        item->setStatusTip(name);
        item->setToolTip(name);
        item->setCheckable(true);
        item->setChecked(name == CurrentLanguage);
        connect(item, &QAction::triggered, this, [this, item] { Guarded([this, item] { LanguageItemClick(item); }); });
        ui->mnuLanguage->addAction(item);
    }
}

void TfrmMain::BuildTrayIcon()
{
    mnuTray = new QMenu(this);
    mnuTray->setObjectName(QStringLiteral("mnuTray"));
    mnuTray->addAction(ui->actSetting);
    mnuTray->setDefaultAction(ui->actSetting);
    mnuTray->addAction(ui->actExecute);
    mnuTray->addAction(ui->actDisable);
    QMenu* desktop = mnuTray->addMenu(QStringLiteral("Desktop"));
    desktop->setObjectName(QStringLiteral("mnuDesktop"));
    desktop->addAction(ui->actActivate);
    desktop->addAction(ui->actNextWallpaper);
    desktop->addAction(ui->actReload);
    desktop->addSeparator();
    desktop->addAction(ui->actClearDesktop);
    desktop->addAction(ui->actRestore);
    mnuTray->addSeparator();
    mnuTray->addAction(ui->actClose);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setContextMenu(mnuTray);
    trayIcon->setIcon(TpDM::AgentIcon());
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ui->actSetting->trigger();
    });
}

void TfrmMain::BindActions()
{
    const auto bind = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    };
    bind(ui->actExit, [this] { close(); });
    bind(ui->actClose, [this] { close(); });
    bind(ui->actMinimize, [this] { hide(); });
    bind(ui->actSetting, [this] { WMShowAgent(); });
    bind(ui->actWelcome, [this] { ShowPanelAction(piWelcome, true); });
    bind(ui->actRandomList, [this] { ShowPanelAction(piRandomList, true); });
    bind(ui->actSchedule, [this] { ShowPanelAction(piSchedule, true); });
    bind(ui->actWallpaper, [this] { ShowPanelAction(piWallpaper, false); });
    bind(ui->actMusic, [this] { ShowPanelAction(piMusic, false); });
    bind(ui->actNextWallpaper, [this] { actNextWallpaperExecute(); });
    bind(ui->actReload, [this] { actReloadExecute(); });
    connect(ui->actActivate, &QAction::triggered, this,
            [this](bool checked) { Guarded([this, checked] { actActivateExecute(checked); }); });
    connect(ui->btNextTips, &QToolButton::clicked, this, [this] { btNextTipsClick(); });
    connect(ui->btPrevTips, &QToolButton::clicked, this, [this] { btPrevTipsClick(); });
    connect(ssMarquee, &TMarqueePane::doubleClicked, this, [this] { ssMarqueeDblClick(); });

    // The wizard, the preference dialog, help, web, mail, about, the screen saver and the
    // desktop icon items are switched on by the units that handle them.
    for (QAction* a : {ui->actWizard, ui->actPreference, ui->actHelp, ui->actHomepage, ui->actEmail, ui->actAbout,
                       ui->actExecute, ui->actDisable, ui->actClearDesktop, ui->actRestore})
        a->setEnabled(false);
}

void TfrmMain::BindImages(const TpDM& dm)
{
    QAction* const actions[] = {ui->actMusic, ui->actRandomList, ui->actSchedule, ui->actWallpaper,  ui->actWelcome,
                                ui->actExit,  ui->actHomepage,   ui->actEmail,    ui->actPreference, ui->actHelp,
                                ui->actAbout, ui->actMinimize,   ui->actWizard};
    for (int i = 0; i < int(std::size(actions)) && i < dm.imgToolbar.size(); ++i) actions[i]->setIcon(dm.imgToolbar[i]);
    if (!dm.imgTray.isEmpty())
        trayIcon->setIcon(dm.imgTray[0]);
}

template <typename F>
void TfrmMain::Guarded(F&& f)
{
    RunGuarded(std::forward<F>(f));
}

// ---------------------------------------------------------------------------------------
// Panels

void TfrmMain::SetPanel(TPanelId id, TPanelForm* panel)
{
    if (panels_[id] == panel)
        return;
    if (panels_[id]) {
        delete panels_[id];
        panelOrder_.removeAll(id);
    }
    panels_[id] = panel;
    if (panel)
        panelOrder_.append(id);
}

void TfrmMain::ShowPanel(TPanelForm* panel)
{
    if (!panel)
        return;
    panel->PanelHide();
    if (panel->parentWidget() != ui->palMain) {
        panel->setParent(ui->palMain, Qt::Widget);
        ui->layMain->addWidget(panel, 0, 0);
    }
    panel->raise();
    if (auto* frame = qobject_cast<QFrame*>(panel))
        frame->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    TranslateForm(CurrentLanguage, panel);
    panel->PanelShow();
}

void TfrmMain::ShowPanelAction(TPanelId id, bool refresh)
{
    CurrentPanel = panels_[id];
    ShowPanel(CurrentPanel);
    if (refresh && CurrentPanel)
        CurrentPanel->RefreshView();
}

void TfrmMain::ReloadSchedules()
{
    TSchedule schedule;
    schedule.LoadSchedules();
    Schedules = schedule.TakeList();
}

// ---------------------------------------------------------------------------------------
// Language and tips

void TfrmMain::LanguageItemClick(QAction* item)
{
    CurrentLanguage = item->data().toString();
    const QList<QAction*> items = ui->mnuLanguage->actions();
    for (int i = 0; i < items.size() && i < LanguageNames.size(); ++i) items[i]->setChecked(false);
    item->setChecked(true);
    LoadTips(CurrentLanguage, Tips);
    ShowRandomTip();
    LoadMessages(CurrentLanguage);
    TranslateForm(CurrentLanguage, this);
    TranslateForm(CurrentLanguage, CurrentPanel);
}

void TfrmMain::ShowRandomTip()
{
    const bool any = !Tips.isEmpty();
    ui->btPrevTips->setEnabled(any);
    ui->btNextTips->setEnabled(any);
    if (!any) {
        ui->labTips->setText(NoTipsText);
        return;
    }
    TipIndex = int(RandomInt(uint32_t(Tips.size())));
    ShowTip();
}

void TfrmMain::ShowTip()
{
    if (TipIndex >= 0 && TipIndex < Tips.size())
        ui->labTips->setText(Tips[TipIndex]);
}

void TfrmMain::btNextTipsClick()
{
    if (TipIndex < Tips.size() - 1) {
        ++TipIndex;
        ShowTip();
    }
}

void TfrmMain::btPrevTipsClick()
{
    if (TipIndex > 0) {
        --TipIndex;
        ShowTip();
    }
}

void TfrmMain::ssMarqueeDblClick()
{
    if (ssMarquee->Tag > 0) {
        ssMarquee->SetScrolling(false);
        ssMarquee->Tag = 0;
    } else {
        ssMarquee->SetScrolling(true);
        ssMarquee->Tag = int(RandomInt(100));
    }
}

// ---------------------------------------------------------------------------------------
// Showing, closing, ending

void TfrmMain::WMShowAgent()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool TfrmMain::event(QEvent* e)
{
    // The status pane shows the current hint; an empty hint empties it.
    if (e->type() == QEvent::StatusTip) {
        ssHint->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TfrmMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Minimising goes to the tray.
    if (e->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    e->accept();
    if (closing_)
        return;
    closing_ = true;
    if (modelLoaded_)
        FormClose();
    if (trayIcon)
        trayIcon->hide();
    emit closed();
}

void TfrmMain::FormClose()
{
    Preference.Width = width();
    Preference.Height = height();
    try {
        Preference.selectedlanguage = CurrentLanguage;
        Preference.runtimes = uint16_t(Preference.runtimes + 1);
        TDbController db;
        db.SavePreference(Preference);
    } catch (...) {
        // The program ends anyway.
    }
}

void TfrmMain::FormDestroy()
{
    TimerPaper.stop();
    // The model itself goes with the window's members; the hot keys are released here by
    // the tray and hot-key unit.
}

// ---------------------------------------------------------------------------------------
// Wallpaper

void TfrmMain::SetTimerPaper(bool on)
{
    if (on)
        TimerPaper.start();
    else
        TimerPaper.stop();
}

void TfrmMain::TimerPaperTimer()
{
    const TDateTime since = std::max(Wallpaper.PrevChange, ErrorWallpaperTime);
    SetTimerPaper(false);
    const TPaperTick tick = DecidePaperTick(Wallpaper.IntervalType, PaperIntervalSeconds(Wallpaper), since, Now());
    if (!tick.Change) {
        SetTimerPaper(tick.Keep);
        return;
    }
    // A failure leaves the timer off until it is switched on again.
    NextWallpaper();
    QTimer::singleShot(1000, this, [this, keep = tick.Keep] { SetTimerPaper(keep); });
}

void TfrmMain::actNextWallpaperExecute()
{
    NextWallpaper();
}

void TfrmMain::NextWallpaper()
{
    if (WallpaperChanging)
        return;
    WallpaperChanging = true;
    try {
        const QString file = WallpaperPicker
                                 ? WallpaperPicker->GetNextFile(Wallpaper.LastWallpaper, uint8_t(Wallpaper.RandomType))
                                 : QString();
        const QFileInfo info(file);
        if (file.isEmpty()) {
            ShowErrorWallpaper(NoPictureFileText);
        } else if (!info.exists() || info.isDir()) {
            ShowErrorWallpaper(CannotFindText + file);
        } else {
            {
                TDbController db;
                db.SaveLastWallpaper(file);
            }
            Wallpaper.LastWallpaper = file;
            Wallpaper.PrevChange = Now();
            ErrorWallpaperTime = 0;
            try {
                SetWallpaper(file, Wallpaper);
            } catch (const KvError& e) {
                ShowErrorWallpaper(e.message());
            }
        }
    } catch (...) {
        WallpaperChanging = false;
        throw;
    }
    // The change holds the flag for a second more, so that a repeated request is dropped.
    QTimer::singleShot(1000, this, [this] { WallpaperChanging = false; });
}

QString TfrmMain::ErrorBitmapPath()
{
    const QString dir = GetWindowsDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + ErrorBitmapName;
}

void TfrmMain::ShowErrorWallpaper(const QString& message)
{
    ErrorWallpaperTime = Now();

    QImage picture;
    if (!picture.load(QStringLiteral(":/ErrorPicture.jpg"), "JPG"))
        throw KvError(QStringLiteral("Resource ErrorPicture not found"));
    QImage bitmap(picture.size(), QImage::Format_RGB32);
    {
        QPainter p(&bitmap);
        p.drawImage(0, 0, picture);
        p.setFont(CanvasFont(40));
        p.setPen(QColor(255, 0, 0));
        TextOut(p, 45, 20, QStringLiteral("Error"));
        p.setFont(CanvasFont(10));
        p.setPen(Qt::black);
        TextOut(p, 45, 100, QStringLiteral("Error:"));
        TextOut(p, 45, 120, message);
        TextOut(p, 45, 140, RestartAgentText);
    }

    const QString errorFile = ErrorBitmapPath();
    QFile out(errorFile);
    if (errorFile.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !platform::WriteBmp(bitmap.convertToFormat(QImage::Format_BGR888), out) || !out.flush())
        throw KvError(QStringLiteral("Cannot create file ") + errorFile);
    out.close();

    const QString wallpaperFile = WallpaperBitmapPath();
    if (QFileInfo::exists(wallpaperFile)) {
        QFile::setPermissions(wallpaperFile, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(wallpaperFile);
    }
    QFile::copy(errorFile, wallpaperFile);
    ApplyWallpaper(Wallpaper);
    emit errorWallpaperShown(message);
}

void TfrmMain::actReloadExecute()
{
    SetTimerPaper(false);
    if (!WallpaperPicker)
        WallpaperPicker = std::make_unique<TRLController>();
    WallpaperPicker->RandomLists = &RandomLists;
    WallpaperPicker->LoadWallpaperItems(Wallpaper);
    SetTimerPaper(Wallpaper.Activate);
    ui->actActivate->setChecked(Wallpaper.Activate);
}

void TfrmMain::actActivateExecute(bool checked)
{
    // The item has already switched its mark: the timer follows it.
    SetTimerPaper(checked);
}
