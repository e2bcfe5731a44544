#include "history_watch_menu.h"

#include "error_box.h"
#include "history_list_box.h"
#include "popup_menu.h"
#include "port_watch.h"
#include "watch_window.h"
#include "wide_text.h"

#include <string>

namespace cardbench {

namespace {

constexpr UINT kWatchCommand = 1;

std::wstring LineAt(HWND list, int row)
{
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(row), 0);
    if (length == LB_ERR)
        return {};
    std::wstring line(std::size_t(length) + 1, L'\0');
    line.resize(std::size_t(SendMessageW(list, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(line.data()))));
    return line;
}

} // namespace

bool OfferHistoryWatchMenu(HWND form, HWND history, WPARAM wParam, LPARAM lParam, const OpenWatchWindow& open)
{
    if (reinterpret_cast<HWND>(wParam) != history)
        return false;
    int row = -1;
    if (lParam == -1) {
        row = int(SendMessageW(history, LB_GETCURSEL, 0, 0));
    } else {
        POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(history, &at);
        row = ListBoxRowAt(history, at);
    }
    if (row < 0)
        return true;
    const std::string line = Narrow(LineAt(history, row));
    if (!IsWatchableRead(line))
        return true;
    SendMessageW(history, LB_SETCURSEL, WPARAM(row), 0);

    RECT item{};
    SendMessageW(history, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    POINT below{item.left, item.bottom};
    ClientToScreen(history, &below);
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kWatchCommand, L"&Watch");
    const UINT chosen = RunPopupMenu(menu, form, ContextMenuPoint(lParam, below));
    DestroyMenu(menu);
    if (chosen != kWatchCommand)
        return true;
    RunReportingErrors([&] {
        WatchWindow& watch = open();
        watch.Watch(line);
        ShowWindow(watch.Handle(), SW_SHOW);
        SetForegroundWindow(watch.Handle());
        SetFocus(watch.Rows);
    });
    return true;
}

} // namespace cardbench
