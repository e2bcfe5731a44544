/*
 * Finds the form by window class and caption, and a control by looking its name up in kControls
 * and searching the form's descendants for the id found there. Nothing is cached, so each call
 * sees the windows as they are at that moment.
 */
#include "form_controls.h"

#include <control_ids.h>

#include <array>
#include <utility>

namespace {

namespace ids = cardbench::window_win32;

// A control missing from this table cannot be found by name: FindControl then returns nullptr
// without searching.
constexpr std::array<std::pair<const char*, int>, 12> kControls{{
    {"CardList", ids::kCardList},
    {"Splitter1", ids::kSplitter1},
    {"Panel2", ids::kPanel2},
    {"IOList", ids::kIOList},
    {"IOEdit", ids::kIOEdit},
    {"Splitter2", ids::kSplitter2},
    {"Panel1", ids::kPanel1},
    {"IRQCardEdit", ids::kIRQCardEdit},
    {"IRQWaitButton", ids::kIRQWaitButton},
    {"IRQWaitDataButton", ids::kIRQWaitDataButton},
    {"WaitLabel", ids::kWaitLabel},
    {"ResultMemo", ids::kResultMemo},
}};

struct Search {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK TakeControl(HWND control, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    if (GetDlgCtrlID(control) == search->id) {
        search->found = control;
        // The search ends at the first match, so an id has to be unique across the form and its
        // panels.
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND FindForm()
{
    return FindWindowW(ids::kFormClass, ids::kFormCaption);
}

HWND FindControl(HWND form, const std::string& name)
{
    for (const auto& [controlName, id] : kControls) {
        if (name == controlName) {
            Search search{id};
            // Enumerates every descendant: the panels' children too.
            EnumChildWindows(form, TakeControl, reinterpret_cast<LPARAM>(&search));
            return search.found;
        }
    }
    return nullptr;
}
