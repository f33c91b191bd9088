#include "agent/fMain.h"

#include "agent/EnterOnButton.h"
#include "agent/MarqueePane.h"
#include "agent/ModalToAgent.h"
#include "agent/dialogs/fAbout.h"
#include "agent/dialogs/fHelp.h"
#include "agent/dialogs/fPreference.h"
#include "agent/dialogs/fWizard.h"
#include "agent/fpDm.h"
#include "agent/panels/PanelForm.h"
#include "agent/widgets/Fonts.h"
#include "agent/widgets/MenuItem.h"
#include "core/ioLib.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/strLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "core/wallpaperLib.h"
#include "platform/KvError.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/HotKeys.h"
#include "platform/desktop/X11Windows.h"
#include "platform/picture/PictureFiles.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/Launcher.h"
#include "ui_fMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <tuple>
#include <utility>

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

std::optional<bool>& TrayAvailableOverride()
{
    static std::optional<bool> available;
    return available;
}

// The flat menu look: menu font, a 24-pixel icon column, system colours, the selection in
// the highlight colour; the default item stays bold.
const QString FlatMenuStyle = QStringLiteral(
    "QMenu { font-family: Tahoma; font-size: 8pt; background: palette(base); border: 1px solid palette(mid); }"
    "QMenu::item { padding: 3px 18px 3px 28px; }"
    "QMenu::icon { padding-left: 4px; }"
    "QMenu::item:default { font-weight: bold; }"
    "QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
    "QMenu::item:disabled { color: palette(mid); }"
    "QMenu::separator { height: 1px; background: palette(mid); margin: 2px 4px 2px 28px; }");

// The subject of a mail to the maker's support.
const QString EmailSubject = QStringLiteral("Give advice about Tovra");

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

// Gives an action its picture. Only the picture changes: a changed action gives each of its tool
// buttons the action's texts again, over those the language pack gave the button.
void SetPictureKeepingButtonTexts(QAction* action, const QIcon& icon)
{
    struct Shown {
        QToolButton* button;
        QString text, toolTip, statusTip;
    };
    QList<Shown> shown;
    for (QObject* o : action->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(o))
            shown.append({button, button->text(), button->toolTip(), button->statusTip()});
    action->setIcon(icon);
    for (const Shown& s : shown) {
        s.button->setText(s.text);
        s.button->setToolTip(s.toolTip);
        s.button->setStatusTip(s.statusTip);
    }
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
    // The main menu's items, in the places of their actions.
    const std::tuple<QMenu*, const char*, QAction*> menuItems[] = {
        {ui->mnuAction, "mnuPreference", ui->actPreference},
        {ui->mnuAction, "mnuWizard", ui->actWizard},
        {ui->mnuAction, "mnuExit", ui->actExit},
        {ui->mnuView, "mnuWelcome", ui->actWelcome},
        {ui->mnuView, "mnuRandomList", ui->actRandomList},
        {ui->mnuView, "mnuSchedule", ui->actSchedule},
        {ui->mnuView, "mnuMusic", ui->actMusic},
        {ui->mnuView, "mnuWallpaper", ui->actWallpaper},
        {ui->mnuHelpMain, "mnuHelp", ui->actHelp},
        {ui->mnuHelpMain, "mnuHomepage", ui->actHomepage},
        {ui->mnuHelpMain, "mnuAbout", ui->actAbout},
    };
    for (const auto& [menu, name, action] : menuItems) AddMenuItem(menu, QString::fromLatin1(name), action);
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
    connect(&TrayWatch, &QTimer::timeout, this, [this] { Guarded([this] { TrayWatchTimer(); }); });

    setWindowRole(QStringLiteral("frmMain"));
    // The tray icon takes clicks while a dialog of the agent is open.
    new TModalToAgent(this);
    new TEnterOnButton(this);
    BuildTrayIcon();
    BindActions();
    // The tool bar's buttons show pictures only: they are named for assistive technology.
    for (QAction* action : ui->tbMain->actions())
        if (QWidget* w = ui->tbMain->widgetForAction(action))
            w->setAccessibleName(QString(action->text()).remove(QLatin1Char('&')));
    ui->btPrevTips->setAccessibleName(QStringLiteral("Previous tip"));
    ui->btNextTips->setAccessibleName(QStringLiteral("Next tip"));
    connect(&platform::HotKeys(), &platform::IHotKeys::pressed, this,
            [this](int id) { Guarded([this, id] { WMHotKey(id); }); });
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
    // A registry that cannot be written is reported; the agent still runs from its own folder.
    Guarded([] { GetInstalledPath(true); });
    // An autostart entry left naming the agent where it was before a move would start nothing.
    Guarded([] { KeepAutoRunCurrent(); });
    if (!LoadModel())
        return;
    modelLoaded_ = true;
    // Taken with the model, so that a close after a failed set-up stores the language as it was.
    CurrentLanguage = Preference.selectedlanguage;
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
    // The status pane follows the hints (event()).
    // The hot keys' ids: one per key, fixed for the life of the window.
    ActivateHotKeyId = 1;
    ExecuteHotKeyId = 2;
    NextHotKeyId = 3;
    SetHotKeys(true);
    SetMenuEffect(Preference.menuEffect);

    WallpaperPicker = std::make_unique<TRLController>();
    WallpaperPicker->RandomLists = &RandomLists;
    WallpaperPicker->LoadWallpaperItems(Wallpaper);

    SetTimerPaper(Wallpaper.Activate);
    ui->actActivate->setChecked(Wallpaper.Activate);
    if (ui->actActivate->isChecked())
        NextWallpaper();
    else  // the last wallpaper, where nothing else shows it again at log-in
        Guarded([] { platform::Desktop().ShowStoredWallpaper(); });

    setWindowTitle(AppName);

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
    mnuTray->setWindowRole(QStringLiteral("mnuTray"));
    mnuTray->setDefaultAction(AddMenuItem(mnuTray, QStringLiteral("mnuSetting"), ui->actSetting));
    AddMenuItem(mnuTray, QStringLiteral("mnuExecute"), ui->actExecute);
    AddMenuItem(mnuTray, QStringLiteral("mnuDisable"), ui->actDisable);
    QMenu* desktop = mnuTray->addMenu(QStringLiteral("Desktop"));
    desktop->setObjectName(QStringLiteral("mnuDesktop"));
    AddMenuItem(desktop, QStringLiteral("mnuActivate"), ui->actActivate);
    AddMenuItem(desktop, QStringLiteral("mnuNext"), ui->actNextWallpaper);
    AddMenuItem(desktop, QStringLiteral("mnuReload"), ui->actReload);
    desktop->addSeparator();
    AddMenuItem(desktop, QStringLiteral("mnuClearDesktop"), ui->actClearDesktop);
    AddMenuItem(desktop, QStringLiteral("mnuRestoreDesktop"), ui->actRestore);
    mnuTray->addSeparator();
    AddMenuItem(mnuTray, QStringLiteral("Close1"), ui->actClose);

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
    bind(ui->actExit, [this] { actExitExecute(); });
    bind(ui->actClose, [this] { actExitExecute(); });
    bind(ui->actMinimize, [this] { MinimizeToTray(); });
    bind(ui->actSetting, [this] { WMShowAgent(); });
    bind(ui->actWelcome, [this] { ShowPanelAction(piWelcome, true); });
    bind(ui->actRandomList, [this] { ShowPanelAction(piRandomList, true); });
    bind(ui->actSchedule, [this] { ShowPanelAction(piSchedule, true); });
    bind(ui->actWallpaper, [this] { ShowPanelAction(piWallpaper, false); });
    bind(ui->actMusic, [this] { ShowPanelAction(piMusic, false); });
    bind(ui->actNextWallpaper, [this] { actNextWallpaperExecute(); });
    bind(ui->actReload, [this] { actReloadExecute(); });
    bind(ui->actPreference, [this] { actPreferenceExecute(); });
    bind(ui->actExecute, [this] { actExecuteExecute(); });
    bind(ui->actDisable, [this] { actDisableExecute(); });
    bind(ui->actClearDesktop, [this] { actClearDesktopExecute(); });
    bind(ui->actRestore, [this] { actRestoreExecute(); });
    bind(ui->actHelp, [this] { actHelpExecute(); });
    bind(ui->actHomepage, [this] { actHomepageExecute(); });
    bind(ui->actEmail, [this] { actEmailExecute(); });
    bind(ui->actAbout, [this] { actAboutExecute(); });
    bind(ui->actWizard, [this] { actWizardExecute(); });
    connect(ui->actActivate, &QAction::triggered, this,
            [this](bool checked) { Guarded([this, checked] { actActivateExecute(checked); }); });
    connect(ui->btNextTips, &QToolButton::clicked, this, [this] { btNextTipsClick(); });
    connect(ui->btPrevTips, &QToolButton::clicked, this, [this] { btPrevTipsClick(); });
    connect(ssMarquee, &TMarqueePane::doubleClicked, this, [this] { ssMarqueeDblClick(); });

    ui->actDisable->setCheckable(true);
    ui->actRestore->setEnabled(false);
}

void TfrmMain::BindImages(const TpDM& dm)
{
    QAction* const actions[] = {ui->actMusic, ui->actRandomList, ui->actSchedule, ui->actWallpaper,  ui->actWelcome,
                                ui->actExit,  ui->actHomepage,   ui->actEmail,    ui->actPreference, ui->actHelp,
                                ui->actAbout, ui->actMinimize,   ui->actWizard};
    for (int i = 0; i < int(std::size(actions)) && i < dm.imgToolbar.size(); ++i)
        SetPictureKeepingButtonTexts(actions[i], dm.imgToolbar[i]);
    trayIcons_ = dm.imgTray;
    SetTrayIconIndex(trayIconIndex_);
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
    panel->setEnabled(true);  // its hide handling may press its own buttons (Save)
    panel->PanelHide();
    if (panel->parentWidget() != ui->palMain) {
        panel->setParent(ui->palMain, Qt::Widget);
        ui->layMain->addWidget(panel, 0, 0);
    }
    panel->raise();
    // The panels under it stay on the screen but take no input: their mnemonics and tab stops
    // would act on controls the user cannot see.
    for (TPanelForm* other : ui->palMain->findChildren<TPanelForm*>(QString(), Qt::FindDirectChildrenOnly))
        other->setEnabled(other == panel);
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

void TfrmMain::MinimizeToTray()
{
    if (TrayAvailable()) {
        hide();
        return;
    }
    showMinimized();
    constexpr int kLookEveryMs = 1000, kLookForMs = 120000;
    trayLooks_ = kLookForMs / kLookEveryMs;
    TrayWatch.start(kLookEveryMs);
}

void TfrmMain::TrayWatchTimer()
{
    if (!isMinimized() || --trayLooks_ <= 0) {
        TrayWatch.stop();  // shown by the user, or no tray came
        return;
    }
    if (TrayAvailable()) {
        TrayWatch.stop();
        hide();
    }
}

bool TfrmMain::TrayAvailable()
{
    if (TrayAvailableOverride())
        return *TrayAvailableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TfrmMain::SetTrayAvailableForTesting(std::optional<bool> available)
{
    TrayAvailableOverride() = available;
}

namespace {

// Shows a window that may be hidden or iconified, in front with the focus.
void BringToFront(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void TfrmMain::WMShowAgent()
{
    BringToFront(this);
    // An open dialog stays in front of the window it blocks, with the focus.
    if (QWidget* modal = QApplication::activeModalWidget())
        BringToFront(modal);
}

void TfrmMain::actExitExecute()
{
    // The open dialogs close first, the last opened first, each as its own close box closes it
    // (an editor with changes asks to save them); one that stays open keeps the agent running
    // and comes to the front. A second Close while a dialog asks is left alone.
    if (closingDialogs_)
        return;
    QWidget* refused = nullptr;
    {
        const QScopedValueRollback<bool> busy(closingDialogs_, true);
        for (QWidget* last = nullptr; QWidget* modal = QApplication::activeModalWidget(); last = modal)
            if (modal == last || !modal->close()) {
                refused = modal;
                break;
            }
    }
    if (refused)
        BringToFront(refused);
    else
        close();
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
    // Minimising goes to the tray, where there is one.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable())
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
        ReportCloseSave(FormClose());
    if (trayIcon)
        trayIcon->hide();
    emit closed();
}

void TfrmMain::KeepOnLostDisplay()
{
    if (closing_)
        return;
    closing_ = true;
    closingAtSessionEnd_ = true;
    if (modelLoaded_)
        ReportCloseSave(FormClose());
}

void TfrmMain::CloseAtSessionEnd()
{
    if (reportingCloseSave_) {
        // The box of a failed save waits for an answer no one gives now: it goes, and the close
        // it holds up ends.
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
        return;
    }
    if (!closing_)
        closingAtSessionEnd_ = true;
    close();
}

QString TfrmMain::FormClose()
{
    Preference.Width = width();
    Preference.Height = height();
    try {
        Preference.selectedlanguage = CurrentLanguage;
        Preference.runtimes = uint16_t(Preference.runtimes + 1);
        TDbController db;
        db.SavePreference(Preference);
    } catch (const KvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return QString();
}

void TfrmMain::ReportCloseSave(const QString& error)
{
    if (error.isEmpty())
        return;
    if (closingAtSessionEnd_) {
        std::fprintf(stderr, "%s: the preference could not be saved: %s\n", qPrintable(AppName), qPrintable(error));
        return;
    }
    const QScopedValueRollback<bool> reporting(reportingCloseSave_, true);
    ShowWarning(error);
}

void TfrmMain::FormDestroy()
{
    TimerPaper.stop();
    // The model itself goes with the window's members.
    SetHotKeys(false);
}

// ---------------------------------------------------------------------------------------
// Tray, hot keys and actions

void TfrmMain::SetHotKeys(bool on)
{
    platform::IHotKeys& keys = platform::HotKeys();
    if (!on) {
        for (int id : {ActivateHotKeyId, ExecuteHotKeyId, NextHotKeyId}) keys.Unregister(id);
        registeredHotKeys_.clear();
        return;
    }
    const std::pair<int, QString> table[] = {{ActivateHotKeyId, Preference.activateHotKey},
                                             {ExecuteHotKeyId, Preference.executeHotKey},
                                             {NextHotKeyId, Preference.nextHotKey}};
    // A combination that another program holds simply does not work.
    for (const auto& [id, character] : table) {
        const QList<uint> code = character.toUcs4();
        if (!code.isEmpty() && keys.Register(id, platform::HotKeyControl | platform::HotKeyAlt, code.first()))
            registeredHotKeys_.insert(id);
    }
}

void TfrmMain::WMHotKey(int id)
{
    if (id == ActivateHotKeyId)
        WMShowAgent();
    if (id == ExecuteHotKeyId)
        ui->actExecute->trigger();
    if (id == NextHotKeyId)
        ui->actNextWallpaper->trigger();
}

void TfrmMain::SetMenuEffect(bool on)
{
    if (on)
        QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, on);
    for (QMenu* menu : findChildren<QMenu*>()) menu->setStyleSheet(on ? FlatMenuStyle : QString());
}

void TfrmMain::SetTrayIconIndex(int index)
{
    trayIconIndex_ = index;
    trayIcon->setIcon(index < trayIcons_.size() ? trayIcons_[index] : TpDM::AgentIcon(index == 1));
}

void TfrmMain::actPreferenceExecute()
{
    if (!EditPreference(Preference, this))
        return;
    // The new keys work at once, also when the autostart entry cannot be written.
    SetHotKeys(false);
    SetHotKeys(true);
    SetAutoRun(Preference.Autorun);
}

void TfrmMain::actExecuteExecute()
{
    // The screen saver of this installation, beside the agent; "open" starts its show.
    platform::ShellExecute(QStringLiteral("open"), platform::ProgramFolder() + "/TovraSaver.SCR");
}

void TfrmMain::actDisableExecute()
{
    // The item has already switched its mark.
    const bool wasOff = !ui->actDisable->isChecked();
    SetTrayIconIndex(wasOff ? 0 : 1);
    SetScreenSaverActive(wasOff);
}

void TfrmMain::actClearDesktopExecute()
{
    platform::SetDesktopIconWindowsVisible(false);
    ui->actClearDesktop->setEnabled(false);
    ui->actRestore->setEnabled(true);
}

void TfrmMain::actRestoreExecute()
{
    platform::SetDesktopIconWindowsVisible(true);
    ui->actRestore->setEnabled(false);
    ui->actClearDesktop->setEnabled(true);
}

void TfrmMain::actHelpExecute()
{
    ShowHelp(QStringLiteral("index.html"));
}

void TfrmMain::actHomepageExecute()
{
    platform::Launcher().OpenUrl(QUrl(HomepageAddress));
}

void TfrmMain::actEmailExecute()
{
    QUrl mail(QStringLiteral("mailto:") + SupportMailAddress);
    mail.setQuery(QStringLiteral("subject=") + EmailSubject);
    platform::Launcher().OpenUrl(mail);
}

void TfrmMain::actAboutExecute()
{
    ShowAbout(this);
}

void TfrmMain::actWizardExecute()
{
    if (!ExecuteWizard(*this, this))
        return;
    // The panels that list what the wizard adds show it at once.
    for (TPanelId id : {piRandomList, piSchedule, piWelcome})
        if (CurrentPanel && CurrentPanel == Panel(id))
            CurrentPanel->RefreshView();
}

// ---------------------------------------------------------------------------------------
// Wallpaper

void TfrmMain::SetTimerPaper(bool on)
{
    ++timerSwitches_;
    if (on) {
        TimerPaper.start();
        timerDue_ = std::chrono::steady_clock::now() + TimerPaper.intervalAsDuration();
    } else {
        TimerPaper.stop();
    }
}

void TfrmMain::TimerPaperTimer()
{
    // A change holds the program for the second that follows it: a tick that falls due in that
    // second comes once the change is over. One due while the change itself still ran meets the
    // busy flag.
    if (changePauseSince_ && timerDue_ > *changePauseSince_) {
        TimerPaper.stop();  // held back, not switched: a switch meanwhile drops the held tick
        afterChange_.push_back([this, switches = timerSwitches_] {
            if (timerSwitches_ == switches)
                TimerPaperTimer();
        });
        return;
    }
    const TDateTime since = std::max(Wallpaper.PrevChange, ErrorWallpaperTime);
    SetTimerPaper(false);
    const TPaperTick tick = DecidePaperTick(Wallpaper.IntervalType, PaperIntervalSeconds(Wallpaper), since, Now());
    if (!tick.Change) {
        SetTimerPaper(tick.Keep);
        return;
    }
    // A failure leaves the timer off until it is switched on again. Once the change is over, the
    // tick waits a second of its own; then the timer goes on as the tick decided, unless the user
    // switched it meanwhile (Activate, the options, Reload): theirs holds.
    NextWallpaper([this, keep = tick.Keep, switches = timerSwitches_] {
        QTimer::singleShot(1000, this, [this, keep, switches] {
            if (timerSwitches_ == switches)
                SetTimerPaper(keep);
        });
    });
}

void TfrmMain::actNextWallpaperExecute()
{
    NextWallpaper();
}

void TfrmMain::NextWallpaper(std::function<void()> whenDone)
{
    if (WallpaperChanging) {
        if (whenDone)
            whenDone();
        return;
    }
    WallpaperChanging = true;
    try {
        const QString file = WallpaperPicker
                                 ? WallpaperPicker->GetNextFile(Wallpaper.LastWallpaper, uint8_t(Wallpaper.RandomType))
                                 : QString();
        if (file.isEmpty()) {
            ShowErrorWallpaper(NoPictureFileText);
        } else if (!FileExists(file)) {
            // The missing file leaves the list, as a Reload or a restart would leave it out: the
            // rotation goes on after it, and the last wallpaper stays the last one shown.
            WallpaperPicker->DropFile(file);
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
    changePauseSince_ = std::chrono::steady_clock::now();
    if (whenDone)
        afterChange_.push_back(std::move(whenDone));
    QTimer::singleShot(1000, this, [this] { EndWallpaperChange(); });
}

void TfrmMain::EndWallpaperChange()
{
    WallpaperChanging = false;
    changePauseSince_.reset();
    for (const auto& waiting : std::exchange(afterChange_, {})) Guarded(waiting);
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
        p.setFont(BoldArial(40, FontUnit::Points));
        p.setPen(QColor(255, 0, 0));
        TextOut(p, 45, 20, QStringLiteral("Error"));
        p.setFont(BoldArial(10, FontUnit::Points));
        p.setPen(Qt::black);
        TextOut(p, 45, 100, QStringLiteral("Error:"));
        TextOut(p, 45, 120, message);
        TextOut(p, 45, 140, RestartAgentText);
    }

    const QImage shown = bitmap.convertToFormat(QImage::Format_BGR888);
    const QString errorFile = ErrorBitmapPath();
    QFile out(errorFile);
    if (errorFile.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !platform::WriteBmp(shown, out) || !out.flush())
        throw KvError(QStringLiteral("Cannot create file ") + errorFile);
    out.close();

    const QString wallpaperFile = WallpaperBitmapPath();
    if (QFileInfo::exists(wallpaperFile)) {
        QFile::setPermissions(wallpaperFile, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(wallpaperFile);
    }
    if (!QFile::copy(errorFile, wallpaperFile))
        qWarning("%s could not be made from %s", qPrintable(wallpaperFile), qPrintable(errorFile));
    // The picture in hand goes to the desktop, which then need not read the copy (a full disk may
    // have kept it from being made).
    ApplyWallpaper(Wallpaper, TBitmap{shown, shown.size()});
    emit errorWallpaperShown(message);
}

void TfrmMain::actReloadExecute()
{
    SetTimerPaper(false);
    // The lists may have been put right since the error picture: the next tick decides again from
    // the last change.
    ErrorWallpaperTime = 0;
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
