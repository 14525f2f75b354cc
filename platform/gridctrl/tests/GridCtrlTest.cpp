#include "GridCtrl.h"
#include <gtest/gtest.h>
TEST(GridCtrl, Placeholder) {}
