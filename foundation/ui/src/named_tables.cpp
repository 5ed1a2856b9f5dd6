// The built-in tables of named fonts, brushes and pens.
#include <kx/named.h>

// Supplies the rows from which the named fonts, brushes and pens are created. Each table ends in a
// null row, which is what stops the loops that read it; new rows must go before it. Drawing code
// finds the objects by exact, case-sensitive name, so renaming a row also means changing its
// users.
const FontTableRow g_FontTable[] = {
    {"icon_label", "arial", -11, 400},
    {"dazozeroru_label", "arial", -11, 400},
    {"status_line", "Helv", -10, 700},
    {"default_textnotes", "arial", -15, 400},
    {nullptr, nullptr, 0, 0},
};

// Colors are COLORREF values with blue in the high position: 0x000000FF is pure red and 0x00800000
// a dark blue.
const BrushTableRow g_BrushTable[] = {
    {"palette_background", 0x00FFFFA5},
    {"selected_dazozeroru", 0x000000FF},
    {"normal_dazozeroru", 0x00800000},
    {"unfinished_dazozeroru", 0x00FF00FF},
    {"dazozeroru_background", 0x00C0C0C0},
    {"dazozeroru_shadow", 0x00808080},
    {"dazozeroru_highlight", 0x00FFFFFF},
    {"dazozeroru_border", 0x00000000},
    {"normal_gotoblock", 0x00000000},
    {"selected_gotoblock", 0x000000FF},
    {"gotoblock_shadow", 0x00808080},
    {"gotoblock_highlight", 0x00FFFFFF},
    {"gotoblock_text_background", 0x00C0FFFF},
    {"goto_line_block", 0x00000000},
    {"goto_label_background", 0x00CCCCFF},
    {"iconbox_background", 0x00C0C0C0},
    {"status_background", 0x00C0C0C0},
    {"status_highlight", 0x00FFFFFF},
    {"status_shadow", 0x00808080},
    {"status_divider", 0x00000000},
    {"dazozeroru_breakpoint", 0x000000FF},
    {"dazozeroru_current", 0x00008000},
    {"text_note", 0x00000000},
    {nullptr, 0},
};

// Not const, because SetDividerPenWidth writes the system border width into the divider row. Its
// initial width of 0 would give a pen one pixel wide.
PenTableRow g_PenTable[] = {
    {"dazozeroru_branch", PS_SOLID, 1, 0x00000000},
    {"normal_goto", PS_SOLID, 1, 0x00000000},
    {"selected_goto", PS_SOLID, 2, 0x000000FF},
    {"stub_goto", PS_SOLID, 1, 0x00FF00FF},
    {"divider", PS_SOLID, 0, 0x00000000},
    {"page_grid", PS_SOLID, 1, 0x00C0C0C0},
    {"gray_frame", PS_SOLID, 1, 0x00C0C0C0},
    {"pink_frame", PS_SOLID, 2, 0x00FF00FF},
    {nullptr, 0, 0, 0},
};
