#include "agent/AgentStartup.h"

#include "agent/panels/fMusic.h"
#include "agent/panels/fRandomList.h"
#include "agent/panels/fSchedule.h"
#include "agent/panels/fWallpaper.h"
#include "agent/panels/fWelcome.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/system/InstallLayout.h"
#include "platform/system/WindowMessenger.h"
#include "ui_fMain.h"

#include <QApplication>
#include <QSystemTrayIcon>

bool ShowMainWindowAtStart(uint16_t runtimes, const QStringList& params)
{
    if (runtimes == 0)
        return true;
    if (params.isEmpty())
        return false;
    return params.first() == NoMinimizeSwitch1 || params.first() == NoMinimizeSwitch2;
}

TAgent::~TAgent()
{
    if (frmMain && frmMain->trayIcon)
        frmMain->trayIcon->hide();
    if (pDM == dm.get())
        pDM = nullptr;
    dm.reset();
    frmMain.reset();
}

bool StartAgent(TAgent& agent, const QStringList& params)
{
    // A system install gives each user a configuration of their own on the first start.
    try {
        EnsureUserConfiguration(platform::ProgramFolder());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromStdString(e.what()));
    }
    agent.frmMain = std::make_unique<TfrmMain>();
    TfrmMain& main = *agent.frmMain;
    if (!main.ModelLoaded())
        return false;
    QObject::connect(&main, &TfrmMain::closed, qApp, [&agent] {
        agent.ended = true;  // also before the event loop runs, which would forget the exit
        QCoreApplication::exit(0);
    });
    main.trayIcon->show();

    main.setEnabled(false);
    main.trayIcon->setToolTip(PleaseWaitHint);
    // The panels, each made once and handed to the main window, in this order: random
    // lists, welcome, schedules, wallpaper, music.
    main.SetPanel(TfrmMain::piRandomList, new TfrmRandomList(main));
    main.SetPanel(TfrmMain::piWelcome, new TfrmWelcome(main));
    main.SetPanel(TfrmMain::piSchedule, new TfrmSchedule(main));
    auto* wallpaper = new TfrmWallpaper(main);
    main.SetPanel(TfrmMain::piWallpaper, wallpaper);
    auto* music = new TfrmMusic(main);
    main.SetPanel(TfrmMain::piMusic, music);
    agent.dm = std::make_unique<TpDM>();
    pDM = agent.dm.get();
    main.BindImages(*agent.dm);
    wallpaper->BindImages(*agent.dm);
    music->BindImages(*agent.dm);
    main.setEnabled(true);
    main.trayIcon->setToolTip(main.windowTitle());

    main.ui->actWelcome->trigger();

    if (ShowMainWindowAtStart(main.Preference.runtimes, params)) {
        main.WMShowAgent();
        if (main.Preference.runtimes == 0)
            main.ui->actWizard->trigger();
    } else if (!TfrmMain::TrayAvailable()) {
        // No tray to live in: a window the user can reach, iconified.
        main.MinimizeToTray();
    }
    return true;
}

int RunAgent(TAgent& agent)
{
    return agent.ended ? 0 : QCoreApplication::exec();
}

void AnswerShowAgent(platform::TMessageWindow& messenger, TAgent& agent)
{
    QObject::connect(&messenger, &platform::TMessageWindow::messageReceived, &messenger, [&agent](quint32 msg) {
        if (msg == WM_CLOSEAGENT) {
            // The transfer program is about to write the configuration: closed as from the tray,
            // the agent keeps what it holds first and writes nothing after.
            if (agent.frmMain)
                agent.frmMain->ui->actClose->trigger();
            return;
        }
        if (msg != WM_SHOWAGENT)
            return;
        if (agent.frmMain) {
            agent.frmMain->WMShowAgent();
        } else if (QWidget* box = QApplication::activeModalWidget()) {
            // Still starting: the warning that holds the start up comes to the front.
            box->raise();
            box->activateWindow();
        }
    });
}
