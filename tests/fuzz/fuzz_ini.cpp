// INI files (the language packs): the parser, then look-ups of what it found.
#include "FuzzInput.h"
#include "platform/system/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const platform::IniFile ini(kvfuzz::AsFile(data, size));
    for (const QString section : {QStringLiteral("Language"), QStringLiteral("frmMain")}) {
        for (const QString& key : ini.Keys(section)) {
            const QString value = ini.ReadString(section, key, QString());
            if (value.size() > platform::IniFile::MaxValueLength)
                __builtin_trap();
            ini.ReadInteger(section, key, 0);
        }
    }
    platform::IniFile::ParseInteger(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
