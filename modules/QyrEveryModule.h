#pragma once
// The ten script modules that every program with an interpreter registers:
// the one list for the worker, the client, the dispatch test and the
// interpreter's benchmark. Registration order does not matter: the root
// offers lines to its modules sorted by name. This header sits above the
// module folders (it names every one of them), so no module includes it.
//
// Errors: none. Threads: the main thread, before any root is made.

#include "interp/QyrInterpreterModuleList.h"
#include "modules/db/QyrDbModule.h"
#include "modules/frm/QyrFrmModule.h"
#include "modules/json/QyrJsonModule.h"
#include "modules/pdf/QyrPdfModule.h"
#include "modules/trans/QyrTranslationModule.h"
#include "modules/var/QyrVarModule.h"
#include "modules/web/QyrWebModule.h"
#include "modules/xls/QyrXlsModule.h"
#include "modules/xml/QyrXmlModule.h"
#include "modules/zorv/QyrZorvModule.h"

inline void QyrRegisterEveryModule(TQyrInterpreterModuleList& AModules)
{
    QyrRegisterVarModule(AModules);
    QyrRegisterDbModule(AModules);
    QyrRegisterFrmModule(AModules);
    QyrRegisterTranslationModule(AModules);
    QyrRegisterXlsModule(AModules);
    QyrRegisterPdfModule(AModules);
    QyrRegisterWebModule(AModules);
    QyrRegisterXmlModule(AModules);
    QyrRegisterJsonModule(AModules);
    QyrRegisterZorvModule(AModules);
}
