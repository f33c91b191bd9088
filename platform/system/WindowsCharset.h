#pragma once
// Texts in a Windows ANSI code page, named by the font character set number that Windows files
// give for them (such as a language pack's DefaultFontCharset: 204 for Cyrillic).
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The code page of a font character set, as the text codec knows it ("windows-1251" for 204);
// nullptr for a character set without one (symbol, OEM, unknown numbers).
const char* CodePageOfCharset(int charset);

// The bytes decoded from the code page of the character set; nothing when the character set has
// no code page, the codec is missing, or the bytes are not valid in it.
std::optional<QString> DecodeCharset(int charset, const QByteArray& bytes);

}  // namespace platform
