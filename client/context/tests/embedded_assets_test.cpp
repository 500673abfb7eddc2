#include "context/embedded_assets.h"

#include <gtest/gtest.h>

namespace {

TEST(EmbeddedAssetTable, FindsNothingWhateverThePath) {
    const context::EmbeddedAssetTable assets;
    for (std::string_view path : {"", "/", "index.html", "/index.html", "app/main.js"}) {
        EXPECT_FALSE(assets.find(path)) << path;
        EXPECT_TRUE(assets.csp_hashes(path).empty()) << path;
    }
    EXPECT_TRUE(assets.all_files().empty());
}

}  // namespace
