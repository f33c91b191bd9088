#include "core/ListController.h"

#include "core/strLib.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <deque>
#include <initializer_list>

namespace {

void MakeTree(const QString& root, const QStringList& paths)
{
    for (const QString& p : paths) {
        const QString full = root + "/" + p;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << full.toStdString();
    }
}

// Seeds for RandomInt: queued ones first, then a spread-out sequence.
std::deque<uint32_t> gSeeds;
uint32_t gCounter = 0;
uint32_t NextSeed()
{
    if (!gSeeds.empty()) {
        const uint32_t s = gSeeds.front();
        gSeeds.pop_front();
        return s;
    }
    return ++gCounter * 2654435761u;
}

// A seed with which RandomInt(n) draws the numbers in turn over the following milliseconds.
uint32_t SeedFor(uint32_t n, std::initializer_list<uint32_t> draws)
{
    static uint32_t probe;
    SetRandomSeedSourceForTesting([] { return probe; });
    uint32_t start = 0;
    for (;; ++start) {
        bool all = true;
        probe = start;
        for (uint32_t r : draws) {
            all = all && RandomInt(n) == r;
            ++probe;
        }
        if (all)
            break;
    }
    SetRandomSeedSourceForTesting(&NextSeed);
    return start;
}

uint32_t SeedFor(uint32_t n, uint32_t r)
{
    return SeedFor(n, {r});
}

// The clock never moves.
uint32_t FrozenClock()
{
    return 4711;
}

TRLItem List(uint16_t id, const QStringList& entries, int32_t formType = 3)
{
    TRLItem item;
    item.rlsId = id;
    item.Name = QString("list %1").arg(id);
    item.Items = THashedStringList(entries);
    item.FormType = formType;
    return item;
}

class ListControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        gSeeds.clear();
        gCounter = 0;
        SetRandomSeedSourceForTesting(&NextSeed);
    }
    void TearDown() override { SetRandomSeedSourceForTesting(nullptr); }

    QString P(const QString& rel) const { return tmp_.path() + "/" + rel; }
    QStringList Rel(const THashedStringList& list) const
    {
        QStringList out;
        for (const QString& s : list) out << s.mid(tmp_.path().size() + 1);
        return out;
    }
    void SetItems(const QStringList& items) { rl_.Items().Assign(items); }

    QTemporaryDir tmp_;
    TRLController rl_;
};

}  // namespace

TEST_F(ListControllerTest, NextInOrder)
{
    struct Row {
        QStringList items;
        QString current;
        QString want;
    } rows[] = {
        {{"a", "b", "c"}, "a", "b"},
        {{"a", "b", "c"}, "b", "c"},
        {{"a", "b", "c"}, "c", "a"},  // after the last: the first
        {{"a", "b", "c"}, "", "a"},   // none yet: the first
        {{"a", "b", "c"}, "x", "a"},  // not in the list: the first
        {{"a", "b", "c"}, "B", "c"},  // other letter case
        {{"/P/Äb.JPG", "/P/c.jpg"}, "/p/äB.jpg", "/P/c.jpg"},
        // Names that differ only in case are two files, as a folder search lists them.
        {{"/p/IMG_1.JPG", "/p/img_1.jpg", "/p/z.jpg"}, "/p/IMG_1.JPG", "/p/img_1.jpg"},
        {{"/p/IMG_1.JPG", "/p/img_1.jpg", "/p/z.jpg"}, "/p/img_1.jpg", "/p/z.jpg"},
        {{"a", "b", "A", "c"}, "a", "b"},
        {{"a", "b", "A", "c"}, "A", "c"},
        {{"a", "b", "a", "c"}, "a", "c"},  // the last occurrence counts
        {{"a", "b", "c", "a"}, "a", "a"},  // ... and it is the last item
        {{"a"}, "a", "a"},
        {{"a"}, "", "a"},
        {{"a"}, "x", "a"},
        {{}, "a", ""},
        {{}, "", ""},
    };
    for (const Row& r : rows) {
        SetItems(r.items);
        EXPECT_EQ(rl_.GetNextFile(r.current, TRLController::NextInOrder), r.want)
            << r.items.join(",").toStdString() << " after " << r.current.toStdString();
    }
}

TEST_F(ListControllerTest, ADroppedFileLeavesTheListAndTheOrderGoesOnAfterIt)
{
    struct Row {
        QStringList items;
        QString drop;
        QStringList left;
        QString afterA;  // in order
    } rows[] = {
        {{"a", "b", "c"}, "b", {"a", "c"}, "c"},
        {{"a", "b", "c", "b", "B"}, "b", {"a", "c", "B"}, "c"},  // every occurrence; B is another file
        {{"a", "b"}, "b", {"a"}, "a"},
        {{"a", "b"}, "x", {"a", "b"}, "b"},  // not in the list: nothing changes
        {{"b"}, "b", {}, ""},
    };
    for (const Row& r : rows) {
        SetItems(r.items);
        rl_.GetNextFile("a", TRLController::NextInOrder);  // the look-up index is built
        rl_.DropFile(r.drop);
        EXPECT_EQ(rl_.Items().Strings(), r.left) << r.items.join(",").toStdString();
        EXPECT_EQ(rl_.GetNextFile("a", TRLController::NextInOrder), r.afterA) << r.items.join(",").toStdString();
    }
}

TEST_F(ListControllerTest, OtherModesGiveNothing)
{
    SetItems({"a", "b"});
    for (uint8_t mode : {2, 3, 255}) {
        EXPECT_EQ(rl_.GetNextFile("a", mode), "") << int(mode);
        EXPECT_EQ(rl_.PickNext(-1, mode), "") << int(mode);
    }
}

TEST_F(ListControllerTest, AtRandomNeverRepeatsTheCurrentFile)
{
    SetItems({"a", "b"});
    // The clock is read once; the repeated draws take the next milliseconds without waiting.
    gSeeds = {SeedFor(2, {0, 0, 1}), 99};  // draws 0 twice before 1
    EXPECT_EQ(rl_.GetNextFile("a", TRLController::NextAtRandom), "b");
    EXPECT_EQ(gSeeds, std::deque<uint32_t>{99});
    gSeeds.clear();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(rl_.GetNextFile("A", TRLController::NextAtRandom), "b");

    // A clock that does not tick does not hold the draw up.
    SetRandomSeedSourceForTesting(&FrozenClock);
    SetItems({"a", "b", "c"});
    for (const QString& current : {QString("a"), QString("b")})
        EXPECT_NE(rl_.GetNextFile(current, TRLController::NextAtRandom), current);
    SetRandomSeedSourceForTesting(&NextSeed);

    SetItems({"a", "b", "c", "d"});
    for (int i = 0; i < 200; ++i) EXPECT_NE(rl_.GetNextFile("c", TRLController::NextAtRandom), "c");

    // The current file is left out, not another that differs from it only in case.
    SetItems({"/p/IMG_1.JPG", "/p/img_1.jpg", "/p/z.jpg"});
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) seen.insert(rl_.GetNextFile("/p/IMG_1.JPG", TRLController::NextAtRandom));
    EXPECT_EQ(seen, QSet<QString>({"/p/img_1.jpg", "/p/z.jpg"}));
}

TEST_F(ListControllerTest, AtRandomAnyFileAfterTheLastOrAnUnknownOne)
{
    SetItems({"a", "b"});
    for (const QString& current : {QString("b"), QString(), QString("x")}) {
        QSet<QString> seen;
        for (int i = 0; i < 100; ++i) seen.insert(rl_.GetNextFile(current, TRLController::NextAtRandom));
        EXPECT_EQ(seen, QSet<QString>({"a", "b"})) << current.toStdString();
    }
    SetItems({"only"});
    for (int i = 0; i < 20; ++i) EXPECT_EQ(rl_.GetNextFile("only", TRLController::NextAtRandom), "only");
}

// Every file of a list with more than 65,536 files can be drawn, and the current one is
// still left out.
TEST_F(ListControllerTest, AtRandomReachesTheWholeOfALongList)
{
    const uint32_t n = 70000;
    QStringList items;
    for (uint32_t i = 0; i < n; ++i) items << QString("f%1").arg(i);
    SetItems(items);

    gSeeds = {SeedFor(n, 68000)};
    EXPECT_EQ(rl_.GetNextFile("", TRLController::NextAtRandom), "f68000");

    // Drawn again, the current file gives way to the next millisecond's draw.
    const uint32_t seed = SeedFor(n, 68000);
    gSeeds = {seed};
    const QString next = rl_.GetNextFile("f68000", TRLController::NextAtRandom);
    EXPECT_NE(next, "f68000");
    gSeeds = {seed + 1};
    EXPECT_EQ(rl_.GetNextFile("", TRLController::NextAtRandom), next);

    // 2464 is 68000 in 16 bits: a different file, so it is not drawn again.
    gSeeds = {SeedFor(n, 68000)};
    EXPECT_EQ(rl_.GetNextFile("f2464", TRLController::NextAtRandom), "f68000");

    int high = 0;
    for (int i = 0; i < 2000; ++i) {
        const QString f = rl_.GetNextFile("f1", TRLController::NextAtRandom);
        ASSERT_TRUE(f.startsWith('f'));
        high += f.mid(1).toInt() >= 65536;
    }
    EXPECT_GT(high, 0);
}

TEST_F(ListControllerTest, LoadWallpaperItemsTakesPicturesOfTheListsInIdOrder)
{
    MakeTree(tmp_.path(), {"a.jpg", "b.bmp", "F/x.jpg", "F/S/y.gif", "F/s.scr", "G/z.gif"});
    QVector<TRLItem> lists = {List(1, {P("a.jpg"), P("gone.jpg")}), List(2, {P("F"), P("b.bmp")}, 1), List(2, {P("G")}),
                              List(4, {P("G")})};
    rl_.RandomLists = &lists;
    TWallpaper paper;
    paper.WallpaperRLs = {2, 9, 1, 2};  // 9 is not loaded; the first list with id 2 counts, twice
    rl_.LoadWallpaperItems(paper);
    EXPECT_EQ(Rel(rl_.Items()),
              QStringList({"b.bmp", "a.jpg", "b.bmp", "F/x.jpg", "F/S/y.gif", "F/x.jpg", "F/S/y.gif"}));
    EXPECT_EQ(rl_.FolderCount(), 2);
    EXPECT_EQ(rl_.GetNextFile(P("F/X.JPG"), TRLController::NextInOrder), P("F/S/y.gif"));

    // A second load replaces the items and the folder searches of the first.
    paper.WallpaperRLs = {4};
    rl_.LoadWallpaperItems(paper);
    EXPECT_EQ(Rel(rl_.Items()), QStringList({"G/z.gif"}));
    ASSERT_EQ(rl_.FolderCount(), 1);
    EXPECT_EQ(rl_.Folders()[0]->Folder(), P("G"));
    EXPECT_EQ(rl_.GetNextFile(P("F/x.jpg"), TRLController::NextInOrder), P("G/z.gif"));

    paper.WallpaperRLs = {};
    rl_.LoadWallpaperItems(paper);
    EXPECT_TRUE(rl_.Items().IsEmpty());
    EXPECT_EQ(rl_.GetNextFile(P("G/z.gif"), TRLController::NextInOrder), "");
    // The caller's lists are read, not changed.
    EXPECT_EQ(lists[1].Items.Strings(), QStringList({P("F"), P("b.bmp")}));
}

TEST_F(ListControllerTest, LoadListItemsSearchesForTheListsFormType)
{
    MakeTree(tmp_.path(), {"a.jpg", "F/x.jpg", "F/s.scr", "F/S/t.SCR", "F/m.swf"});
    QVector<TRLItem> lists = {List(1, {P("F"), P("a.jpg")}, 1), List(2, {P("F")}, 2), List(3, {P("F")}, 3)};
    rl_.RandomLists = &lists;
    struct Row {
        int32_t index;
        QStringList want;
    } rows[] = {
        {0, {"a.jpg", "F/s.scr", "F/S/t.SCR"}}, {1, {"F/m.swf"}}, {2, {"F/x.jpg"}}, {3, {}}, {-1, {}},
    };
    for (const Row& r : rows) {
        rl_.LoadListItems(0);  // something to replace
        rl_.LoadListItems(r.index);
        EXPECT_EQ(Rel(rl_.Items()), r.want) << r.index;
    }
}

TEST_F(ListControllerTest, NoListsLoadNothing)
{
    MakeTree(tmp_.path(), {"a.jpg"});
    SetItems({P("a.jpg")});
    TWallpaper paper;
    paper.WallpaperRLs = {1};
    rl_.LoadWallpaperItems(paper);
    EXPECT_TRUE(rl_.Items().IsEmpty());
    SetItems({P("a.jpg")});
    rl_.LoadListItems(0);
    EXPECT_TRUE(rl_.Items().IsEmpty());
}
