#pragma once
// What the "json" module offers other modules: its numbered documents, read
// from JSON texts. Modules meet only through the root interpreter, so a
// caller asks the root for this service of the module registered as "json"
// (TQyrInterpreter::Service); null means no JSON documents are served.
//
// Errors: as the "json" module's own keywords (a document number below 1,
// a merge conflict) raise them.
//
// Threads: the interpreter's thread.

#include "interp/QyrInterpreterServices.h"

#include <QString>

#include <functional>
#include <vector>

class IQyrJsonDocuments
{
public:
    virtual ~IQyrJsonDocuments() = default;
    // Replaces the content of document AIndex by the tree read from AJson.
    virtual void ParseIntoDocument(int AIndex, const QString& AJson) = 0;
    // Reads AJson into a tree of its own and merges it into document AIndex,
    // overwriting what is there.
    virtual void MergeIntoDocument(int AIndex, const QString& AJson) = 0;
    // AJson read and written indented.
    virtual QString FormattedJson(const QString& AJson) = 0;
    // AEach for each child, in order, of the node at APath (parts separated
    // by APathSep) of document AIndex, as a record whose field names are
    // paths below that child. False when nothing is at the path. The walk
    // stops when the document changes under it.
    // One field of a record text: its path (parts separated by the
    // separator), its text, and whether it is written as a string or typed
    // from the text (number, date, literal).
    struct TRecordField
    {
        QString Path;
        QString Text;
        bool AsString = true;
    };
    // The indented text of one record for a peer: ABase read as JSON (an
    // empty object when empty), then each field's value set at its path
    // (ASep between parts); a name ABase starts with (the text of a member
    // node) is dropped. With AAddMissing the path is created as nested
    // objects; without it a field whose path ABase lacks is left out. Quotes,
    // lone backslashes and control characters of a text are escaped, so no
    // text can end its string early; escapes already in it stay as they are.
    virtual QString RecordJson(const QString& ABase, const std::vector<TRecordField>& AFields, const QString& ASep,
                               bool AAddMissing)
    {
        (void)ABase, (void)AFields, (void)ASep, (void)AAddMissing;
        return QString();
    }
    virtual bool ForEachChild(int AIndex, const QString& APath, const QString& APathSep,
                              const std::function<void(const IQyrDataObject& ARow)>& AEach)
    {
        (void)AIndex, (void)APath, (void)APathSep, (void)AEach;
        return false;
    }
};
