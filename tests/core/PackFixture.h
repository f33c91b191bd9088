#pragma once
// A fresh home whose registry names a temporary installation folder with a "Language"
// folder, where tests write their own small language packs.
#include "core/tovraLib.h"
#include "platform/system/Registry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class PackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install_.isValid());
        QDir(install_.path()).mkpath("Language");
        platform::Registry::WriteString(InstalledPathKey, InstalledPathValue, install_.path());
    }

    QString LanguageFolder() const { return install_.path() + "/Language"; }

    void WritePack(const QString& language, const QByteArray& text, const QString& extension = ".ini") const
    {
        QFile f(LanguageFolder() + "/" + language + extension);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    kvtest::TempHome home_;
    QTemporaryDir install_;
};
