#include "trace_file_dialog.h"

#include <commdlg.h>

#include <utility>

namespace cardbench {

namespace {

TraceFileChooser& Chooser()
{
    static TraceFileChooser chooser;
    return chooser;
}

} // namespace

std::optional<std::wstring> ChooseTraceFile(HWND owner)
{
    if (Chooser())
        return Chooser()(owner);
    std::wstring path(MAX_PATH, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Value Change Dump (*.vcd)\0*.vcd\0All files\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = DWORD(path.size());
    dialog.lpstrTitle = L"Record the watch";
    dialog.lpstrDefExt = L"vcd";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog))
        return std::nullopt;
    path.resize(path.find(L'\0'));
    return path;
}

TraceFileChooser SetTraceFileChooser(TraceFileChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

} // namespace cardbench
