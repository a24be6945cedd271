// The JSON tree of the "json" module: any text parsed, looked up with and
// without creation, merged, written flat and formatted, listed and freed.
// The tree must stay consistent (every child's parent is its holder) and
// nothing may crash, whatever the input.

#include "base/QyrError.h"
#include "modules/json/QyrJsonNode.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace QyrJsonMode;

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

QString Text(FuzzedDataProvider& fdp, size_t max)
{
    const std::string s = fdp.ConsumeRandomLengthString(max);
    if (fdp.ConsumeBool())
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    // Raw code units: lone surrogates and control characters too.
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size() / 2));
}

void CheckTree(const TQyrJsonNode* ARoot)
{
    std::vector<const TQyrJsonNode*> stack{ARoot};
    while (!stack.empty()) {
        const TQyrJsonNode* node = stack.back();
        stack.pop_back();
        node->GetValueText();
        for (int i = 0; i < node->ChildCount(); ++i) {
            const TQyrJsonNode* child = node->GetChild(i);
            Check(child->Parent() == node, "a child's parent is its holder");
            stack.push_back(child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const QString path = Text(fdp, 64);
    const QString sep = fdp.ConsumeBool() ? QStringLiteral(".") : Text(fdp, 2);
    const bool add = fdp.ConsumeBool();
    const bool overwrite = fdp.ConsumeBool();
    const QString other = Text(fdp, 512);
    const QString json = Text(fdp, 1 << 16);

    TQyrJsonNode root;
    QyrJsonParse(&root, json);
    CheckTree(&root);
    const QString flat = root.GetText(jmFlat, 0);
    const QString formatted = root.GetText(jmFormatted, 0);
    Check(formatted.size() >= flat.size(), "indenting only adds to the flat text");
    QStringList debug;
    root.WriteDebugText(debug);

    // The UTF-8 bytes of the text give the same tree; bytes that are no
    // valid UTF-8 never crash.
    const QByteArray utf8 = json.toUtf8();
    TQyrJsonNode bytes;
    QyrJsonParseUtf8(&bytes, utf8);
    CheckTree(&bytes);
    if (QString::fromUtf8(utf8) == json)
        Check(bytes.GetText(jmFormatted, 0) == formatted, "the bytes of a text give the text's tree");
    QyrJsonParseUtf8(&bytes, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CheckTree(&bytes);
    bytes.GetText(jmFlat, 0);

    // Parsing the written text again never crashes either.
    TQyrJsonNode again;
    QyrJsonParse(&again, formatted);
    CheckTree(&again);

    TQyrJsonNode* found = nullptr;
    try {
        if (root.FindNode(path, sep, found, add)) {
            Check(found != nullptr, "a found node is set");
            found->SetValueText(other, fdp.ConsumeBool());
            found->GetText(jmFormatted, 0);
        }
    } catch (const EQyrError&) {
        // an index past the end of an array
    }
    CheckTree(&root);

    TQyrJsonNode page;
    QyrJsonParse(&page, other);
    try {
        root.Merge(&page, overwrite);
    } catch (const EQyrError&) {
        // an array element that is no object
    }
    CheckTree(&root);
    CheckTree(&page);
    root.GetText(jmFlat, 0);
    // Parsing into a used root replaces its children.
    QyrJsonParse(&root, other);
    CheckTree(&root);
    return 0;
}
