// The tests' own encoder of label-type codes, written from the code's
// definition, independent of the library's decoder.
#pragma once
#include <string>

inline std::wstring EncodeGroup(int first, int second, bool option, int checkError = 0) {
    static const wchar_t kSymbols[] = L"0123456789ABCDFGHJKLMNPQRSTVWXYZ";
    int v = first | (second << 6) | (option ? 1 << 14 : 0);
    int s0 = (v >> 10) & 31, s2 = (v >> 5) & 31, s3 = v & 31;
    int check = ((s0 + s2 + s3) % 10 + checkError) % 32;
    return {kSymbols[s0], kSymbols[check], kSymbols[s2], kSymbols[s3]};
}

// Id group: two symbols and the decimal digit id mod 9.
inline std::wstring EncodeId(int id, int digitError = 0) {
    static const wchar_t kSymbols[] = L"0123456789ABCDFGHJKLMNPQRSTVWXYZ";
    return {kSymbols[id / 32], kSymbols[id % 32], (wchar_t)(L'0' + (id % 9 + digitError) % 10)};
}
