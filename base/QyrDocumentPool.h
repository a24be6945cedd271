#pragma once
// Storage shared by the document trees (JSON, XML): a parse hands out its
// nodes from blocks (a block goes when its last node goes), and a node keeps
// its names and texts as pieces of the parsed document, which every block
// of the parse holds: a text (UTF-16) or the bytes of a UTF-8 document,
// whose pieces are converted when read. A name or text set from outside is
// the node's own. A node that outlives its document keeps its block and the
// document alive. The child lists of a parse live in their node's block too
// (TQyrChildStack): one exactly sized piece each, no allocation of their own.
//
// A node type TNode used with TQyrDocumentPool has the members
// `uint8_t FFlags` (the pool sets kQyrPooled) and `uint32_t FSlot`, reached
// through QYR_DOCUMENT_POOL_FRIENDS, is default-constructible and frees
// pooled nodes through QyrDeletePooled.
//
// Errors: allocation failure raises std::bad_alloc.
// Threads: a tree belongs to one thread at a time; blocks count their nodes
// atomically, so trees of one document may be freed on different threads.

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

constexpr uint8_t kQyrPooled = 1;

// Lets the pool reach the private members FFlags and FSlot of a node type.
#define QYR_DOCUMENT_POOL_FRIENDS                               \
    template <class TPoolNode>                                  \
    friend class TQyrDocumentPool;                              \
    template <class TPoolNode>                                  \
    friend class TQyrChildStack;                                \
    template <class TPoolNode>                                  \
    friend TQyrDocumentBlock* QyrBlockOf(const TPoolNode*);     \
    template <class TPoolNode>                                  \
    friend void QyrDeletePooled(TPoolNode*);

// The document a parse keeps: AText itself, or a copy when it has no buffer
// of its own (raw data), so that no piece points outside.
template <class TBuffer>
TBuffer QyrOwnedDocument(const TBuffer& AText)
{
    TBuffer text = AText;
    if (!text.isEmpty() && !text.data_ptr().d)
        return TBuffer(AText.constData(), AText.size());
    return text;
}

// The header of a block of nodes; the nodes follow it.
struct TQyrDocumentBlock
{
    std::atomic<uint32_t> Live{0};
    uint32_t Capacity = 0;
    bool Utf8 = false;
    QString Text;
    QByteArray Bytes;

    char* Nodes() { return reinterpret_cast<char*>(this + 1); }
    // ABytes of memory that lasts as long as the block, 8-byte aligned.
    void* Allocate(size_t ABytes)
    {
        ABytes = (ABytes + 7) & ~size_t(7);
        if (ABytes > FArenaLeft)
            NewChunk(ABytes);
        void* memory = FArenaNext;
        FArenaNext += ABytes;
        FArenaLeft -= ABytes;
        return memory;
    }
    const void* Source() const { return Utf8 ? static_cast<const void*>(Bytes.constData()) : Text.constData(); }
    QAnyStringView View(uint32_t APos, uint32_t ALen) const
    {
        if (Utf8)
            return QUtf8StringView(Bytes.constData() + APos, ALen);
        return QStringView(Text).mid(APos, ALen);
    }
    // The units of the document from APos up to the next AEnd (ASCII), or
    // to the end when none follows.
    QAnyStringView ViewUpTo(uint32_t APos, char AEnd) const
    {
        if (Utf8) {
            const char* from = Bytes.constData() + APos;
            const void* end = std::memchr(from, AEnd, size_t(Bytes.size() - APos));
            return QUtf8StringView(from, end ? static_cast<const char*>(end) - from : Bytes.size() - APos);
        }
        const QStringView rest = QStringView(Text).mid(APos);
        const qsizetype end = rest.indexOf(QLatin1Char(AEnd));
        return end < 0 ? rest : rest.left(end);
    }
    static void Free(TQyrDocumentBlock* ABlock)
    {
        for (TChunk* chunk = ABlock->FChunks; chunk;)
            std::free(std::exchange(chunk, chunk->Next));
        ABlock->~TQyrDocumentBlock();
        std::free(ABlock);
    }

private:
    struct TChunk
    {
        TChunk* Next;
        size_t Spare;  // keeps what follows 16-byte aligned
    };
    // Chunks grow with the block's use, so a small document takes little.
    void NewChunk(size_t ABytes)
    {
        FChunkSize = std::min<size_t>(FChunkSize ? FChunkSize * 2 : 512, 65536);
        const size_t size = std::max(FChunkSize, ABytes);
        auto* chunk = static_cast<TChunk*>(std::malloc(sizeof(TChunk) + size));
        if (!chunk)
            throw std::bad_alloc();
        chunk->Next = FChunks;
        FChunks = chunk;
        FArenaNext = reinterpret_cast<char*>(chunk + 1);
        FArenaLeft = size;
    }

    TChunk* FChunks = nullptr;
    char* FArenaNext = nullptr;
    size_t FArenaLeft = 0;
    size_t FChunkSize = 0;
};

// The block of a pooled node.
template <class TNode>
TQyrDocumentBlock* QyrBlockOf(const TNode* ANode)
{
    static_assert(sizeof(TQyrDocumentBlock) % alignof(TNode) == 0);
    return reinterpret_cast<TQyrDocumentBlock*>(const_cast<char*>(reinterpret_cast<const char*>(ANode)) -
                                                size_t(ANode->FSlot) * sizeof(TNode) - sizeof(TQyrDocumentBlock));
}

// Destroys a node made with new or by a pool and gives back its memory.
template <class TNode>
void QyrDeletePooled(TNode* ANode)
{
    if (!(ANode->FFlags & kQyrPooled)) {
        ANode->~TNode();
        ::operator delete(ANode);
        return;
    }
    TQyrDocumentBlock* block = QyrBlockOf(ANode);
    ANode->~TNode();
    if (block->Live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TQyrDocumentBlock::Free(block);
}

// Hands out the nodes of one parse from blocks that grow from a size guessed
// from the document up to a cap, so small documents take little and large
// ones few blocks.
template <class TNode>
class TQyrDocumentPool
{
public:
    // AUnitsPerNode: the guess of document units (characters or bytes) per node.
    TQyrDocumentPool(const QString& AText, qsizetype AUnitsPerNode) : FText(&AText), FNext(FirstCapacity(AText.size(), AUnitsPerNode)) {}
    TQyrDocumentPool(const QByteArray& ABytes, qsizetype AUnitsPerNode)
        : FBytes(&ABytes), FNext(FirstCapacity(ABytes.size(), AUnitsPerNode))
    {
    }
    ~TQyrDocumentPool() { Seal(); }
    TQyrDocumentPool(const TQyrDocumentPool&) = delete;
    TQyrDocumentPool& operator=(const TQyrDocumentPool&) = delete;

    // A new node in the current block. Undo gives the last one back.
    TNode* New()
    {
        if (!FBlock || FUsed == FBlock->Capacity)
            Grow();
        auto* node = new (FBlock->Nodes() + FUsed * sizeof(TNode)) TNode();
        node->FFlags = kQyrPooled;
        node->FSlot = FUsed++;
        return node;
    }
    void Undo(TNode* ANode)
    {
        ANode->~TNode();
        --FUsed;
    }
    // The document buffer that the nodes of this pool point into.
    const void* Source() const
    {
        return FBytes ? static_cast<const void*>(FBytes->constData()) : FText->constData();
    }

    // The most nodes a block holds (the node types' slot fields rely on it).
    static constexpr qsizetype kMaxNodesPerBlock = 16384;

private:
    static constexpr qsizetype kMaxCapacity = kMaxNodesPerBlock;
    static uint32_t FirstCapacity(qsizetype AUnits, qsizetype AUnitsPerNode)
    {
        return static_cast<uint32_t>(std::clamp<qsizetype>(AUnits / AUnitsPerNode, 16, kMaxCapacity));
    }

    void Grow()
    {
        Seal();
        const uint32_t capacity = FNext;
        FNext = static_cast<uint32_t>(std::min<qsizetype>(qsizetype(FNext) * 2, kMaxCapacity));
        void* memory = std::malloc(sizeof(TQyrDocumentBlock) + capacity * sizeof(TNode));
        if (!memory)
            throw std::bad_alloc();
        FBlock = new (memory) TQyrDocumentBlock();
        FBlock->Capacity = capacity;
        if (FBytes) {
            FBlock->Utf8 = true;
            FBlock->Bytes = *FBytes;
        } else {
            FBlock->Text = *FText;
        }
        FUsed = 0;
    }
    // Hands the block over to its nodes.
    void Seal()
    {
        if (!FBlock)
            return;
        if (FUsed == 0)
            TQyrDocumentBlock::Free(FBlock);
        else
            FBlock->Live.store(FUsed, std::memory_order_release);
        FBlock = nullptr;
    }

    const QString* FText = nullptr;
    const QByteArray* FBytes = nullptr;
    TQyrDocumentBlock* FBlock = nullptr;
    uint32_t FUsed = 0;
    uint32_t FNext;
};

// The children of the open nodes of one parse, on one stack: a node opens,
// its children are added while it is the innermost open node, and when it
// closes its list is made in one exactly sized piece of its block (a node
// made with new gets a block of its own). A node opened again (malformed
// input) gets what it had and the new children. Close every node before the
// tree is used or freed, also when the parse ends early.
template <class TNode>
class TQyrChildStack
{
public:
    void Open(TNode* ANode) { FFrames.push_back({ANode, FItems.size()}); }
    // A child of the innermost open node.
    void Add(TNode* AChild) { FItems.push_back(AChild); }
    void Close()
    {
        const TFrame frame = FFrames.back();
        const size_t count = FItems.size() - frame.Start;
        if (count > 0) {
            auto& list = frame.Node->FChilds;
            if (!list.empty())  // opened again: the earlier children come first
                FItems.insert(FItems.begin() + qsizetype(frame.Start), list.begin(), list.end());
            const size_t total = FItems.size() - frame.Start;
            if (total > 0x40000000u)
                throw std::bad_alloc();
            TNode* const* items = FItems.data() + frame.Start;
            if (frame.Node->FFlags & kQyrPooled)
                list.Adopt(items, uint32_t(total),
                           QyrBlockOf(frame.Node)->Allocate(std::remove_reference_t<decltype(list)>::BlockSize(uint32_t(total))));
            else
                list.Assign(items, uint32_t(total));
        }
        FItems.resize(frame.Start);
        FFrames.pop_back();
    }
    void CloseAll()
    {
        while (!FFrames.empty())
            Close();
    }
    bool Empty() const { return FFrames.empty(); }

private:
    struct TFrame
    {
        TNode* Node;
        size_t Start;  // its first child in FItems
    };
    std::vector<TFrame> FFrames;
    std::vector<TNode*> FItems;
};

// A name or text of a node: a piece of its block's document, or (when the
// node's flags carry the text's own-flag) a text of its own.
union TQyrDocumentText
{
    struct
    {
        uint32_t Pos;
        uint32_t Len;
    } Piece;
    QString* Own;

    bool IsEmpty(uint8_t AFlags, uint8_t AOwnFlag) const { return (AFlags & AOwnFlag) ? Own->isEmpty() : Piece.Len == 0; }
    // ABlock: the node's block (null for a node made with new).
    QAnyStringView View(uint8_t AFlags, uint8_t AOwnFlag, const TQyrDocumentBlock* ABlock) const
    {
        if (AFlags & AOwnFlag)
            return QStringView(*Own);
        if (Piece.Len == 0)
            return QStringView();
        return ABlock->View(Piece.Pos, Piece.Len);
    }
    void Clear(uint8_t& AFlags, uint8_t AOwnFlag)
    {
        if (AFlags & AOwnFlag) {
            delete Own;
            AFlags &= ~AOwnFlag;
        }
        Piece = {0, 0};
    }
    void SetOwn(uint8_t& AFlags, uint8_t AOwnFlag, const QString& AValue)
    {
        if (AValue.isEmpty()) {
            Clear(AFlags, AOwnFlag);
        } else if (AFlags & AOwnFlag) {
            *Own = AValue;
        } else {
            Own = new QString(AValue);
            AFlags |= AOwnFlag;
        }
    }
    // AView, which stands at APos for ALen units of the document buffer
    // ASource: a piece when ASource is the buffer of ABlock (the node's block,
    // null for a node made with new), else a text of its own.
    void Set(uint8_t& AFlags, uint8_t AOwnFlag, const TQyrDocumentBlock* ABlock, const void* ASource,
             QAnyStringView AView, qsizetype APos, qsizetype ALen)
    {
        if (ALen <= 0) {  // nothing, also where a malformed document gives no room
            Clear(AFlags, AOwnFlag);
            return;
        }
        if (!(AFlags & AOwnFlag) && ABlock && APos + ALen <= qsizetype(UINT32_MAX) &&
            ABlock->Source() == ASource) {
            Piece = {static_cast<uint32_t>(APos), static_cast<uint32_t>(ALen)};
            return;
        }
        SetOwn(AFlags, AOwnFlag, AView.toString());
    }
};

// The scanners of the trees read UTF-16 (char16_t) or UTF-8 (char) units.
// The first unit AChar (ASCII) at or after AFrom of AUnits; -1 when none.
template <class TChar>
qsizetype QyrFindUnit(const TChar* AUnits, qsizetype ACount, qsizetype AFrom, char AChar)
{
    if constexpr (sizeof(TChar) == 1) {
        const void* at = std::memchr(AUnits + AFrom, AChar, size_t(ACount - AFrom));
        return at ? static_cast<const TChar*>(at) - AUnits : -1;
    } else {
        const qsizetype at = QStringView(AUnits + AFrom, ACount - AFrom).indexOf(QLatin1Char(AChar));
        return at < 0 ? -1 : AFrom + at;
    }
}
// ALen units of AUnits from APos, as a view of their encoding.
template <class TChar>
QAnyStringView QyrUnitView(const TChar* AUnits, qsizetype APos, qsizetype ALen)
{
    if constexpr (sizeof(TChar) == 1)
        return QUtf8StringView(AUnits + APos, ALen);
    else
        return QStringView(AUnits + APos, ALen);
}

// Names compare without regard to case, whatever the encoding of the piece.
inline bool QyrSameNameNoCase(QAnyStringView AName, QStringView AOther)
{
    return AName.visit([&](auto AView) {
        if constexpr (std::is_same_v<decltype(AView), QStringView>)
            return AView.size() == AOther.size() && AView.compare(AOther, Qt::CaseInsensitive) == 0;
        else
            return QAnyStringView::compare(AView, AOther, Qt::CaseInsensitive) == 0;
    });
}

// Appends a name or text to a written document; pieces of UTF-8 documents
// are decoded right into the text.
inline void QyrAppendText(QString& AOut, QAnyStringView AText)
{
    AText.visit([&](auto AView) {
        using TView = decltype(AView);
        if constexpr (std::is_same_v<TView, QStringView> || std::is_same_v<TView, QLatin1StringView>) {
            AOut += AView;
        } else {
            const char* data = reinterpret_cast<const char*>(AView.data());
            const qsizetype size = AView.size();
            const qsizetype old = AOut.size();
            AOut.resize(old + size);  // a byte gives at most one UTF-16 unit
            QChar* out = AOut.data() + old;
            // ASCII, most names and values, is widened in place; the rest
            // from the first other byte on goes through the decoder.
            qsizetype i = 0;
            for (; i < size; ++i) {
                const auto c = static_cast<unsigned char>(data[i]);
                if (c >= 0x80)
                    break;
                out[i] = QChar(c);
            }
            if (i == size)
                return;
            thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QChar* end = decoder.appendToBuffer(out + i, QByteArrayView(data + i, size - i));
            AOut.resize(end - AOut.constData());
        }
    });
}
