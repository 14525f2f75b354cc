// Readers that hand out the cells of a table one at a time.
#pragma once
#include <string>

class CSimpleEnum {
public:
    virtual ~CSimpleEnum() = default;
    virtual int GetRowCount() = 0;
    virtual int GetColumnCount() = 0;
    virtual void Reset() = 0;
    // Stores the next cell's text in buf (sizeBytes bytes, cut to fit and
    // terminated), its position in *row and *col; returns the number of
    // characters stored, or -1 when no cell is left.
    virtual int Next(int* row, int* col, wchar_t* buf, int sizeBytes) = 0;
};

// CSV text in memory: ',' separates fields, CR or LF ends a record (one
// following CR or LF belongs to it), '"' switches quoting, "" is one quote
// inside or outside quoting, except that a field opening with three quotes
// opens quoting with the first (so """" is one quote, as standard CSV writes
// it). Each record is a row and its fields sit in its columns from the
// first; the columns are as many as the widest record has fields, so a
// record of fewer fields leaves its last cells empty and shifts no other.
class CParseCSV : public CSimpleEnum {
public:
    // The text is not copied: it must outlive the reader.
    void Open(const wchar_t* text);
    int GetRowCount() override { return rows_; }
    int GetColumnCount() override { return cols_; }
    void Reset() override;
    int Next(int* row, int* col, wchar_t* buf, int sizeBytes) override;

private:
    int rows_ = 0;
    int cols_ = 0;
    const wchar_t* text_ = nullptr;
    int row_ = 0;
    int col_ = -1;
    bool recordEnded_ = false;  // the field read last ended its record
    const wchar_t* pos_ = nullptr;
    static constexpr wchar_t kSpecials[] = L",\"\r\n";
};
