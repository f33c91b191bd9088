#include "core/KvHelper.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using kvtest::MakeTree;

namespace {

class KvHelperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    QString P(const QString& rel) const { return tmp_.path() + "/" + rel; }
    QStringList Ps(const QStringList& rels) const
    {
        QStringList out;
        for (const QString& r : rels) out << (r.isEmpty() ? r : P(r));
        return out;
    }
    // Expands the entries (relative to the temporary folder) and gives the result back relative.
    QStringList Expand(TKvHelper& helper, const QStringList& entries, uint8_t kind)
    {
        THashedStringList list(Ps(entries));
        helper.ExpandFolders(list, kind, false);
        QStringList out;
        for (const QString& s : list) out << s.mid(tmp_.path().size() + 1);
        return out;
    }

    QTemporaryDir tmp_;
};

}  // namespace

TEST(KindMasks, Table)
{
    EXPECT_EQ(KindMasks(1), "*.scr");
    EXPECT_EQ(KindMasks(2), "*.swf");
    EXPECT_EQ(KindMasks(3), "*.jpg;*.jpeg;*.bmp;*.gif");
    for (uint8_t k : {0, 4, 5, 255}) EXPECT_EQ(KindMasks(k), "") << int(k);
}

TEST_F(KvHelperTest, PlainFilesFirstThenEachFolderEntrysFiles)
{
    MakeTree(tmp_.path(), {"a.jpg", "b.bmp", "notes.txt", "F/x.jpg", "F/x.txt", "F/S/y.gif", "G/Z.JPEG", "Saver.scr",
                           "F/s.scr", "F/S/m.swf", "E/"});
    struct Row {
        QStringList entries;
        uint8_t kind;
        QStringList want;
    } rows[] = {
        {{"a.jpg", "F", "gone.jpg", "b.bmp"}, 3, {"a.jpg", "b.bmp", "F/x.jpg", "F/S/y.gif"}},
        // a plain file stays whatever its extension; only folder searches filter by kind
        {{"notes.txt", "G", "a.jpg"}, 3, {"notes.txt", "a.jpg", "G/Z.JPEG"}},
        // folders keep their entry order; a folder found twice gives its files twice
        {{"G", "F", "G"}, 3, {"G/Z.JPEG", "F/x.jpg", "F/S/y.gif", "G/Z.JPEG"}},
        // a file listed directly and found again under a listed folder occurs twice
        {{"F", "F/x.jpg"}, 3, {"F/x.jpg", "F/x.jpg", "F/S/y.gif"}},
        {{"F", "Saver.scr"}, 1, {"Saver.scr", "F/s.scr"}},
        {{"F"}, 2, {"F/S/m.swf"}},
        {{"F", "a.jpg"}, 0, {"a.jpg"}},  // no masks for kind 0: folders add nothing
        {{"E", "gone", ""}, 3, {}},
        {{}, 3, {}},
    };
    for (const Row& r : rows) {
        TKvHelper helper;
        EXPECT_EQ(Expand(helper, r.entries, r.kind), r.want) << r.entries.join(",").toStdString();
    }
}

TEST_F(KvHelperTest, OnlyPlainFilesAreKeptFromTheEntries)
{
    // A named pipe or a device would block whoever reads it: such entries leave the list as missing
    // files do; a link to a plain file stays.
    MakeTree(tmp_.path(), {"a.jpg", "F/x.jpg"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(P("pipe.jpg")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", P("zero.jpg")));
    ASSERT_TRUE(QFile::link(P("pipe.jpg"), P("to-pipe.jpg")));
    ASSERT_TRUE(QFile::link(P("a.jpg"), P("to-a.jpg")));
    TKvHelper helper;
    EXPECT_EQ(Expand(helper, {"pipe.jpg", "a.jpg", "zero.jpg", "to-pipe.jpg", "to-a.jpg", "F"}, 3),
              QStringList({"a.jpg", "to-a.jpg", "F/x.jpg"}));
}

TEST_F(KvHelperTest, FolderSearchesAreKeptUntilTheNextExpansion)
{
    MakeTree(tmp_.path(), {"a.jpg", "F/x.jpg", "F/S/y.gif", "G/z.gif"});
    TKvHelper helper;
    EXPECT_EQ(Expand(helper, {"F", "a.jpg", "G"}, 3), QStringList({"a.jpg", "F/x.jpg", "F/S/y.gif", "G/z.gif"}));
    ASSERT_EQ(helper.FolderCount(), 2);
    EXPECT_EQ(helper.Folders()[0]->Folder(), P("F"));
    EXPECT_EQ(helper.Folders()[0]->GetKind(), 3);
    EXPECT_EQ(helper.Folders()[0]->Files().Strings(), Ps({"F/x.jpg", "F/S/y.gif"}));
    EXPECT_EQ(helper.Folders()[1]->Files().Strings(), Ps({"G/z.gif"}));

    EXPECT_EQ(Expand(helper, {"a.jpg"}, 3), QStringList({"a.jpg"}));
    EXPECT_EQ(helper.FolderCount(), 0);
    EXPECT_TRUE(helper.Folders().empty());

    Expand(helper, {"G"}, 3);
    ASSERT_EQ(helper.FolderCount(), 1);
    helper.FreeFolders();
    EXPECT_EQ(helper.FolderCount(), 0);
}

TEST_F(KvHelperTest, ExpandedListFindsFilesWithoutRegardToCase)
{
    MakeTree(tmp_.path(), {"F/x.jpg", "F/S/y.gif"});
    TKvHelper helper;
    helper.Items().Add(P("F"));
    EXPECT_EQ(helper.Items().LastIndexOf(P("F")), 0);  // the index of the entries is built
    helper.ExpandFolders(helper.Items(), 3, false);
    EXPECT_EQ(helper.Items().LastIndexOf(P("f/s/Y.GIF")), 1);
    EXPECT_EQ(helper.Items().LastIndexOf(P("F")), -1);
}

TEST_F(KvHelperTest, ThreadedSearchGivesTheSameFiles)
{
    MakeTree(tmp_.path(), {"F/x.jpg", "F/S/y.gif", "F/S/T/z.bmp"});
    TFolders threaded(P("F"), 3, true);
    TFolders plain(P("F"), 3, false);
    EXPECT_TRUE(threaded.Threaded());
    EXPECT_EQ(threaded.Files().Strings(), plain.Files().Strings());
    EXPECT_EQ(plain.Files().Count(), 3);
}
