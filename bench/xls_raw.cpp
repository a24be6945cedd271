// The same cells as bench/xls_bench.sh has the worker write, written by
// calling libxlsxwriter directly: ROWS rows of COLS cells, even columns the
// number 12345 with the format "0", odd ones the text "Text <col>", all with
// thin borders, in constant-memory mode as the worker writes.
//   xls_raw FILE ROWS COLS
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>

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
    format_set_num_format(number, "0");
    format_set_border(number, LXW_BORDER_THIN);
    lxw_format* text = workbook_add_format(book);
    format_set_border(text, LXW_BORDER_THIN);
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
