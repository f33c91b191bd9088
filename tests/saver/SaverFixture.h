#pragma once
// An installation for screen-saver tests: a temporary home whose registry names a temporary
// installation folder with a fresh configuration database, a fixed clock, message boxes,
// mixer and media players that only record, and window classes of this test alone.
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "core/OleDateTime.h"
#include "core/Schedule.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowMessenger.h"
#include "saver/ScheduleLog.h"
#include "saver/TovraSaver.h"
#include "saver/fScreen.h"
#include "support/FakeLauncher.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakeMixer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <memory>

namespace kvtest {

// Wednesday 15 May 2024, noon.
inline TDateTime TestNow()
{
    return EncodeDateTime(2024, 5, 15, 12, 0, 0);
}

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope_ = QUuid::createUuid().toString(QUuid::Id128).toUtf8();
        qputenv("KESTRAVA_MESSENGER_SCOPE", scope_);
        SetClockForTesting([] { return TestNow(); });
        saver::SetTerminateActionForTesting([] {});
        msgLib::ResetMessages();
        MouseMoveBudget = 5;
        installDir = home.path() + "/install";
        QDir().mkpath(installDir + "/Data");
        QDir().mkpath(installDir + "/files");
        dbFile = installDir + "/Data/configuration.dat";
        MakeDatabase(dbFile);
        platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, installDir);
    }
    void TearDown() override
    {
        saver::SetTerminateActionForTesting({});
        SetClockForTesting({});
        saver::ShowTurn = 0;
        QFile::remove(platform::MessengerSocketPath(SaverWindowClass) + ".turn");  // the shows' turns
        qunsetenv("KESTRAVA_MESSENGER_SCOPE");
    }

    // A file in the installation's "files" folder, empty unless given content; its full path.
    QString File(const QString& name, const QByteArray& content = QByteArray())
    {
        const QString path = installDir + "/files/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    uint16_t AddList(const QString& name, int formType, const QStringList& entries)
    {
        TDbController db(dbFile, DbPassword);
        TRLItem item;
        item.Name = name;
        item.FormType = formType;
        for (const QString& e : entries) item.Items.Add(e);
        return uint16_t(db.AddRandomList(item));
    }

    // A schedule for every day, lists in order, with the given lists.
    static TScheduleRecord Daily(const QString& name, const TScheduleRLs& lists)
    {
        TScheduleRecord r;
        r.sname = name;
        r.RLs = lists;
        r.Picture.picbackground = "clBlack";
        r.Flash.flashbackground = "clBlack";
        return r;
    }

    uint16_t AddSchedule(const TScheduleRecord& r)
    {
        auto s = TSchedule::CreateForFile(dbFile, DbPassword);
        return uint16_t(s->AddSchedule(r));
    }

    void SetMusic(const QStringList& files)
    {
        TDbController db(dbFile, DbPassword);
        db.SaveMusicList(files);
    }

    TSLRecord LogOf(uint16_t sid)
    {
        TScheduleLog log(dbFile, DbPassword);
        return log.GetLog(sid);
    }

    int LogRows()
    {
        TScheduleLog log(dbFile, DbPassword);
        return int(VarAsInteger(log.OpenQuery("select count(*) as n from ScheduleLog")->Fields("n").Value()));
    }

    // A show window made and shown as the program does it.
    std::unique_ptr<TfrmScreen> Show()
    {
        auto frm = std::make_unique<TfrmScreen>();
        frm->show();
        return frm;
    }

    // A show that muted the sound keeps it muted when its window closes and unmutes it when
    // the window is freed.
    void ExpectMutedUntilFreed(std::unique_ptr<TfrmScreen> frm)
    {
        EXPECT_EQ(mixer.calls, QList<bool>({true}));
        frm->close();
        EXPECT_EQ(mixer.calls, QList<bool>({true})) << "closed";
        frm.reset();
        EXPECT_EQ(mixer.calls, QList<bool>({true, false})) << "freed";
    }

    TempHome home;
    QString installDir;
    QString dbFile;
    msgLib::FakeMessageBoxService boxes;
    FakeMixer mixer;
    FakeMediaPlayers players;
    FakeLauncher launcher;

private:
    QByteArray scope_;
};

}  // namespace kvtest
