#include "context/window_icon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t kSide = 32;

std::array<std::uint8_t, 4> pixel(std::size_t x, std::size_t y) {
    const std::size_t at = (y * kSide + x) * 4;
    const auto& rgba = context::defaultWindowIcon;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

TEST(DefaultWindowIcon, IsOpaqueWithBlackCorners) {
    ASSERT_EQ(context::defaultWindowIcon.size(), 4096u);
    for (std::size_t i = 3; i < context::defaultWindowIcon.size(); i += 4) {
        ASSERT_EQ(context::defaultWindowIcon[i], 255) << "pixel " << i / 4;
    }
    const std::array<std::uint8_t, 4> black = {0, 0, 0, 255};
    for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}}) {
        EXPECT_EQ(pixel(x, y), black) << x << "," << y;
    }
}

// The design: a dark face, a green crescent at the upper left, a grey one at the lower right.
TEST(DefaultWindowIcon, ShowsTheDesign) {
    const auto face = pixel(16, 3);  // above the crescents, inside the rim
    EXPECT_LT(face[0] + face[1] + face[2], 3 * 40);

    const auto green = pixel(8, 12);
    EXPECT_GT(green[1], green[0] + 80);
    EXPECT_GT(green[1], green[2] + 40);

    const auto grey = pixel(23, 20);
    EXPECT_GT(grey[0], 60);
    EXPECT_LT(std::max({grey[0], grey[1], grey[2]}) - std::min({grey[0], grey[1], grey[2]}), 20);
}

// The 32-pixel image of the icon resource and the compiled-in block come from one drawing.
TEST(DefaultWindowIcon, EqualsTheGeneratedBlock) {
    std::ifstream file(TESSOVI_ICON_DIR "/icon_32.rgba", std::ios::binary);
    ASSERT_TRUE(file) << TESSOVI_ICON_DIR;
    const std::vector<std::uint8_t> block{std::istreambuf_iterator<char>(file), {}};
    EXPECT_TRUE(std::equal(block.begin(), block.end(), context::defaultWindowIcon.begin(),
                           context::defaultWindowIcon.end()));
}

}  // namespace
