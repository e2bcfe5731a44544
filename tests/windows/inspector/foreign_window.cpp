/*
 * Reads text and list lines from another process's windows and polls for conditions. The readers
 * send through Ask, which returns the caller's fallback value when a send fails or times out, so a
 * silent window reads as empty text, or as LB_ERR (-1) from ListCount.
 */
#include "foreign_window.h"

#include <thread>
#include <vector>

namespace {

constexpr UINT kAnswerMs = 5000;

LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs, &result))
        return failed;
    return static_cast<LRESULT>(result);
}

} // namespace

std::wstring WindowText(HWND window)
{
    const LRESULT length = Ask(window, WM_GETTEXTLENGTH, 0, 0, 0);
    if (length <= 0)
        return {};
    // One more than the length, for the terminating null.
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
    const LRESULT got = Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), 0);
    // The count from the second message decides the length, as the text can change between the
    // two.
    return std::wstring(text.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

int ListCount(HWND list)
{
    return static_cast<int>(Ask(list, LB_GETCOUNT, 0, 0, LB_ERR));
}

std::wstring ListLine(HWND list, int index)
{
    const LRESULT length = Ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0, LB_ERR);
    if (length == LB_ERR || length < 0)
        return {};
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
    const LRESULT got = Ask(list, LB_GETTEXT, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(text.data()), LB_ERR);
    return std::wstring(text.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

bool AwaitCondition(std::chrono::milliseconds timeout, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it runs at least once even with a zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
