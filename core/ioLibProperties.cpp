// The properties window: kept apart so that a program using only the file helpers links no
// widgets.
#include "core/ioLib.h"
#include "platform/system/PropertiesDialog.h"

namespace ioLib {

void ShowProperties(const QString& path)
{
    if (FileExists(path))
        platform::ShowPropertiesDialog(path);
}

}  // namespace ioLib
