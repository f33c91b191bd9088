/*
 * Tests platform::IniFile, a read-only reader that takes INI text from a file or from a string and
 * looks values up by section and key. The tests write raw bytes to pack.ini and check Value, which
 * returns an optional string, its wrappers ReadString and ReadInteger, which fall back to a
 * default, and Keys, SectionExists and the static ParseInteger. Table rows fix the rules: names
 * compare ignoring case, blanks around names and values are trimmed, one enclosing pair of double
 * quotes is removed, the first of duplicate keys and sections wins, values stop at 2047
 * characters, and text that is not valid UTF-8 goes through a fallback decoder.
 */
#include "platform/system/IniFile.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <limits>

namespace {

// Every call replaces the same pack.ini, so a test that writes twice reads the first IniFile
// before writing the second.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.path() + "/pack.ini";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(IniFile, ProfileRulesForNamesAndValues)
{
    QTemporaryDir dir;
    // The byte order mark at the start must not become part of the first line, and the CRLF line
    // ends must not end up in values.
    const platform::IniFile ini(WriteFile(dir,
                                          "\xEF\xBB\xBF"
                                          "orphan=before any section\r\n"
                                          "[ Translations ]\r\n"
                                          "  labTitle.Caption  =  Hello World  \r\n"
                                          "quoted=\"  keep inner blanks  \"\r\n"
                                          "half=\"open only\r\n"
                                          "single='not removed'\r\n"
                                          "twice=\"\"x\"\"\r\n"
                                          "empty=\r\n"
                                          "inner=a=b ; not a comment\r\n"
                                          "; key=commented out\r\n"
                                          "no equals sign\r\n"
                                          "dup=first\r\n"
                                          "DUP=second\r\n"
                                          "umlaut=Schließen\r\n"
                                          "[translations]\r\n"
                                          "late=in a second section of the same name\r\n"));
    struct Row {
        const char* section;
        const char* key;
        std::optional<QString> value;
    } rows[] = {
        {"TRANSLATIONS", "LABTITLE.caption", QString("Hello World")},
        {"Translations", "quoted", QString("  keep inner blanks  ")},
        {"Translations", "half", QString("\"open only")},
        {"Translations", "single", QString("'not removed'")},
        {"Translations", "twice", QString("\"x\"")},
        {"Translations", "empty", QString("")},
        {"Translations", "inner", QString("a=b ; not a comment")},
        {"Translations", "; key", std::nullopt},
        {"Translations", "no equals sign", std::nullopt},
        {"Translations", "dup", QString("first")},
        {"Translations", "umlaut", QString("Schließen")},
        {"Translations", "late", std::nullopt},
        {"Translations", "missing", std::nullopt},
        {"Translations", "orphan", std::nullopt},
        {"Info", "anything", std::nullopt},
    };
    // From the rows: "orphan" lies before any section, so it belongs to none. Lines starting with
    // ';' are comments, and a line without '=' is skipped. The first '=' splits a line, so "inner"
    // keeps "a=b ; not a comment". A lone or single quote stays, and "twice" loses only its outer
    // pair. For dup and DUP the first wins. "late" sits in a second section of the same name,
    // which lookups never reach.
    for (const Row& r : rows) EXPECT_EQ(ini.Value(r.section, r.key), r.value) << r.section << " / " << r.key;
    // An empty value still counts as present, so the default is returned only for absent keys.
    EXPECT_EQ(ini.ReadString("Translations", "empty", "default"), "");
    EXPECT_EQ(ini.ReadString("Translations", "missing", "default"), "default");
    // Keys gives the key as written, trimmed but in its original case.
    EXPECT_EQ(ini.Keys("translations").first(), "labTitle.Caption");
    EXPECT_TRUE(ini.SectionExists("TRANSLATIONS"));
    EXPECT_FALSE(ini.SectionExists("Info"));
}

TEST(IniFile, ValuesAreCutAt2047Characters)
{
    QTemporaryDir dir;
    const QByteArray longValue(3000, 'x');
    const QByteArray exact(2047, 'y');
    const platform::IniFile ini(WriteFile(dir, "[S]\nlong=" + longValue + "\nexact=\"" + exact + "\"\n"));
    EXPECT_EQ(ini.Value("S", "long")->size(), 2047);
    // Both values come back 2047 characters long: one cut from 3000, and one at exactly the limit
    // inside quotes.
    EXPECT_EQ(ini.Value("S", "exact")->size(), 2047);
}

TEST(IniFile, MissingUnreadableOrGarbageFilesReadAsEmpty)
{
    QTemporaryDir dir;
    const platform::IniFile missing(dir.path() + "/none.ini");
    EXPECT_EQ(missing.ReadString("Info", "DefaultFontName", "Arial"), "Arial");
    const platform::IniFile folder(dir.path());
    // A missing file and a path that names a folder both read as empty and return the defaults
    // without failing.
    EXPECT_EQ(folder.ReadInteger("Info", "DefaultFontSize", 8), 8);

    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) garbage.append(char((i * 7919) % 256));
    const platform::IniFile junk(WriteFile(dir, garbage));
    // 4096 bytes of noise also give no value, only the default.
    EXPECT_EQ(junk.ReadInteger("Info", "DefaultFontSize", 8), 8);
}

TEST(IniFile, IntegersInDecimalOrHexadecimal)
{
    struct Row {
        const char* text;
        std::optional<int> value;
    } rows[] = {
        {"12", 12},
        {"-7", -7},
        {"+5", 5},
        {"  9  ", 9},
        {"$1F", 31},
        {"$1f", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"12pt", std::nullopt},
        {"1 2", std::nullopt},
        {"eight", std::nullopt},
        {"8.5", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit is no number here
    };
    // From the table: decimal takes a sign and surrounding blanks. Hexadecimal takes "$" or "0x"
    // in either case, with the sign before the prefix. Eight hex digits wrap into int ("$FFFFFFFF"
    // is -1), but nine digits, or decimals outside int's range, give nullopt. So do a prefix or
    // sign alone, trailing text, inner blanks, fractions and non-ASCII digits.
    for (const Row& r : rows) EXPECT_EQ(platform::IniFile::ParseInteger(QString::fromUtf8(r.text)), r.value) << r.text;

    QTemporaryDir dir;
    const platform::IniFile ini(WriteFile(dir, "[Info]\nDefaultFontSize=big\nDefaultFontCharset=$EE\nEmpty=\n"));
    // Section and key names ignore case here too. A value that does not parse gives the default.
    EXPECT_EQ(ini.ReadInteger("info", "defaultfontsize", 8), 8);
    // "$EE" is 14 * 16 + 14 = 238.
    EXPECT_EQ(ini.ReadInteger("Info", "DefaultFontCharset", 0), 238);
    EXPECT_EQ(ini.ReadInteger("Info", "Empty", 3), 3);
    EXPECT_EQ(ini.ReadInteger("Info", "Missing", 4), 4);
}

TEST(IniFile, APackThatIsNotValidUtf8IsReadAsLatin1)
{
    QTemporaryDir dir;
    const platform::IniFile latin1(WriteFile(dir,
                                             "[frmMain]\nbtOK=Schlie\xDF"
                                             "en\nbtNo=Gr\xFC\xDF"
                                             "e\n"));
    // The bytes are not valid UTF-8, so with no fallback given they are decoded as Latin-1.
    EXPECT_EQ(latin1.ReadString("frmMain", "btOK", ""), QString::fromUtf8("Schließen"));
    EXPECT_EQ(latin1.ReadString("frmMain", "btNo", ""), QString::fromUtf8("Grüße"));
    const platform::IniFile utf8(WriteFile(dir,
                                           "[frmMain]\nbtOK=Schlie\xC3\x9F"
                                           "en\n"));
    EXPECT_EQ(utf8.ReadString("frmMain", "btOK", ""), QString::fromUtf8("Schließen"));
}

TEST(IniFile, AFileThatIsNotValidUtf8IsReadByTheFallback)
{
    QTemporaryDir dir;
    QByteArrayList handed;
    const auto upper = [&](const QByteArray& bytes) {
        handed << bytes;
        return QString::fromLatin1(bytes).toUpper();
    };
    const platform::IniFile utf8(WriteFile(dir,
                                           "[a]\nk=Gr\xC3\xBC\xC3\x9F"
                                           "e\n"),
                                 upper);
    EXPECT_EQ(utf8.ReadString("a", "k", ""), QString::fromUtf8("Grüße"));
    // Valid UTF-8 never reaches the fallback.
    EXPECT_TRUE(handed.isEmpty());
    const platform::IniFile other(WriteFile(dir,
                                            "\xEF\xBB\xBF[a]\nk=Gr\xFC\xDF"
                                            "e\n"),
                                  upper);
    // The fallback is called when the object is constructed, before any lookup, and receives the
    // bytes with the byte order mark already removed.
    EXPECT_EQ(handed, QByteArrayList({"[a]\nk=Gr\xFC\xDF"
                                      "e\n"}))
        << "without the byte order mark";
    // The fallback's output is then parsed by the usual rules, so the upper-cased section "A" and
    // key "K" are found.
    EXPECT_EQ(other.ReadString("A", "K", ""), QString::fromUtf8("GRÜSSE"));
}

TEST(IniFile, FromTextReadsByTheSameRules)
{
    const platform::IniFile ini = platform::IniFile::FromText("; note\n[Info]\nSize = \" 8 \"\n");
    EXPECT_EQ(ini.ReadString("info", "size", ""), " 8 ");
    // Text given directly has no file behind it, so path() is empty.
    EXPECT_EQ(ini.path(), QString());
}
