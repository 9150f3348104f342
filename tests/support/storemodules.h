#pragma once
// The store's long-lived modules (schema holder, database library, info store) as main() makes
// them, released in reverse order. Header-only: the benchmarks use it too.

#include "data/adolib.h"
#include "data/infostore.h"

struct StoreModules
{
    StoreModules()
    {
        VarForm = new TVarForm;
        ADOLib = new TADOLib;
        dbm = new Tdbm;
    }
    ~StoreModules()
    {
        delete dbm;
        dbm = nullptr;
        delete ADOLib;
        ADOLib = nullptr;
        delete VarForm;
        VarForm = nullptr;
    }
    StoreModules(const StoreModules &) = delete;
    StoreModules &operator=(const StoreModules &) = delete;
};
