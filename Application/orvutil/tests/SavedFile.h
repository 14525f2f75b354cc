// Keeps a shared file of the prefix (catalogue, configuration) aside for the
// time of a test and puts it back afterwards.
#pragma once
#include "OrvTest.h"
#include <string>
#include <vector>

class SavedFile {
public:
    void Save(const std::wstring& path) {
        path_ = path;
        existed_ = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (existed_) bytes_ = orvtest::ReadFileBytes(path);
    }
    void Restore() {
        if (path_.empty()) return;
        if (existed_)
            orvtest::WriteFileBytes(path_, bytes_.data(), bytes_.size());
        else
            DeleteFileW(path_.c_str());
        path_.clear();
    }
    ~SavedFile() { Restore(); }

private:
    std::wstring path_;
    bool existed_ = false;
    std::vector<unsigned char> bytes_;
};
