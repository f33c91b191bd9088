// Autostart entries: any entry's text is read for the program it starts, and every program
// written into an entry is read back as it was written.
#include "platform/system/Autostart.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::ProgramOfAutostartEntry(text);
    QString program = text;
    program.remove(QChar(0));
    if (platform::ProgramOfAutostartEntry(platform::AutostartEntryText(QStringLiteral("Kestrava Vurada"), program)) !=
        program)
        __builtin_trap();
    return 0;
}
