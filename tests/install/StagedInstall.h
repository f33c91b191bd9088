#pragma once
// Installs a component of this build with `cmake --install` into a staging folder (DESTDIR),
// as a packager does.
#include <gtest/gtest.h>
#include <QProcess>
#include <QString>

namespace kvtest {

inline void InstallStaged(const QString& stage, const QString& component, const QString& prefix)
{
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", stage);
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KV_CMAKE_COMMAND),
                  {"--install", QStringLiteral(KV_BINARY_DIR), "--component", component, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
}

}  // namespace kvtest
