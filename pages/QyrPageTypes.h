#pragma once

// The enumerations of pages, segments, grids, diagrams and maps, and the
// converters that turn their texts into values.
//
// Each is a plain one-byte enum whose ordinals count from 0 in the declared
// order (code compares ordinals and tests ranges, so never reorder or
// insert). Value names repeat their prefix across enumerations (ctText of the
// cell types, ctNone of the check types), so each enum lives in a namespace
// of its own and the type name is brought to global scope:
//
//     TQyrPageCellType t = TQyrPageCellType::ctCurr;   // qualified by type
//     using namespace QyrPageCellType;                 // or unqualified, locally
//     if (t >= ctCurr && t <= ctInt) ...               // ordinals compare as numbers
//
// The converters never throw; an unknown text gives the documented fallback.
// Any thread.

#include <QString>

#include <cstdint>

namespace QyrPageSegmentType {
enum TQyrPageSegmentType : uint8_t {
    stNone, stText, stValueList, stMemo, stGrid, stButtons, stXGrid, stXXGrid, stDia, stMap, stPic, stSGrid
};
}
using QyrPageSegmentType::TQyrPageSegmentType;

namespace QyrPageCellType {
// The 28 cell types of grid columns and cells.
enum TQyrPageCellType : uint8_t {
    ctText,         // 0
    ctHeader,       // 1
    ctLookup,       // 2
    ctCurr,         // 3
    ctCurr4,        // 4
    ctInt,          // 5
    ctBool,         // 6
    ctBool2,        // 7
    ctGuid,         // 8
    ctLink,         // 9
    ctLookupLive,   // 10
    ctLookupStatus, // 11
    ctButton,       // 12
    ctIBAN,         // 13
    ctDate,         // 14
    ctDateMin,      // 15
    ctDateSek,      // 16
    ctMultiLine,    // 17 (set by code only, has no name text)
    ctColor,        // 18
    ctColorHex,     // 19
    ctTodo,         // 20
    ctMemo,         // 21
    ctRadio,        // 22
    ctTriPlus,      // 23
    ctTriEx,        // 24
    ctBoolInv,      // 25
    ctLookupText,   // 26
    ctCurrInt       // 27
};
}
using QyrPageCellType::TQyrPageCellType;

namespace QyrGridLineType {
enum TQyrGridLineType : uint8_t { ltSingle, ltSingleStretch, ltMulti, ltMultiStretch };
}
using QyrGridLineType::TQyrGridLineType;

namespace QyrGridRowType {
enum TQyrGridRowType : uint8_t { rtNone, rtData, rtDisplayData, rtHeader, rtFooter, rtMap };
}
using QyrGridRowType::TQyrGridRowType;

namespace QyrAlignment {
enum TQyrAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter, taDecimal2, taDecimal4, taExplicitLeft };
}
using QyrAlignment::TQyrAlignment;

namespace QyrFont {
// fnNormal: Arial; fnIcons: "Font Awesome 5 Free Regular"; fnFixed: Courier New.
enum TQyrFont : uint8_t { fnNormal, fnIcons, fnFixed };
}
using QyrFont::TQyrFont;

namespace QyrListButtonStat {
enum TQyrListButtonStat : uint8_t { bsNone, bsDisabled, bsHover, bsPressed };
}
using QyrListButtonStat::TQyrListButtonStat;

namespace QyrClientEditComp {
enum TQyrClientEditComp : uint8_t { ecNone, ecEdit, ecIbanEdit, ecMemo, ecCombo, ecColor };
}
using QyrClientEditComp::TQyrClientEditComp;

namespace QyrSortDirection {
enum TQyrSortDirection : uint8_t { sdNone, sdDown, sdUp };
}
using QyrSortDirection::TQyrSortDirection;

namespace QyrLinkFuncs {
enum TQyrLinkFuncs : uint8_t { lfNone, lfCount, lfSum, lfMin, lfMax };
}
using QyrLinkFuncs::TQyrLinkFuncs;

namespace QyrGridDiaType {
enum TQyrGridDiaType : uint8_t { dtNone, dtLine, dtBar, dtSbsBar, dtStack, dtCake };
}
using QyrGridDiaType::TQyrGridDiaType;

namespace QyrDiaColumnType {
enum TQyrDiaColumnType : uint8_t { dtString, dtDate };
}
using QyrDiaColumnType::TQyrDiaColumnType;

namespace QyrDiaLegendPos {
enum TQyrDiaLegendPos : uint8_t { lpNone, lpLeft, lpBottom, lpRight, lpTop };
}
using QyrDiaLegendPos::TQyrDiaLegendPos;

namespace QyrJoinType {
enum TQyrJoinType : uint8_t { jtKomma, jtSum };
}
using QyrJoinType::TQyrJoinType;

namespace QyrGridStatus {
enum TQyrGridStatus : uint8_t { gsBrowse, gsChanged, gsEditing, gsCheckFailed };
}
using QyrGridStatus::TQyrGridStatus;

namespace QyrNullValueAction {
enum TQyrNullValueAction : uint8_t { nvNone, nvValue, nvInsert, nvInsertChange, nvChange };
}
using QyrNullValueAction::TQyrNullValueAction;

namespace QyrClientTabType {
enum TQyrClientTabType : uint8_t { ttStandard, ttSecond, ttToolbox };
}
using QyrClientTabType::TQyrClientTabType;

namespace QyrOpenCloseType {
enum TQyrOpenCloseType : uint8_t { ocOnlyOpen, ocOnlyClose, ocOpenAndClose };
}
using QyrOpenCloseType::TQyrOpenCloseType;

namespace QyrCheckType {
enum TQyrCheckType : uint8_t { ctNone, ctWarning, ctError, ctAutomatic };
}
using QyrCheckType::TQyrCheckType;

namespace QyrMapType {
enum TQyrMapType : uint8_t { mtCheck, mtMonthCalendar };
}
using QyrMapType::TQyrMapType;

// Cell types that sort as numbers: ctCurr, ctCurr4, ctInt and ctCurrInt.
bool IsNumericCellType(TQyrPageCellType t);
// Cell types that sort as date-times: ctDate, ctDateMin, ctDateSek.
bool IsDateCellType(TQyrPageCellType t);

// Exact (case-sensitive) cell-type names; anything else gives ctText.
TQyrPageCellType CellTypeFromName(const QString& AName);
// "l"/"el" explicit left, "r", "c", "d2", "d4" (any case); else ADefault.
TQyrAlignment AlignmentFromName(const QString& AName, TQyrAlignment ADefault);
// "sf", "ss", "mf", "ms" (letters A-Z lower-cased); else ltSingle.
TQyrGridLineType GridLineTypeFromName(const QString& AName);
// Exact "c" → ocOnlyClose, "oc" → ocOpenAndClose; else ocOnlyOpen.
TQyrOpenCloseType OpenCloseTypeFromName(const QString& AName);
