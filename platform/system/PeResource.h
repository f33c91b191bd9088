#pragma once
// Reads strings from the resource string table of a Windows program file (PE format, 32 and
// 64 bit). The file is only read, never loaded or run; damaged files give no string.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// String `id` of the file's string table, cut to maxChars - 1 characters as a Windows string
// buffer of maxChars characters would hold it. The user's language (of the default locale) is
// preferred, then the neutral language, US English, and the first language the table has. Nothing when the file cannot
// be read, is not a PE file or has no such string; a string of length 0 gives an empty text.
std::optional<QString> LoadPeString(const QString& path, uint16_t id, int maxChars = 256);
std::optional<QString> LoadPeStringFromData(const QByteArray& data, uint16_t id, int maxChars = 256);

}  // namespace platform
