#include "url_wpt_known_failures.h"

namespace common {

namespace {
constexpr std::string_view kNewerUnicode =
    "ICU 72's UTS 46 tables are Unicode 15.0; the data follows a later version";
}  // namespace

const KnownFailures kUrlTestDataKnownFailures{};

// clang-format off
const KnownFailures kToAsciiKnownFailures{
    {"look\u180Eout.net", kNewerUnicode},
    {"look\u206Bout.net", kNewerUnicode},
    {"\u04C0.com", kNewerUnicode},
    {"\u1E9E.com", kNewerUnicode},
    {"\u1E9E.foo.com", kNewerUnicode},
    {"\u2183.com", kNewerUnicode},
    {"\U0002F868.com", kNewerUnicode},
};
// clang-format on

// clang-format off
const KnownFailures kIdnaTestV2KnownFailures{
    {"=\u0338\u1899>\u0338.\u1109\u1169\u11BE-\u1874\u10A0", kNewerUnicode},
    {"FA\u1E9E.DE", kNewerUnicode},
    {"FA\u1E9E.de", kNewerUnicode},
    {"SS.\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"SS\u3002\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"SS\uAAF6\u18A5.\u22B6\u10C1\u10B6", kNewerUnicode},
    {"SS\uFF61\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"Ss.\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"Ss\u3002\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"Ss\uAAF6\u18A5.\u22B6\u10C1\u2D16", kNewerUnicode},
    {"Ss\uFF61\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"\u00DF\u3002\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"\u00DF\uFF61\U000102F3\u10AC\u0FB8", kNewerUnicode},
    {"\u03A3\u10C5.\u075A", kNewerUnicode},
    {"\u03A3\u10C5\u3002\u075A", kNewerUnicode},
    {"\u03C2\u10C5\u3002\u075A", kNewerUnicode},
    {"\u06B9.\u1873\u115F", kNewerUnicode},
    {"\u06B9\uFF0E\u1873\u115F", kNewerUnicode},
    {"\u08BB.\u10A3\U0001E012", kNewerUnicode},
    {"\u10A1\u755D.<\u0338", kNewerUnicode},
    {"\u10A1\u755D.\u226E", kNewerUnicode},
    {"\u10B5.\u06F0<\u0338SS\u0745", kNewerUnicode},
    {"\u10B5.\u06F0<\u0338Ss\u0745", kNewerUnicode},
    {"\u10B5.\u06F0\u226ESS\u0745", kNewerUnicode},
    {"\u10B5.\u06F0\u226ESs\u0745", kNewerUnicode},
    {"\u10B5\u3002\u06F0<\u0338SS\u0745", kNewerUnicode},
    {"\u10B5\u3002\u06F0<\u0338Ss\u0745", kNewerUnicode},
    {"\u10B5\u3002\u06F0<\u0338\u00DF\u0745", kNewerUnicode},
    {"\u10B5\u3002\u06F0\u226ESS\u0745", kNewerUnicode},
    {"\u10B5\u3002\u06F0\u226ESs\u0745", kNewerUnicode},
    {"\u10B5\u3002\u06F0\u226E\u00DF\u0745", kNewerUnicode},
    {"\u10B6\u0366.", kNewerUnicode},
    {"\u10BA.\u03A3", kNewerUnicode},
    {"\u10BA.\u03C2", kNewerUnicode},
    {"\u10BA.\u03C3", kNewerUnicode},
    {"\u10BA\U000102F8.5\uD7F6\u103A", kNewerUnicode},
    {"\u10BA\U000102F8\U000E0104\u30025\uD7F6\u103A", kNewerUnicode},
    {"\u10BA\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A", kNewerUnicode},
    {"\u10C1\u10B16\u0318.SS\u1B03", kNewerUnicode},
    {"\u10C1\u10B16\u0318\u3002SS\u1B03", kNewerUnicode},
    {"\u10C1\u10B16\u0318\u3002\u00DF\u1B03", kNewerUnicode},
    {"\u10C1\u2D116\u0318.Ss\u1B03", kNewerUnicode},
    {"\u10C1\u2D116\u0318\u3002Ss\u1B03", kNewerUnicode},
    {"\u17B4.\u110D\u1170\u11AE-", kNewerUnicode},
    {"\u17B4.\uCB87-", kNewerUnicode},
    {"\u2132\u17D2.=\u0338", kNewerUnicode},
    {"\u2132\u17D2.\u2260", kNewerUnicode},
    {"\u2260\u1899\u226F.\uC1A3-\u1874\u10A0", kNewerUnicode},
    {"\u3002\u3002\u10A3>\u0338", kNewerUnicode},
    {"\u3002\u3002\u10A3\u226F", kNewerUnicode},
    {"\u650C\uABED.\u1896-\u10B8", kNewerUnicode},
    {"\uA846\u3002\u2183\u0FB5\u1102\u116A\u11C1-", kNewerUnicode},
    {"\uA846\u3002\u2183\u0FB5\uB1AE-", kNewerUnicode},
    {"\uA9D0\u04C0\u1BAA\u08F6.\u1102\u116F\u11BC", kNewerUnicode},
    {"\uA9D0\u04C0\u1BAA\u08F6.\uB235", kNewerUnicode},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\u1102\u116F\u11BC", kNewerUnicode},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\uB235", kNewerUnicode},
    {"\uF951\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF", kNewerUnicode},
    {"\U00010A57.\u10A9\u10B5", kNewerUnicode},
    {"\U00010A57.\u10A9\u2D15", kNewerUnicode},
    {"\U0001D175\u30029\U0001E008\u4B3A1.", kNewerUnicode},
    {"\U0001E903.\u1844\u10AE", kNewerUnicode},
    {"\U0001E903\U000E016E.\u1844\u10AE", kNewerUnicode},
    {"\U0001E903\U000E016E\uFF0E\u1844\u10AE", kNewerUnicode},
    {"\U0001E925.\u1844\u10AE", kNewerUnicode},
    {"\U0001E925\U000E016E.\u1844\u10AE", kNewerUnicode},
    {"\U0001E925\U000E016E\uFF0E\u1844\u10AE", kNewerUnicode},
    {"\U0001F0B4\u10AB.<\u0338", kNewerUnicode},
    {"\U0001F0B4\u10AB.\u226E", kNewerUnicode},
    {"\U0001F57C.\u1160", kNewerUnicode},
    {"\U0001F57C\uFF0E\uFFA0", kNewerUnicode},
    {"\U0003293120.\u97F3.\uA8661.", kNewerUnicode},
    {"\U00032B9A9\uA369\u17D3.SS", kNewerUnicode},
    {"\U00032B9A9\uA369\u17D3.ss", kNewerUnicode},
};
// clang-format on

}  // namespace common
