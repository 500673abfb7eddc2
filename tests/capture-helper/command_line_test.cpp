// The command line of Sonquill, over the real binary: each refusal's exit code and its one
// line on standard error, and nothing on standard output.

#include <gtest/gtest.h>

#include "RunProcess.h"

namespace {

struct Refusal {
    std::vector<std::string> arguments;
    int exitCode;
    std::string text;
};

// A pipe gets the texts as UTF-8 on both platforms.
const std::string kUsage = "Uso: Sonquill window:<HWND>:<owner>\n";
const std::string kWholeMonitor = "Audio de monitor inteiro não é permitido. Escolha uma janela.\n";
const std::string kInvalidId = "Identificador de janela inválido.\n";
const std::string kWindowGone = "Janela não existe mais.\n";

class CommandLineTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CommandLineTest, RefusesWithItsExitCodeAndText) {
    const ProcessResult result = RunProcess(SONQUILL_PATH, GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_EQ(result.err, GetParam().text);
    EXPECT_EQ(result.out, "");
}

// Handles that name no window: 65534 (below every X11 client's ids and past the server's own,
// and past the handles a Wine server has given out: Wine takes a handle without its upper half
// for any live window of that slot, so a small one such as 42 may name one), 0 for a field
// without leading digits, and values past any window id.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CommandLineTest,
    ::testing::Values(
        Refusal{{}, 2, kUsage}, Refusal{{"window:65534:morvy", "extra"}, 2, kUsage},
        Refusal{{"Window:1:x"}, 3, kWholeMonitor}, Refusal{{"screen:0:x"}, 3, kWholeMonitor},
        Refusal{{"window"}, 3, kWholeMonitor}, Refusal{{""}, 3, kWholeMonitor},
        Refusal{{"window:"}, 4, kInvalidId}, Refusal{{"window:123"}, 4, kInvalidId},
        Refusal{{"window::x"}, 5, kWindowGone}, Refusal{{"window:abc:x"}, 5, kWindowGone},
        Refusal{{"window:0x10:x"}, 5, kWindowGone}, Refusal{{"window:0065534:"}, 5, kWindowGone},
        Refusal{{"window:65534:a:b:c"}, 5, kWindowGone},
        Refusal{{"window: 65534:x"}, 5, kWindowGone}, Refusal{{"window:+65534:x"}, 5, kWindowGone},
        Refusal{{"window:-4294967296:morvy"}, 5, kWindowGone},
        Refusal{{"window:99999999999999999999999:morvy"}, 5, kWindowGone}));

}  // namespace
