#include "platform/system/WindowsCharset.h"

#include <gtest/gtest.h>

using platform::DecodeCharset;

TEST(WindowsCharset, EveryCharsetWithACodePageDecodes)
{
    // The codec knows the code page of every character set with one (a missing codec would leave
    // its packs in Latin-1).
    for (int charset : {0, 1, 128, 129, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238}) {
        ASSERT_NE(platform::CodePageOfCharset(charset), nullptr) << charset;
        EXPECT_EQ(DecodeCharset(charset, "Tips"), QString("Tips")) << charset;
    }
    EXPECT_EQ(DecodeCharset(204, "\xC4\xE5"), QString::fromUtf8("Де"));
    EXPECT_EQ(DecodeCharset(134, "\xB2\xD9\xD7\xF7"), QString::fromUtf8("操作"));
    EXPECT_EQ(DecodeCharset(136, "\xBE\xDE\xA7\x40"), QString::fromUtf8("操作"));
    EXPECT_EQ(DecodeCharset(129, "\xC0\xDB\xBE\xF7"), QString::fromUtf8("작업"));
}

TEST(WindowsCharset, CharsetsWithoutACodePageGiveNothing)
{
    for (int charset : {2, 77, 130, 255, 300, -1}) {
        EXPECT_EQ(platform::CodePageOfCharset(charset), nullptr) << charset;
        EXPECT_EQ(DecodeCharset(charset, "Tips"), std::nullopt) << charset;
    }
}
