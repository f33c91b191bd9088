#pragma once
// Where the installed files lie. A checkout's dist/ keeps everything beside the programs; a
// system install (a prefix such as /usr) keeps the programs in <prefix>/lib/kestrava-vurada and
// the files they share (language packs, help, the Flash runtime, the configuration template)
// in <prefix>/share/kestrava-vurada.
#include <QString>

namespace platform {

// The folder of the shared files for programs in programFolder (default: the running
// program's folder): programFolder itself when "Language" lies beside the programs, otherwise
// <prefix>/share/kestrava-vurada when it exists, otherwise programFolder.
QString SharedFilesFolder(const QString& programFolder = QString());

}  // namespace platform
