#pragma once
// The Win32 form's window class and the ids of its twelve controls. The
// form creates its controls with these ids; the end-to-end tests' inspector,
// another process, finds them by the same ids (GetDlgItem on the form or on
// the panel that holds them).

namespace cardbench::window_win32 {

inline constexpr wchar_t kFormClass[] = L"TMainForm";
inline constexpr wchar_t kFormCaption[] = L"MainForm";

enum ControlId : int {
  kCardList = 101,        // LISTBOX, child of the form
  kSplitter1 = 102,       // child of the form
  kPanel2 = 103,          // child of the form
  kIOList = 104,          // LISTBOX, child of Panel2
  kIOEdit = 105,          // EDIT, child of Panel2
  kSplitter2 = 106,       // child of the form
  kPanel1 = 107,          // child of the form
  kIRQCardEdit = 108,     // EDIT, child of Panel1
  kIRQWaitButton = 109,   // BUTTON, child of Panel1
  kIRQWaitDataButton = 110, // BUTTON, child of Panel1
  kWaitLabel = 111,       // owner-drawn STATIC, child of Panel1
  kResultMemo = 112,      // multi-line EDIT, child of the form
};

}  // namespace cardbench::window_win32
