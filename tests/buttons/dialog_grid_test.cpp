// The script dialog's geometry: column count and the filling of columns.
#include <gtest/gtest.h>

#include "buttons/DialogGrid.h"

namespace {

TEST(DialogGrid, ColumnsGrowUntilTheBoxIsWiderThanHigh) {
    DialogGrid g;  // 96-DPI sizes, no frame
    // column 205 wide; one column of n rows: 25n + 20 + 14 high
    const struct {
        int items, columns;
    } cases[] = {{0, 1}, {1, 1}, {7, 1}, {8, 2}, {32, 2}, {33, 3}, {40, 3}};
    for (const auto& c : cases) {
        int k = g.columns(c.items);
        EXPECT_EQ(k, c.columns) << c.items << " items";
        EXPECT_LT(g.height(c.items, k), g.width(k)) << c.items << " items";
        if (k > 1) {
            EXPECT_GE(g.height(c.items, k - 1), g.width(k - 1)) << c.items << " items";
        }
    }
}

TEST(DialogGrid, TheFirstColumnsTakeTheRemainder) {
    DialogGrid g;
    // 7 items in 3 columns: 3, 2, 2
    const int expected[7][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    for (int i = 0; i < 7; ++i) {
        int column = -1, row = -1;
        g.cell(7, 3, i, column, row);
        EXPECT_EQ(column, expected[i][0]) << i;
        EXPECT_EQ(row, expected[i][1]) << i;
    }
    int column = -1, row = -1;
    g.cell(2, 3, 1, column, row);  // fewer items than columns
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(g.labelX(1), 7 + 80 + 5 + 20 + 120);
    EXPECT_EQ(g.labelY(2), 7 + 2 * 25);
}

}  // namespace
