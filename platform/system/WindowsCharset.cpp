/*
 * Maps a Windows font character set number to a code page name through a fixed table, then decodes
 * bytes with that code page's codec. DecodeCharset builds on CodePageOfCharset and gives nothing
 * when either step fails.
 */
#include "platform/system/WindowsCharset.h"

#include <QStringDecoder>

namespace platform {

const char* CodePageOfCharset(int charset)
{
    static const struct {
        int charset;
        const char* codePage;
    } table[] = {
        {0, "windows-1252"},    // ANSI_CHARSET
        {1, "windows-1252"},    // DEFAULT_CHARSET: the Western code page
        {128, "Shift_JIS"},     // SHIFTJIS_CHARSET (code page 932)
        {129, "windows-949"},   // HANGUL_CHARSET
        {134, "GBK"},           // GB2312_CHARSET (code page 936)
        {136, "Big5"},          // CHINESEBIG5_CHARSET (code page 950)
        {161, "windows-1253"},  // GREEK_CHARSET
        {162, "windows-1254"},  // TURKISH_CHARSET
        {163, "windows-1258"},  // VIETNAMESE_CHARSET
        {177, "windows-1255"},  // HEBREW_CHARSET
        {178, "windows-1256"},  // ARABIC_CHARSET
        {186, "windows-1257"},  // BALTIC_CHARSET
        {204, "windows-1251"},  // RUSSIAN_CHARSET
        {222, "windows-874"},   // THAI_CHARSET
        {238, "windows-1250"},  // EASTEUROPE_CHARSET
    };
    // Linear search; the first matching row wins, so 204 gives "windows-1251".
    for (const auto& row : table)
        if (row.charset == charset)
            return row.codePage;
    // Numbers absent from the table, such as 2, give nullptr.
    return nullptr;
}

std::optional<QString> DecodeCharset(int charset, const QByteArray& bytes)
{
    const char* codePage = CodePageOfCharset(charset);
    if (!codePage)
        return std::nullopt;
    // Stateless: the bytes are decoded on their own, with no state carried between calls.
    QStringDecoder decoder(codePage, QStringDecoder::Flag::Stateless);
    // False when this Qt build has no codec for that name.
    if (!decoder.isValid())
        return std::nullopt;
    // Invalid sequences set hasError, so partly garbled text is dropped rather than returned.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace platform
