#include "OrvTest.h"
#include "orvutil.h"

// The library carries the suite's version in its VERSIONINFO resource.
TEST(OrvUtilBinary, CarriesSuiteVersion) {
    unsigned short v[4] = {};
    ASSERT_TRUE(orvtest::FileVersion(orvtest::ProgramDir() + L"ORVUTIL.DLL", v));
    EXPECT_EQ(6, v[0]);
    EXPECT_EQ(9, v[1]);
    EXPECT_EQ(1, v[2]);
    EXPECT_EQ(386, v[3]);
}
