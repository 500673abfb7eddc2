#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string_view>

namespace {

// The layout of an icon group resource, as the resource compiler writes it.
#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

std::span<const BYTE> resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

TEST(IconResource, GroupHoldsTheSixPngImages) {
    const auto group = resource(MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 6);
    ASSERT_EQ(group.size(), sizeof header + 6 * sizeof(GroupIconEntry));

    const int sides[] = {16, 24, 32, 48, 64, 0};  // 0 stands for 256
    for (int i = 0; i < 6; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        EXPECT_EQ(entry.width, sides[i]);
        EXPECT_EQ(entry.height, sides[i]);
        EXPECT_EQ(entry.bitCount, 32);
        const auto image = resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));  // RT_ICON
        ASSERT_EQ(image.size(), entry.bytesInRes) << "image " << i;
        const std::string_view signature(reinterpret_cast<const char*>(image.data()), 8);
        EXPECT_EQ(signature, std::string_view("\x89PNG\r\n\x1a\n", 8)) << "image " << i;
    }
}

}  // namespace
