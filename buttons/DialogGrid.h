// DialogGrid: the geometry of the box a script's `dialog` call opens. The
// fields go into columns of label + control, as many columns as it takes
// for the box to be wider than high; the last row holds OK and Cancel.
// Plain C++: all lengths are pixels, already scaled.
#pragma once

struct DialogGrid {
    int margin = 7;
    int labelWidth = 80;
    int controlWidth = 120;
    int rowHeight = 20;
    int gap = 5;         // label to control
    int columnGap = 20;
    int rowGap = 5;
    int buttonWidth = 60;
    int nonClientWidth = 0;   // window size minus client size
    int nonClientHeight = 0;

    int rows(int items, int columns) const { return columns > 0 ? (items + columns - 1) / columns : items; }
    int width(int columns) const;
    int height(int items, int columns) const;
    // 1 when one column is already wider than high, else the smallest k >= 2
    // that is.
    int columns(int items) const;
    // Column and row of item index in a box of `columns` columns: the first
    // items % columns columns hold one item more, column 0 fills first.
    void cell(int items, int columns, int index, int& column, int& row) const;
    // Top-left corner of the label of the item in that cell, client pixels;
    // its control starts labelWidth + gap to the right.
    int labelX(int column) const { return margin + (labelWidth + gap + columnGap + controlWidth) * column; }
    int labelY(int row) const { return margin + (rowHeight + rowGap) * row; }
};
