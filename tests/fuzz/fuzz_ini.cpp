// INI files (the language packs): the decoding and the parser, then look-ups of what it found.
#include "FuzzInput.h"
#include "platform/system/IniFile.h"
#include "platform/system/WindowsCharset.h"

#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file that is not UTF-8 is decoded by a Windows code page, chosen by the first byte.
    static const int charsets[] = {0, 128, 129, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
    const int charset = size > 0 ? charsets[data[0] % std::size(charsets)] : 0;
    const platform::IniFile ini(kvfuzz::AsFile(data, size), [charset](const QByteArray& bytes) {
        return platform::DecodeCharset(charset, bytes).value_or(QString::fromLatin1(bytes));
    });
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
