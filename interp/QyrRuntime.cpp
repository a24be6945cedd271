/*
 * Wires one program's module context to its caches, data module and text expander. The runtime's
 * constructor gives the context both caches, and from then on SetData passes each new data module,
 * or null, on to them. A lent data module asks back through the context's statement confirm, which
 * looks up the user-interface service at each call, so a service replaced later is the one asked.
 */
#include "interp/QyrRuntime.h"

#include "base/QyrError.h"
#include "data/DataMain.h"
#include "data/QyrDataCache.h"
#include "interp/QyrFunctionExpander.h"

#include <QThread>

// ---------------------------------------------------------------------------
// TQyrStatementConfirm

bool TQyrStatementConfirm::ConfirmStatement(TQyrDebugKind AKind, const TQyrParams& AParams)
{
    IQyrUserInterface& ui = FContext.UserInterface();
    if (!ui.DebugViewOn(TQyrDebugView::dvStatement))
        return true;
    // The kind's number picks the prefix, so the entries must stay in the order of TQyrDebugKind
    // and cover each of its values.
    static const char* const kinds[] = {"Exec: ", "Select: ", "Upsert: "};
    return ui.ShowDebug(TQyrDebugView::dvStatement, QString::fromLatin1(kinds[size_t(AKind)]) + AParams.SqlText());
}

// ---------------------------------------------------------------------------
// TQyrModuleContext

TdataMain& TQyrModuleContext::DataModule() const
{
    if (!FData)
        throw EQyrError(QStringLiteral("no data module"));
    return *FData;
}

void TQyrModuleContext::SetData(TdataMain* AData)
{
    // A data module once lent keeps asking through this context, which
    // outlives it; the one withdrawn may already be gone, so it is not touched.
    if (AData)
        AData->SetStatementConfirm(&FStatementConfirm);
    FData = AData;
    if (FDataCache)
        FDataCache->SetDataModule(AData);
    if (FCommandCache)
        FCommandCache->SetDataModule(AData);
}

IQyrDatabase* TQyrModuleContext::Database() const
{
    return FDatabase ? FDatabase : FData;
}

void TQyrModuleContext::SetCaches(TQyrDataCache* ADataCache, TQyrCommandCache* ACommandCache)
{
    FDataCache = ADataCache;
    FCommandCache = ACommandCache;
    // Lends the present data module again so that caches set after it get it too; with none, as in
    // the runtime's constructor, they get null.
    SetData(FData);
}

void TQyrModuleContext::Sleep(int AMs) const
{
    // Must come before the cast below: -1 as an unsigned number would wait for a very long time.
    if (AMs <= 0)
        return;
    if (FSleeper)
        FSleeper(AMs);
    else
        QThread::msleep(static_cast<unsigned long>(AMs));
}

// ---------------------------------------------------------------------------
// TQyrRuntime

TQyrRuntime::TQyrRuntime(std::unique_ptr<IQyrUserInterface> AUserInterface)
    : FUserInterface(AUserInterface ? std::move(AUserInterface) : std::make_unique<TQyrWorkerUserInterface>()),
      FDataCache(std::make_unique<TQyrDataCache>()), FCommandCache(std::make_unique<TQyrCommandCache>()),
      FContext(std::make_unique<TQyrModuleContext>(*FUserInterface))
{
    FContext->SetCaches(FDataCache.get(), FCommandCache.get());
}

TQyrRuntime::~TQyrRuntime()
{
    // The expander's modules may still look at the caches and the shared state.
    FExpander.reset();
    FContext->Shared().Clear();
}

void TQyrRuntime::StartTextExpander()
{
    // A second call keeps the first expander, so pointers from TextExpander stay valid.
    if (!FExpander)
        FExpander = std::make_unique<TQyrFunctionExpander>(*FContext);
}

std::unique_ptr<IQyrCustomerDataObject> TQyrRuntime::MakeCustomerDataObject() const
{
    return FCustomerFactory ? FCustomerFactory() : nullptr;
}
