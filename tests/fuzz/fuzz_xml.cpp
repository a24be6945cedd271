// The XML tree of the "xml" module: any text parsed, looked up with paths
// and filters, written as XML and as JSON, changed and freed. The tree must
// stay consistent (every child's parent is its holder) and nothing may
// crash, whatever the input.

#include "modules/xml/QyrXmlNode.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace QyrXmlMode;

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
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size() / 2));
}

void CheckTree(const TQyrXmlNode* ARoot)
{
    std::vector<const TQyrXmlNode*> stack{ARoot};
    while (!stack.empty()) {
        const TQyrXmlNode* node = stack.back();
        stack.pop_back();
        for (int i = 0; i < node->ChildCount(); ++i) {
            const TQyrXmlNode* child = node->Child(i);
            Check(child->Parent() == node, "a child's parent is its holder");
            stack.push_back(child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const QString path = Text(fdp, 96);
    const QString sep = fdp.ConsumeBool() ? QStringLiteral(".") : Text(fdp, 2);
    const QString value = Text(fdp, 64);
    const QString xml = Text(fdp, 1 << 16);

    TQyrXmlNode root;
    QyrXmlParse(&root, xml);
    CheckTree(&root);
    const QString flat = root.GetText(xmFlat, 0);
    root.GetText(xmFormatted, 0);
    root.GetJsonText(xmJsonFlat, 0);
    root.GetJsonText(xmJsonFormatted, 0);

    // The UTF-8 bytes of the text give the same tree; bytes that are no
    // valid UTF-8 never crash.
    const QByteArray utf8 = xml.toUtf8();
    TQyrXmlNode bytes;
    QyrXmlParseUtf8(&bytes, utf8);
    CheckTree(&bytes);
    if (QString::fromUtf8(utf8) == xml)
        Check(bytes.GetText(xmFlat, 0) == flat, "the bytes of a text give the text's tree");
    QyrXmlParseUtf8(&bytes, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CheckTree(&bytes);
    bytes.GetJsonText(xmJsonFormatted, 0);

    TQyrXmlNode again;
    QyrXmlParse(&again, flat);
    CheckTree(&again);
    again.GetText(xmFlat, 0);

    TQyrXmlNode* found = nullptr;
    if (root.FindNode(path, sep, found)) {
        Check(found != nullptr, "a found node is set");
        found->SetValue(value);
        found->GetText(xmFormatted, 0);
        found->GetJsonText(xmJsonFormatted, 0, found->Name());
    }
    // Parsing into a used root replaces its children and parts.
    QyrXmlParse(&root, value);
    CheckTree(&root);
    root.GetText(xmFlat, 0);
    return 0;
}
