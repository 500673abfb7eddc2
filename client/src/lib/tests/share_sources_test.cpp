#include "client/share_sources.h"

#include <gtest/gtest.h>

#include "scripted_window_list.h"

namespace {

using client::testing::ScriptedWindow;
using client::testing::ScriptedWindowList;

std::vector<std::string> names_of(const client::ShareSourceList& list) {
    std::vector<std::string> names;
    for (const auto& source : list) names.push_back(source.name);
    return names;
}

TEST(ShareSources, OnlyVisibleTitledWindowsOfOtherProcessesAreListed) {
    ScriptedWindowList windows;
    windows.client_process_ids = {77, 78};
    windows.windows = {
        {.handle = 1, .title = u"listed", .process_id = 5},
        {.handle = 2, .title = u"invisible", .visible = false},
        {.handle = 3, .title = u"tool", .extended_style = platform::kToolWindowStyle | 0x8},
        {.handle = 4, .title = u""},
        {.handle = 5, .title = u" \t\u00A0\u3000\u2028"},
        {.handle = 6, .title = u"own window", .process_id = 77},
        {.handle = 9, .title = u"own web view's window", .process_id = 78},
        {.handle = 7, .title = u"no process", .process_id = 0},
        {.handle = 8, .title = u"other style bits", .extended_style = 0x7F},
    };
    EXPECT_EQ(names_of(client::enumerate_share_sources(windows)),
              (std::vector<std::string>{"listed", "other style bits"}));
}

TEST(ShareSources, TitlesAreDecodedAndTrimmedOfWhiteSpaceOnly) {
    struct Case {
        std::u16string title;
        std::string name;
    };
    const Case cases[] = {
        {u"  a  b  ", "a  b"},
        {u"\t\n\v\f\r\u0085\u1680\u2000\u200A\u2029\u202F\u205Fx\u3000", "x"},
        // Not White_Space: zero width space, Mongolian vowel separator, byte order mark.
        {u"\u200Bx\u180E\uFEFF", "\u200Bx\u180E\uFEFF"},
        {{u'a', 0xD800, u'b'}, "a\uFFFDb"},
        {{0xDC00, u'z'}, "\uFFFDz"},
        {{u'q', 0xD83D, 0xDE00}, "q\U0001F600"},
    };
    for (const auto& c : cases) {
        ScriptedWindowList windows;
        windows.windows = {{.handle = 1, .title = c.title}};
        const auto list = client::enumerate_share_sources(windows);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, c.name);
    }
}

TEST(ShareSources, IdsCarryTheSignedHandle) {
    EXPECT_EQ(client::share_source_id(0), "window:0:morvy");
    EXPECT_EQ(client::share_source_id(131090), "window:131090:morvy");
    EXPECT_EQ(client::share_source_id(-5), "window:-5:morvy");
    EXPECT_EQ(client::share_source_id(INT64_MIN), "window:-9223372036854775808:morvy");
}

TEST(ShareSources, SortIsStableByTheFullLowerCaseName) {
    struct Case {
        std::vector<std::u16string> titles;  // in enumeration order
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        // Equal keys keep their enumeration order.
        {{u"beta", u"ABC", u"abc", u"Abc"}, {"ABC", "abc", "Abc", "beta"}},
        // Accented initials come after every ASCII letter and digit.
        {{u"\u00E1baco", u"zebra", u"9lives", u"!bang"},
         {"!bang", "9lives", "zebra", "\u00E1baco"}},
        // A proper prefix comes first.
        {{u"abc", u"ab", u"ABCD"}, {"ab", "abc", "ABCD"}},
        // Final sigma: capital sigma at the end of a word lowers to U+03C2, which sorts before
        // the U+03C3 of the word written in lower case.
        {{u"\u03BF\u03B4\u03BF\u03C3", u"\u039F\u0394\u039F\u03A3"},
         {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3"}},
        // Dotted capital I lowers to "i" and a combining dot, so it sorts right after "i".
        {{u"j", u"\u0130x", u"ia"}, {"ia", "\u0130x", "j"}},
    };
    for (const auto& c : cases) {
        ScriptedWindowList windows;
        platform::WindowHandle handle = 1;
        for (const auto& title : c.titles)
            windows.windows.push_back({.handle = handle++, .title = title});
        EXPECT_EQ(names_of(client::enumerate_share_sources(windows)), c.sorted);
    }
}

TEST(ShareSources, ListIsCompactJsonInMemberOrder) {
    ScriptedWindowList windows;
    EXPECT_EQ(client::list_share_sources(windows), "[]");
    windows.windows = {{.handle = -3, .title = u"a\"b\\c\u00E9", .process_id = 4294967295u},
                       {.handle = 9, .title = u"z", .process_id = 12}};
    EXPECT_EQ(client::list_share_sources(windows),
              "[{\"id\":\"window:-3:morvy\",\"name\":\"a\\\"b\\\\c\u00E9\",\"sourceType\":"
              "\"window\",\"processId\":4294967295},{\"id\":\"window:9:morvy\",\"name\":\"z\","
              "\"sourceType\":\"window\",\"processId\":12}]");
}

TEST(ShareSources, SelectMatchesTheWholeIdOfAListedWindow) {
    ScriptedWindowList windows;
    windows.client_process_ids = {50};
    windows.windows = {{.handle = 10, .title = u"player"},
                       {.handle = 11, .title = u"mine", .process_id = 50}};
    const std::pair<std::string, bool> cases[] = {
        {"window:10:morvy", true},
        {"Window:10:morvy", false},
        {"window:10:morvy ", false},
        {"window:10:other", false},
        {"window:11:morvy", false},
        {"window:12:morvy", false},
        {"", false},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(client::select_process_audio_source(windows, id), expected) << id;
    }
    // A new title does not change the id.
    windows.windows[0].title = u"renamed";
    EXPECT_TRUE(client::select_process_audio_source(windows, "window:10:morvy"));
    windows.windows[0].visible = false;
    EXPECT_FALSE(client::select_process_audio_source(windows, "window:10:morvy"));
}

}  // namespace
