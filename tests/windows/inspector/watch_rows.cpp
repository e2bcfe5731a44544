#include "watch_rows.h"

#include <watch_window_ids.h>

#include <commctrl.h>

#include <cstddef>

namespace {

namespace ids = cardbench::window_win32;

constexpr UINT kAnswerMs = 5000;
constexpr int kCellChars = 256;

// Memory in another process, given back with the object.
class ForeignMemory {
public:
    ForeignMemory(HWND window, std::size_t size)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        // If the process cannot be opened, address_ stays null, so one test of the object covers
        // both failures.
        if (process_)
            address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~ForeignMemory()
    {
        if (address_)
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    ForeignMemory(const ForeignMemory&) = delete;
    ForeignMemory& operator=(const ForeignMemory&) = delete;

    explicit operator bool() const { return address_ != nullptr; }
    char* At(std::size_t offset) const { return static_cast<char*>(address_) + offset; }
    bool Write(std::size_t offset, const void* data, std::size_t size) const
    {
        return WriteProcessMemory(process_, At(offset), data, size, nullptr);
    }
    bool Read(std::size_t offset, void* data, std::size_t size) const
    {
        return ReadProcessMemory(process_, At(offset), data, size, nullptr);
    }

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

struct OwnedSearch {
    HWND owner;
    HWND found = nullptr;
};

BOOL CALLBACK TakeWatchWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<OwnedSearch*>(context);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // The class alone would also match a Watch window of another form or another running copy, so
    // the owner must match too.
    if (GetWindow(window, GW_OWNER) == search->owner && lstrcmpW(className, ids::kWatchWindowClass) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND FindWatchWindow(HWND form)
{
    OwnedSearch search{form};
    EnumWindows(TakeWatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WatchRows(HWND watchWindow)
{
    return GetDlgItem(watchWindow, ids::kWatchRows);
}

std::vector<std::vector<std::wstring>> ListViewRows(HWND listView, int columns)
{
    std::vector<std::vector<std::wstring>> rows;
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(listView, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &count))
        return rows;
    // One LVITEMW and its text buffer, side by side in the program's memory.
    const std::size_t textOffset = sizeof(LVITEMW);
    ForeignMemory memory(listView, textOffset + kCellChars * sizeof(wchar_t));
    if (!memory)
        return rows;
    for (int row = 0; row < int(count); ++row) {
        std::vector<std::wstring> cells;
        for (int column = 0; column < columns; ++column) {
            LVITEMW item{};
            item.iSubItem = column;
            // The list follows this pointer in its own process, so it has to be an address there,
            // just past the LVITEMW.
            item.pszText = reinterpret_cast<wchar_t*>(memory.At(textOffset));
            item.cchTextMax = kCellChars;
            DWORD_PTR length = 0;
            wchar_t text[kCellChars] = {};
            // A failed step on any cell also discards the rows already read, so a caller never
            // gets a partial table.
            if (!memory.Write(0, &item, sizeof item)
                || !SendMessageTimeoutW(listView, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(memory.At(0)),
                                        SMTO_ABORTIFHUNG, kAnswerMs, &length)
                || !memory.Read(textOffset, text, sizeof text))
                return {};
            // The reply counts characters without the terminator. It is capped to stay inside the
            // buffer: 5 gives 5, while 256 or more gives 255.
            const std::size_t size = length < DWORD_PTR(kCellChars) ? std::size_t(length) : kCellChars - 1;
            cells.emplace_back(text, size);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}
