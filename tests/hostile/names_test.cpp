#include <gtest/gtest.h>

TEST(HostileNames, Placeholder) {}
