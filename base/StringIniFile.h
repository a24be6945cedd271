#pragma once

#include "base/QyrEncoding.h"
#include "base/QyrFormat.h"
#include "base/QyrStringList.h"

#include <QHash>
#include <QVarLengthArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Ini text held in memory: named sections, each an ordered list of
// name=value lines. Serves settings files (loaded at creation, written back
// by UpdateFile) and records passed around without any file.
//
// Section and key lookups go through hash indexes and find the first entry of
// a name; section names may repeat, later ones are then only reachable by
// index. Case-insensitive by default. Reading never modifies the store, so
// reads from several threads are safe while nobody writes.
//
// Nothing here throws on bad text: unreadable values give the default. Only
// file access raises EQyrError (a file that exists but cannot be read at
// creation, a file that cannot be written by UpdateFile).
class TStringIniFile
{
public:
    // Empty store; loads AFileName when it is not empty and the file exists.
    explicit TStringIniFile(const QString& AFileName = QString());
    ~TStringIniFile();

    TStringIniFile(const TStringIniFile&) = delete;
    TStringIniFile& operator=(const TStringIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    // Removes all sections.
    void Clear();

    // Writes the whole text (GetStrings) to the file in Encoding(), with its
    // byte-order mark when the file had one (or the encoding was set to one
    // that has one), lines ending with CR LF. A store without encoding writes
    // ansi without mark. Goes through a temporary file and a rename; leaves
    // the file alone when its bytes would not change. Raises EQyrError naming
    // the path when the file cannot be written; the old file then stays.
    void UpdateFile();

    // Appends "[name]", the lines as stored and one empty line per section;
    // List is not cleared first.
    void GetStrings(TQyrStringList& List) const;
    void GetStrings(QStringList& List) const;
    // Replaces the whole content by parsing the lines.
    void SetStrings(const TQyrStringList& List);
    void SetStrings(const QStringList& List);

    // Every line of GetStrings followed by CR LF; the setter splits at CR LF,
    // CR or LF and parses.
    QString AsString() const;
    void SetAsString(const QString& AText);

    // Sections and keys.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // The value as a view into the stored line, without a copy: valid until
    // the store changes. False when the key is missing.
    bool ReadView(const QString& Section, QStringView Ident, QStringView& AValue) const;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteStringNotEmpty(const QString& Section, const QString& Ident, const QString& Value);
    // Writes lines "name=value" as they stand into the section (made when
    // missing), each over a key of that name or appended: records written
    // by the thousand share the texts of lines they have in common.
    void WriteLines(const QString& Section, const QStringList& ALines);
    // ATo (made when missing) takes the lines of AFrom, shared until either
    // changes; nothing when AFrom is missing.
    void CopySection(const QString& AFrom, const QString& ATo);
    void ReadSection(const QString& Section, TQyrStringList& Strings) const;
    void ReadSection(const QString& Section, QStringList& Strings) const;
    void ReadSections(TQyrStringList& Strings) const;
    void ReadSections(QStringList& Strings) const;
    void ReadSectionValues(const QString& Section, TQyrStringList& Strings) const;
    void ReadSectionValues(const QString& Section, QStringList& Strings) const;
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);
    // The live line list of the first section of that name (owned by the
    // store), or nullptr. Callers may read and change it directly.
    TQyrStringList* GetCompleteSection(const QString& aSection);
    const TQyrStringList* GetCompleteSection(const QString& aSection) const;
    // Section name by 0-based index; empty when out of range.
    QString GetSections(int aIndex) const;
    QString Sections(int aIndex) const { return GetSections(aIndex); }
    int SectionCount() const;
    // True when the section holds at least one line.
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;

    // Typed access, all through ReadString / WriteString.
    // "0x1F"-style values (more than two characters) are hexadecimal.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    int64_t ReadInt64(const QString& Section, const QString& Ident, int64_t Default) const;
    void WriteInt64(const QString& Section, const QString& Ident, int64_t Value);
    // Integer flags: true when the integer is not 0; "J" or "true" give Default.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);  // "1"/"0"
    // J/N flags: true when the value begins with 1, J, j, Y or y.
    bool ReadBoolJN(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBoolJN(const QString& Section, const QString& Ident, bool Value);  // "J"/"N"
    // Numbers and dates in the process's format settings; Default when the
    // value is empty or cannot be converted.
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;
    void WriteFloat(const QString& Section, const QString& Ident, double Value);
    TDateTime ReadDate(const QString& Section, const QString& Ident, TDateTime Default) const;
    void WriteDate(const QString& Section, const QString& Ident, TDateTime Value);
    TDateTime ReadDateTime(const QString& Section, const QString& Ident, TDateTime Default) const;
    void WriteDateTime(const QString& Section, const QString& Ident, TDateTime Value);
    TDateTime ReadTime(const QString& Section, const QString& Ident, TDateTime Default) const;
    void WriteTime(const QString& Section, const QString& Ident, TDateTime Value);

    // String lists as "Count" plus "Line_1".."Line_n". Writing leaves keys of an
    // earlier, longer list in place; reading adds an empty line for a missing
    // key. A corrupt huge Count is capped near the highest stored line; a
    // line number far beyond the lines stored counts as corrupt too.
    void Strings2Ini(const TQyrStringList& AStrings, const QString& AKat);
    void Strings2Ini(const QStringList& AStrings, const QString& AKat);
    void Ini2Strings(TQyrStringList& AStrings, const QString& AKat) const;
    void Ini2Strings(QStringList& AStrings, const QString& AKat) const;

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

    // The encoding UpdateFile uses: the one found when the file was read,
    // ekNone when none was read. Setting it also sets WriteBom to whether the
    // encoding has a byte-order mark.
    const TQyrEncoding& Encoding() const { return FEncoding; }
    void SetEncoding(const TQyrEncoding& Value);
    bool WriteBom() const { return FWriteBom; }
    void SetWriteBom(bool Value) { FWriteBom = Value; }

private:
    struct TSection
    {
        QString Name;
        TQyrStringList Lines;
        // Folded key -> index of its first line, kept up to date by every
        // change made through the store, so reads never modify anything;
        // only for sections of kKeyIndexFrom lines or more. Once the live
        // list has been handed out (GetCompleteSection) callers may change
        // it behind our back; that section is then searched line by line.
        QHash<QString, int> KeyIndex;
        bool Exposed = false;
    };

    QString FoldKey(const QString& s) const;
    TSection* FindSection(const QString& name) const;
    TSection* AddSection(const QString& name);
    void RebuildSectionIndex();
    // Frees a section no longer in FSections.
    void FreeSection(TSection* sec);
    int IndexOfKey(const TSection& sec, QStringView ident) const;
    void IndexLine(TSection& sec, int index) const;
    void RebuildKeyIndex(TSection& sec) const;
    void ParseLines(const QStringList& lines);
    QStringList ToLines() const;
    void LoadFromFile();

    QString FFileName;
    TQyrEncoding FEncoding;
    bool FWriteBom = false;
    bool FCaseSensitive = false;
    // The sections in order. The first ones live in the store itself: a
    // record (tree node, row) holds three, and records are made by the
    // thousand; further ones are allocated.
    std::array<TSection, 3> FOwnSections;
    std::array<bool, 3> FOwnUsed{};
    std::vector<std::unique_ptr<TSection>> FMoreSections;
    QVarLengthArray<TSection*, 4> FSections;
    QHash<QString, TSection*> FSectionIndex;  // folded name -> first section
};
