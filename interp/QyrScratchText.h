#pragma once
// A text an own keyword builds a value in, taken from the root's stack of
// such texts for the time of one line: a line run inside (a function that
// runs lines) takes the next one. The texts keep their buffers from line to
// line, so building a log text or a replaced value allocates only when it
// grows. Threads: the root's.

#include "interp/QyrInterpreter.h"

class TQyrScratchText
{
public:
    explicit TQyrScratchText(TQyrCustomInterpreter& AInter)
        : FOwner(AInter.FInter ? static_cast<TQyrCustomInterpreter*>(AInter.FInter) : &AInter)
    {
        std::vector<std::unique_ptr<QString>>& texts = FOwner->FScratch;
        if (FOwner->FScratchUsed == texts.size())
            texts.push_back(std::make_unique<QString>());
        FText = texts[FOwner->FScratchUsed++].get();
        FText->truncate(0);
    }
    ~TQyrScratchText()
    {
        --FOwner->FScratchUsed;
        // A huge value is not kept for the next line.
        if (FText->capacity() > MaxKept)
            *FText = QString();
    }
    TQyrScratchText(const TQyrScratchText&) = delete;
    TQyrScratchText& operator=(const TQyrScratchText&) = delete;

    QString& Text() { return *FText; }

private:
    static constexpr qsizetype MaxKept = 64 * 1024;
    TQyrCustomInterpreter* FOwner;
    QString* FText;
};
