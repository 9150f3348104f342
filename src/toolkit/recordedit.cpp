/*
 * Starts, posts and cancels a record edit, each through run. run refuses a missing or closed
 * dataset and applies the error mode to platform errors. The lambdas hold only the state checks,
 * and errors from them are dropped, shown or rethrown; nothing is stored in shared error state.
 */
#include "toolkit/recordedit.h"

#include "common/messages.h"
#include "platform/db/dataset.h"
#include "platform/error.h"

namespace {

bool editing(const DataSet *ds)
{
    return ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
}

// Returns false for a null or closed dataset and after a caught error, unless mode 2 rethrows the
// error unchanged.
template <typename Fn>
bool run(DataSet *ds, int errorMode, Fn &&fn)
{
    if (!ds || !ds->Active())
        return false;
    try {
        return fn();
    } catch (const DbError &e) {
        if (errorMode == 1)
            ShowError(e.message());
        else if (errorMode == 2)
            throw;
        return false;
    }
}

} // namespace

bool EditRecord(DataSet *ds, bool appendWhenEmpty, int errorMode)
{
    return run(ds, errorMode, [&] {
        if (!ds->CanModify())
            return false;
        if (ds->Modified() || editing(ds))
            return true;
        if (ds->RecordCount() > 0) {
            ds->Edit();
            return true;
        }
        if (!appendWhenEmpty)
            return false;
        ds->Append();
        return true;
    });
}

bool PostRecord(DataSet *ds, int errorMode)
{
    return run(ds, errorMode, [&] {
        if (ds->Modified() || editing(ds))
            ds->Post();
        return !editing(ds);
    });
}

bool CancelRecord(DataSet *ds, int errorMode)
{
    return run(ds, errorMode, [&] {
        ds->Cancel();
        return true;
    });
}
