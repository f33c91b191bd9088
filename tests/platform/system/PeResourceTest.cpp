/*
 * Tests reading a string resource by id from PE files on disk and from bytes in memory. The cases
 * cover set, unset and missing strings, cutting to a buffer size, damaged and truncated files, and
 * the choice of language table by the default locale. Pe gives a test data path and Read loads its
 * bytes. Each table is looped over so that a failure names its file and id.
 */
#include "platform/system/PeResource.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

using platform::LoadPeString;
using platform::LoadPeStringFromData;

namespace {

QString Pe(const QString& name)
{
    return kvtest::DataPath("pe/" + name);
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

}  // namespace

TEST(LoadPeString, ReadsStringsOf32And64BitFiles)
{
    struct Row {
        QString file;
        uint16_t id;
        std::optional<QString> text;
    } rows[] = {
        {"stars.scr", 1, QString("Starry Night")},
        {"stars.scr", 2, QString("Second string")},
        {"stars.scr", 17, QString("In the next block")},
        {"stars.scr", 3, QString("")},                                // in a present block but never set
        {"stars.scr", 40, std::nullopt},                              // block missing
        {"etoiles64.scr", 1, QString::fromUtf8("Étoiles — nuit ✶")},  // neutral table before the German one
        {"german.scr", 1, QString("Sternenhimmel")},                  // the only language there is
        {"nostring1.scr", 1, QString("")},
        {"nostring1.scr", 2, QString("Only the second")},
        {"noresources.scr", 1, std::nullopt},
        {"notpe.scr", 1, std::nullopt},
        {"missing.scr", 1, std::nullopt},
    };
    // An empty string and std::nullopt differ. An unset id in a present block gives an empty
    // string; a missing block, no resources or a file that is not a PE give none.
    for (const Row& r : rows) EXPECT_EQ(LoadPeString(Pe(r.file), r.id), r.text) << r.file.toStdString() << " #" << r.id;
}

TEST(LoadPeString, CutsToTheBufferLikeAWindowsStringBuffer)
{
    // The size counts the closing null, as a Windows buffer does: 7 leaves room for six
    // characters, "Starry", and 1 leaves only the null.
    EXPECT_EQ(LoadPeString(Pe("stars.scr"), 1, 7), QString("Starry"));
    EXPECT_EQ(LoadPeString(Pe("stars.scr"), 1, 1), QString(""));
}

TEST(LoadPeString, DamagedFilesGiveNoString)
{
    for (const char* name : {"truncated-dos.scr", "truncated-half.scr", "truncated-tail.scr", "corrupt-lfanew.scr",
                             "corrupt-resources.scr", "corrupt-loop.scr"})
        EXPECT_EQ(LoadPeString(Pe(name), 1), std::nullopt) << name;
}

// Every prefix of a good file, and many randomly damaged copies, are read without a crash or
// a hang; a prefix gives the string exactly when it holds the whole of it.
TEST(LoadPeString, SurvivesEveryTruncationAndRandomDamage)
{
    const QByteArray good = Read(Pe("etoiles64.scr"));
    const QString expected = QString::fromUtf8("Étoiles — nuit ✶");
    const QByteArray utf16(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
    // This is the offset just past the UTF-16 text. If indexOf failed it would return -1, making
    // textEnd equal to utf16.size(), which the assert rejects.
    const qsizetype textEnd = good.indexOf(utf16) + utf16.size();
    ASSERT_GT(textEnd, utf16.size());
    for (qsizetype n = 0; n <= good.size(); ++n) {
        const auto s = LoadPeStringFromData(good.left(n), 1);
        // A prefix that lacks any byte of the text gives no string. Every longer prefix gives all
        // of it, so nothing after the text may be needed.
        if (n < textEnd)
            ASSERT_EQ(s, std::nullopt) << "prefix " << n;
        else
            ASSERT_EQ(s, expected) << "prefix " << n;
    }
    // A fixed seed, so each run damages the same copies, each with one to eight random bytes
    // overwritten.
    QRandomGenerator rng(1234);
    int intact = 0;
    for (int round = 0; round < 5000; ++round) {
        QByteArray bad = good;
        for (int i = 1 + rng.bounded(8); i > 0; --i) bad[rng.bounded(int(bad.size()))] = char(rng.bounded(256));
        const auto s = LoadPeStringFromData(bad, 1);
        if (s == expected)
            ++intact;
        if (s)
            EXPECT_LE(s->size(), 255);
    }
    EXPECT_GT(intact, 0);  // damage off the path to the string leaves it readable
}

TEST(LoadPeString, TheUsersLanguageComesFirst)
{
    // setDefault changes the locale for the whole process, so it is put back at the end.
    const QLocale saved;
    const struct {
        QLocale locale;
        QString etoiles;  // neutral and German tables
        QString german;   // a German table only
    } rows[] = {
        {QLocale(QLocale::German, QLocale::Germany), "Sterne", "Sternenhimmel"},
        {QLocale(QLocale::German, QLocale::Austria), "Sterne", "Sternenhimmel"},  // any German table
        {QLocale(QLocale::French, QLocale::France), QString::fromUtf8("Étoiles — nuit ✶"), "Sternenhimmel"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QString::fromUtf8("Étoiles — nuit ✶"), "Sternenhimmel"},
    };
    // German locales pick the German table of etoiles64.scr, and other languages get the neutral
    // one. german.scr gives its only table whatever the locale.
    for (const auto& r : rows) {
        QLocale::setDefault(r.locale);
        EXPECT_EQ(LoadPeString(Pe("etoiles64.scr"), 1), r.etoiles) << r.locale.name().toStdString();
        EXPECT_EQ(LoadPeString(Pe("german.scr"), 1), r.german) << r.locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}
