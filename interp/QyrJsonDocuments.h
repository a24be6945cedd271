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
    virtual bool ForEachChild(int AIndex, const QString& APath, const QString& APathSep,
                              const std::function<void(const IQyrDataObject& ARow)>& AEach)
    {
        (void)AIndex, (void)APath, (void)APathSep, (void)AEach;
        return false;
    }
};
