#pragma once

// Shared enumerations and the small text/value helpers every unit uses.
//
// Enumerations: each is a plain one-byte enum whose ordinals count from 0 in
// the declared order (code compares ordinals and tests ranges, so never
// reorder or insert). Value names repeat their prefix across enumerations
// (ctText of the cell types, ctNone of the check types), so each enum lives
// in a namespace of its own and the type name is brought to global scope:
//
//     TQyrGeneration g = TQyrGeneration::bg302;        // qualified by type
//     using namespace QyrGeneration;                   // or unqualified, locally
//     if (g >= bg302) ...                              // ordinals compare as numbers
//
// The enumerations of pages, grids, diagrams and maps live with the page
// model (pages/QyrPageTypes.h).
//
// The enumerators are not visible at global scope, so nothing clashes.
//
// The helpers never throw on bad text; an unreadable text gives the
// documented fallback.

#include "base/QyrFormat.h"

#include <QString>

#include <cstdint>

class TQyrStringList;

namespace QyrGeneration {
// Database schema generation of a connection (key BG of its section).
enum TQyrGeneration : uint8_t { bg301, bg302, bg303, bg303ZORV };
}
using QyrGeneration::TQyrGeneration;

namespace QyrRight {
enum TQyrRight : uint8_t { brNone, brRead, brWrite };
}
using QyrRight::TQyrRight;

namespace QyrInterpreterFilterStatus {
enum TQyrInterpreterFilterStatus : uint8_t { fsNone, fsInFilter, fsOutFilter, fsFilterDone, fsNoRights };
}
using QyrInterpreterFilterStatus::TQyrInterpreterFilterStatus;

namespace QyrDataQuelle {
enum TQyrDataQuelle : uint8_t {
    dqTable, dqSQL, dqData, dqLink, dqY, dqJoin, dqHttp, dqFile, dqXML, dqThread, dqXMLThread,
    dqJSON, dqJSONThread, dqNone, dqSqlAdd, dqSqlMerge, dqText
};
}
using QyrDataQuelle::TQyrDataQuelle;

namespace QyrFrmObject {
enum TQyrFrmObject : uint8_t { foTree, foPage, foPlay, foPause, foStop };
}
using QyrFrmObject::TQyrFrmObject;

namespace QyrInterType {
// itClient: interactive client; itSrvProc: the worker; itThread: a third kind.
enum TQyrInterType : uint8_t { itClient, itSrvProc, itThread };
}
using QyrInterType::TQyrInterType;

// The process's interpreter type: itClient at start; the worker's run sets
// itSrvProc before it creates its data module. Main thread only.
TQyrInterType QyrProcessInterType();
void SetProcessInterType(TQyrInterType AType);

// ---------------------------------------------------------------------------
// Colours. A colour value is 0x00BBGGRR (red in the low byte); a drawing
// colour is 0xAARRGGBB, the layout of QRgb.
using TQyrColorValue = int32_t;
using TQyrAlphaColor = uint32_t;

// ---------------------------------------------------------------------------
// Text and value helpers.

// True when the text is not empty and starts with 1, J, j, Y or y (not trimmed).
bool IsTrueText(const QString& AText);

// Trimmed text, last 7 characters, read as hex digits where every character
// that is not 1-9/A-F/a-f counts as 0. "#FF0000" → 0xFF0000, "" → 0.
int HexToInt(const QString& AText);

// Every "|^|" becomes CR LF.
QString LinesFromJoined(const QString& AText);

// A new random GUID: 36 upper-case characters 8-4-4-4-12, no braces.
QString NewGuidId();

// A colour name (case-insensitive, 153 names) to 0x00BBGGRR; anything else
// through HexToInt.
TQyrColorValue ColorFromName(const QString& AName);

// One of 20 fixed drawing colours by index mod 20; a negative index gives
// opaque black 0xFF000000.
TQyrAlphaColor PaletteColor(int AIndex);

// 0x00BBGGRR → 0xFFRRGGBB.
TQyrAlphaColor SwapRedBlue(TQyrColorValue AColor);

// Ä Ö Ü ß à á ä è é ò ó ô ö ù ú ü € each replaced by its UTF-8 bytes read as
// Windows-1252 characters ("ä" → "Ã¤").
QString UmlautsToUtf8Ansi(const QString& AText);

// Converter by number: 1 ISO date → dd.mm.yyyy, 2 ISO date-time →
// dd.mm.yyyy hh:mm:ss, 3 "true" → Y else N, 4 point decimal → comma decimal,
// 5 URL-safe blanks and umlauts, 7 UTF-8 round trip; others unchanged.
QString ConvertValue(uint8_t AKind, const QString& AText);

// Converter by name: "conv_yyyy", "no_crlf", "int", "curr"; empty or any
// other name leaves the value unchanged.
QString ConvertNamed(const QString& AValue, const QString& AName);

// "301", "302", "303", "303zorv" (any case); else bg301.
TQyrGeneration GenerationFromText(const QString& AText);

// A numbered keyword: prefix (case-insensitive) followed by an optional
// number ("#sql", "#SQL3", "#sql 2"). True with ANumber set when the number
// is above 0; ANumber is untouched when the prefix does not match and -1
// when the rest is not an integer.
bool IsIndexedKeyword(const QString& AKeyword, const QString& APrefix, int& ANumber);

// ISO 13616 check (mod 97); upper-case letters and digits only, 5-34
// characters, German numbers exactly 22.
bool IsValidIban(const QString& AText);

// Sorts the lines case-insensitively in place; attached objects are dropped.
void SortStrings(TQyrStringList& AList);

// Sort comparisons for TQyrStringList::CustomSort: the two lines read as
// currency amounts (difference rounded half-to-even) or as date-times
// (difference in whole seconds); unreadable texts count as 0.
int CompareAsNumber(const TQyrStringList& AList, int AIndex1, int AIndex2);
int CompareAsDateTime(const TQyrStringList& AList, int AIndex1, int AIndex2);

// (day + weekday of the 1st (Monday = 1 .. Sunday = 7) - 1) div 7 + 1.
int WeekOfMonth(TDateTime ADate);

// "12,34" → "1234" (half-to-even); empty stays empty; unreadable gives "0".
QString CurrToCents(const QString& AText);
// "1234" → "12,34"; empty stays empty; unreadable gives "0,00".
QString CentsToCurr(const QString& AText);

// ---------------------------------------------------------------------------
// Process-wide values.

// Time-stamped diagnostic lines; AddDebugLine appends only while
// DebugListActive is on (nothing in the system switches it on). Main thread.
TQyrStringList& DebugList();
extern bool DebugListActive;
void AddDebugLine(const QString& AText);

// Program folder and per-user folder, each with a trailing separator; the
// interactive client sets them, the worker leaves them empty.
extern QString RootFolder;
extern QString UserRootFolder;
