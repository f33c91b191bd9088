/*
 * Looks a function up by name among the symbols already in the process, so a module linked into
 * the program wins. Otherwise it loads lib<module>.so from the program folder with every symbol
 * bound at load time.
 */
#include "platform/system/LoadableModule.h"

#include "platform/KvError.h"
#include "platform/system/InstallLayout.h"

#include <dlfcn.h>

#include <QFile>
#include <QString>

namespace platform {

void* ModuleFunction(const char* module, const char* symbol)
{
    // RTLD_DEFAULT searches the program and the libraries loaded globally.
    if (void* linked = dlsym(RTLD_DEFAULT, symbol))
        return linked;
    const QString path = ProgramFolder() + QStringLiteral("/lib%1.so").arg(QLatin1String(module));
    // Loaded for good: what it made may live until the program ends.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // dlerror gives the loader's own reason for the failure.
    if (!handle)
        throw KvError(
            QStringLiteral("The module %1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    void* function = dlsym(handle, symbol);
    if (!function)
        throw KvError(QStringLiteral("The module %1 has no %2.").arg(path, QLatin1String(symbol)));
    return function;
}

}  // namespace platform
