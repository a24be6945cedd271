// The same cells as bench/xls_bench.sh has the worker write, written by
// calling libxlsxwriter directly: ROWS rows of COLS cells, even columns the
// number 12345 with the format "0", odd ones the text "Text <col>", all with
// thin borders, black font and top alignment (what #xls_cell gives without
// a colour or va), in constant-memory mode as the worker writes: the same
// workbook, styles included.
//   xls_raw FILE ROWS COLS
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: xls_raw FILE ROWS COLS\n");
        return 2;
    }
    const int rows = atoi(argv[2]);
    const int cols = atoi(argv[3]);
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
    lxw_workbook* book = workbook_new_opt(argv[1], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Daten");
    lxw_format* number = workbook_add_format(book);
    lxw_format* text = workbook_add_format(book);
    for (lxw_format* format : {number, text}) {
        format_set_border(format, LXW_BORDER_THIN);
        format_set_font_color(format, LXW_COLOR_BLACK);
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    }
    format_set_num_format(number, "0");
    char buffer[32];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c % 2 == 0) {
                worksheet_write_number(sheet, r, c, 12345, number);
            } else {
                snprintf(buffer, sizeof buffer, "Text %d", c);
                worksheet_write_string(sheet, r, c, buffer, text);
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
