#pragma once
// The one way a window shows the user what went wrong in a piece of its work: ShowErrors runs
// the work; a platform error (DbError) it raises is shown with ShowError, and so is an error of
// any further class the caller names (each with a message() as text, as the toolkit's
// RecordError has). The result tells whether the work ran to its end. Errors of other classes
// pass through unchanged, as the toolkit lets them.
//
//     if (!ShowErrors([&] { LoadBlobFromFile(ds, field, name); }))
//         return;
//     ShowErrors<RecordError>([&] { RecordCommand(ds, "post", 2); });

#include "common/messages.h"
#include "common/error.h"

#include <functional>

namespace ShowErrorsDetail {

template <typename... Errors>
struct Catch;

template <>
struct Catch<>
{
    static bool run(const std::function<void()> &work)
    {
        work();
        return true;
    }
};

template <typename Error, typename... More>
struct Catch<Error, More...>
{
    static bool run(const std::function<void()> &work)
    {
        try {
            return Catch<More...>::run(work);
        } catch (const Error &e) {
            ShowError(e.message());
            return false;
        }
    }
};

} // namespace ShowErrorsDetail

template <typename... MoreErrors>
bool ShowErrors(const std::function<void()> &work)
{
    return ShowErrorsDetail::Catch<DbError, MoreErrors...>::run(work);
}
