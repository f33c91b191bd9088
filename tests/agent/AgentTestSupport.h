#pragma once
// A temporary installation for agent tests: home, install folder with its database and
// language packs, message boxes and desktop replaced by fakes.
#include "agent/fMain.h"
#include "core/DbHelper.h"
#include "core/DbTestFixture.h"
#include "core/OleDateTime.h"
#include "core/langLib.h"
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/system/Registry.h"
#include "support/FakeDesktop.h"
#include "support/FakeHotKeys.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace kvtest {

// A solid picture file of the given colour (BMP, JPEG, ... by the file's extension).
inline void WritePicture(const QString& path, QColor color, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// Runs f on the modal dialog once it is up (the caller then enters its modal loop).
inline void WhenModal(std::function<void(QWidget*)> f)
{
    QTimer::singleShot(0, [f] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            WhenModal(f);
            return;
        }
        f(w);
    });
}

// SQL that makes a picture random list with the given entries (id 1) the wallpaper's list.
inline QString WallpaperListSql(const QStringList& entries)
{
    QString sql = QStringLiteral(
        "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'Pics', '', 3);\n"
        "INSERT INTO WallpaperRL (rlsid, orderid) VALUES (1, 0);\n");
    for (int i = 0; i < entries.size(); ++i)
        sql += QStringLiteral("INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES ('%1', %2, 1, %3);\n")
                   .arg(QString(entries[i]).replace("'", "''"))
                   .arg(QFileInfo(entries[i]).isDir() ? 5 : 3)
                   .arg(i);
    return sql;
}

class AgentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid());
        QDir(install.path()).mkpath("Data");
        QDir(install.path()).mkpath("Language");
        QDir(install.path()).mkpath("pics");
        QFile agent(install.path() + "/Tovra4");  // an installation holds the agent
        ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
        agent.close();
        platform::Registry::WriteString(tovraLib::InstalledPathKey, tovraLib::InstalledPathValue, install.path());
        TfrmMain::SetLanguageFolderForTesting(install.path() + "/Language");
        TDbHelper::SetDefaultDatabaseFileForTesting(DbFile());
        // A session with a tray, unless a test says otherwise.
        TfrmMain::SetTrayAvailableForTesting(true);
    }

    void TearDown() override
    {
        TfrmMain::SetLanguageFolderForTesting(QString());
        TfrmMain::SetTrayAvailableForTesting(std::nullopt);
        TDbHelper::SetDefaultDatabaseFileForTesting(QString());
        SetClockForTesting({});
        langLib::CurrentLanguage = QStringLiteral("English");
        msgLib::ResetMessages();
    }

    QString DbFile() const { return install.path() + "/Data/configuration.dat"; }
    QString Pics() const { return install.path() + "/pics"; }

    // The installed database with extra statements.
    void MakeDb(const QString& extraSql = QString()) { MakeDatabase(DbFile(), tovraconst::DbPassword, extraSql); }

    // Copies a shipped pack into the install folder.
    void CopyPack(const QString& language)
    {
        const QString to = install.path() + "/Language/" + language + ".ini";
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/Language/") + language + ".ini", to));
    }
    void WritePack(const QString& language, const QByteArray& content)
    {
        QFile f(install.path() + "/Language/" + language + ".ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    TPreference StoredPreference()
    {
        TDbController db;
        return db.LoadPreference();
    }
    TWallpaper StoredWallpaper()
    {
        TDbController db;
        return db.LoadWallpaper();
    }

    TempHome home;
    QTemporaryDir install;
    msgLib::FakeMessageBoxService boxes;
    FakeDesktop desktop;
    FakeHotKeys hotKeys;
};

}  // namespace kvtest
