#include "OrvTest.h"
#include "orvutil.h"

// The library carries the suite's version in its VERSIONINFO resource.
TEST(OrvUtilBinary, CarriesSuiteVersion) {
    std::wstring path = orvtest::ProgramDir() + L"ORVUTIL.DLL";
    DWORD handle = 0, size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", (void**)&info, &len));
    EXPECT_EQ(info->dwFileVersionMS, MAKELONG(9, 6));
    EXPECT_EQ(info->dwFileVersionLS, MAKELONG(386, 1));
}
