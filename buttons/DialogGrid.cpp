// Column choice and cell placement of the script dialog.
#include "buttons/DialogGrid.h"

int DialogGrid::width(int k) const {
    int column = labelWidth + gap + controlWidth;
    return k * column + (k - 1) * columnGap + 2 * margin + nonClientWidth;
}

int DialogGrid::height(int items, int k) const {
    int r = rows(items, k);
    return r * rowGap + (r + 1) * rowHeight + 2 * margin + nonClientHeight;
}

int DialogGrid::columns(int items) const {
    if (height(items, 1) < width(1)) return 1;
    // Past one item per column the height stays and the width grows, so a
    // wider box comes at the latest a few columns after that.
    for (int k = 2; k <= items + 64; ++k)
        if (height(items, k) < width(k)) return k;
    return items > 1 ? items : 1;
}

void DialogGrid::cell(int items, int k, int index, int& column, int& row) const {
    if (k < 1) k = 1;
    int q = items / k;
    int r = items % k;
    // The first r columns hold q + 1 items each.
    int inLong = r * (q + 1);
    if (index < inLong) {
        column = index / (q + 1);
        row = index % (q + 1);
    } else {
        column = r + (q ? (index - inLong) / q : 0);
        row = q ? (index - inLong) % q : 0;
    }
}
