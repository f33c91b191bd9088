#pragma once
// Every dialog and panel of the agent, made beside a loaded main window (panels unplaced), for
// tests that go over all windows.
#include "agent/dialogs/fAbout.h"
#include "agent/dialogs/fFlashRandomListEditor.h"
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/dialogs/fPreference.h"
#include "agent/dialogs/fRandomListLoader.h"
#include "agent/dialogs/fSaverRandomListEditor.h"
#include "agent/dialogs/fScheduleEditor.h"
#include "agent/dialogs/fSearch.h"
#include "agent/dialogs/fWallpaperOption.h"
#include "agent/dialogs/fWizard.h"
#include "agent/fMain.h"
#include "agent/panels/fMusic.h"
#include "agent/panels/fRandomList.h"
#include "agent/panels/fSchedule.h"
#include "agent/panels/fWallpaper.h"
#include "agent/panels/fWelcome.h"

#include <functional>
#include <memory>
#include <vector>

namespace kvtest {

using WindowMaker = std::function<std::unique_ptr<QWidget>()>;

// The panels first (in the main window's order), then the dialogs. editor is the random list
// editor that the search dialog serves.
inline std::vector<WindowMaker> PanelMakers(TfrmMain& main)
{
    return {
        [&] { return std::make_unique<TfrmRandomList>(main); }, [&] { return std::make_unique<TfrmWelcome>(main); },
        [&] { return std::make_unique<TfrmSchedule>(main); },   [&] { return std::make_unique<TfrmWallpaper>(main); },
        [&] { return std::make_unique<TfrmMusic>(main); },
    };
}

inline std::vector<WindowMaker> DialogMakers(TfrmMain& main, TfrmRandomListEditor& editor)
{
    return {
        [] { return std::make_unique<TfrmAbout>(); },
        [] { return std::make_unique<TfrmCredit>(); },
        [] { return std::make_unique<TfrmPreference>(); },
        [] { return std::make_unique<TfrmPictureRandomListEditor>(); },
        [] { return std::make_unique<TfrmFlashRandomListEditor>(); },
        [] { return std::make_unique<TfrmSaverRandomListEditor>(); },
        [&] { return std::make_unique<TfrmRLLoader>(main.RandomLists); },
        [&] { return std::make_unique<TfrmScheduleEditor>(main.RandomLists); },
        [&] { return std::make_unique<TfrmSearch>(editor); },
        [] { return std::make_unique<TfrmWallpaperOption>(); },
        [&] { return std::make_unique<TfrmWizard>(main); },
    };
}

inline std::vector<WindowMaker> AllWindowMakers(TfrmMain& main, TfrmRandomListEditor& editor)
{
    std::vector<WindowMaker> all = PanelMakers(main);
    for (WindowMaker& m : DialogMakers(main, editor)) all.push_back(std::move(m));
    return all;
}

}  // namespace kvtest
