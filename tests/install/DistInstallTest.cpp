// The dist layout installed with DESTDIR into a staging folder, as a packager stages it: all of
// it, the configuration database too, lands under the stage and nothing in the real prefix.
#include "StagedInstall.h"
#include "core/DbController.h"
#include "core/tovraconst.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(DistInstall, AStagedInstallPutsTheConfigurationInTheStageAndNothingInThePrefix)
{
    QTemporaryDir stage, elsewhere;
    ASSERT_TRUE(stage.isValid() && elsewhere.isValid());
    const QString prefix = elsewhere.path() + "/opt/kestrava-vurada";
    ASSERT_NO_FATAL_FAILURE(kvtest::InstallStaged(stage.path(), "dist", prefix));

    const QString staged = stage.path() + prefix;
    EXPECT_TRUE(QFileInfo::exists(staged + "/Tovra4"));
    const QString database = staged + "/Data/configuration.dat";
    ASSERT_TRUE(QFileInfo::exists(database));
    EXPECT_NO_THROW(TDbController(database, tovraconst::DbPassword).LoadPreference());  // keyed as the programs open it
    EXPECT_FALSE(QFileInfo::exists(prefix)) << "the install wrote into the real prefix";
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}
