#include <gtest/gtest.h>
TEST(UrlWpt, Placeholder) {}
