#include <gtest/gtest.h>
#include "Barcode1DEncode.h"
using namespace bc1d;
TEST(Barcode1DEncode, Placeholder) { EXPECT_EQ(EanCheckDigit(kEan13, "590123412345"), 7); }
