#pragma once
// Documents that the XML tests share.

#include <QString>

namespace qyrtest {

// ADepth elements e nested in one another around the text x.
inline QString DeepXml(int ADepth)
{
    QString deep;
    deep.reserve(ADepth * 7 + 1);
    for (int i = 0; i < ADepth; ++i)
        deep += QStringLiteral("<e>");
    deep += QStringLiteral("x");
    for (int i = 0; i < ADepth; ++i)
        deep += QStringLiteral("</e>");
    return deep;
}

}  // namespace qyrtest
