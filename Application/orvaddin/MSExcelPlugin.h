// Excel: the own bar with the button; a click sends the selected cells of the
// active sheet as CSV text whose first record is the top selected row (column
// headers for the designer's import), several areas merged into one grid.
#pragma once
#include "BasePlugin.h"
#include <set>
#include <vector>

class CMSExcelPlugin : public CBasePlugin {
public:
    HRESULT Init(IDispatch* app, IDispatch* addinInstance);
    HRESULT Shutdown();
    void OnClick() override;

private:
    addin::Disp app_;
};

// Rows first..last, all with the same selected columns.
struct RowBlock {
    int first;
    int last;
    std::set<int> columns;
};

// Merges the rows f..l of one area with its columns into the blocks, which
// stay in row order without overlapping: afterwards each selected row lies in
// exactly one block, whose columns are exactly those selected in that row.
void MergeRowBlocks(std::vector<RowBlock>& blocks, int f, int l, const std::set<int>& columns);

const size_t kExcelMaxColumns = 22;
const int kExcelMaxRows = 5000;
