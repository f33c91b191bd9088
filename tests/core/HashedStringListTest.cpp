/*
 * Tests for THashedStringList, a string list with a lookup index that ignores letter case.
 * LastIndexOf gives the highest position whose entry matches the key as a whole string, or -1, and
 * Contains uses the same matching. The second test changes the list in every shown way (append,
 * bulk add, delete, insert, replace, move, assign, clear) and checks that lookups keep up with the
 * shifted positions. The last test checks that the static KeyEqual and KeyHash agree: keys equal
 * without regard to case, non-ASCII letters included, hash alike.
 */
#include "core/HashedStringList.h"

#include <gtest/gtest.h>

TEST(HashedStringList, LastIndexOfIgnoresCaseAndTakesTheLastOccurrence)
{
    // Holds a duplicate at 0 and 2, the prefix pair "/P/ab" and "/P/a", and the empty string at 6.
    const THashedStringList list(
        QStringList{"/P/a.jpg", "/P/B.JPG", "/P/a.jpg", QString::fromUtf8("/P/\xC3\xA4.gif"), "/P/ab", "/P/a", ""});
    struct Row {
        QString s;
        int want;
    } rows[] = {
        {"/P/a.jpg", 2}, {"/p/A.JPG", 2}, {"/P/b.jpg", 1}, {QString::fromUtf8("/p/\xC3\x84.GIF"), 3},
        {"/P/a", 5},     {"/P/ab", 4},    {"/P/abc", -1},  {"/P/a.jp", -1},
        {"", 6},         {"x", -1},
    };
    for (const Row& r : rows) EXPECT_EQ(list.LastIndexOf(r.s), r.want) << r.s.toStdString();
    EXPECT_TRUE(list.Contains("/P/AB"));
    EXPECT_FALSE(list.Contains("/P/a.jpeg"));
}

TEST(HashedStringList, IndexFollowsEveryChange)
{
    THashedStringList list;
    EXPECT_EQ(list.LastIndexOf("a"), -1);
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(list.LastIndexOf("B"), 1);  // index built
    for (int i = 0; i < 1000; ++i)        // appends keep it up to date while it grows
        list.Add(QString("f%1").arg(i));
    list.Add("A");
    // Two entries plus 1000 appended ones put "A" at 1002; it matches "a" and comes after the "a"
    // at 0.
    EXPECT_EQ(list.LastIndexOf("a"), 1002);
    EXPECT_EQ(list.LastIndexOf("F999"), 1001);
    list.AddStrings({"b", "new"});
    // AddStrings appends "b" at 1003, which now beats the "b" at 1.
    EXPECT_EQ(list.LastIndexOf("b"), 1003);
    EXPECT_EQ(list.LastIndexOf("NEW"), 1004);

    list.Delete(0);
    // Deleting position 0 shifts every later entry down one, so 1003 becomes 1002.
    EXPECT_EQ(list.LastIndexOf("b"), 1002);
    list.Insert(0, "z");
    EXPECT_EQ(list.LastIndexOf("Z"), 0);
    // The insert shifts them back up, so "new" returns to 1004.
    EXPECT_EQ(list.LastIndexOf("new"), 1004);
    list.Set(0, "y");
    // Set replaces the entry, so the old key must vanish from the index.
    EXPECT_EQ(list.LastIndexOf("z"), -1);
    EXPECT_EQ(list.LastIndexOf("y"), 0);
    list.Move(0, 1004);
    EXPECT_EQ(list.LastIndexOf("y"), 1004);
    // Moving 0 to 1004 puts "y" last and pulls each entry after it down one: "new" goes from 1004
    // to 1003.
    EXPECT_EQ(list.LastIndexOf("new"), 1003);
    list.Assign({"q", "Q"});
    // Assign drops the old contents; of "q" and "Q" the later one, at 1, wins.
    EXPECT_EQ(list.LastIndexOf("q"), 1);
    EXPECT_EQ(list.LastIndexOf("new"), -1);
    list.Clear();
    EXPECT_EQ(list.LastIndexOf("q"), -1);
    list.Add("q");
    // The index still works after Clear.
    EXPECT_EQ(list.LastIndexOf("Q"), 0);
}

TEST(HashedStringList, EqualKeysHashAlike)
{
    const QString pairs[][2] = {
        {"/home/U/Pictures/IMG_0001.JPG", "/HOME/u/pictures/img_0001.jpg"},
        {QString::fromUtf8("\xC3\x84\xC3\x96\xC3\x9C"), QString::fromUtf8("\xC3\xA4\xC3\xB6\xC3\xBC")},
        {"abc", "ABC"},
        {"", ""},
    };
    for (const auto& p : pairs) {
        EXPECT_TRUE(THashedStringList::KeyEqual(p[0], p[1])) << p[0].toStdString();
        EXPECT_EQ(THashedStringList::KeyHash(p[0]), THashedStringList::KeyHash(p[1])) << p[0].toStdString();
    }
    // Unequal keys, including one that is a prefix of the other, must not compare equal.
    EXPECT_FALSE(THashedStringList::KeyEqual(u"abc", u"abd"));
    EXPECT_FALSE(THashedStringList::KeyEqual(u"abc", u"abcd"));
    // Names differing in one digit are expected to hash differently.
    EXPECT_NE(THashedStringList::KeyHash(u"IMG_0001.JPG"), THashedStringList::KeyHash(u"IMG_0002.JPG"));
}
