#pragma once

// MainUnit: the one window of cardbench, drawn with the Win32 API. Lists the
// cards the driver finds, takes port commands and keeps their answers, and
// starts interrupt waits. What it does is the shared core's (window/,
// console/, waits/); this is wiring and drawing.

#include "detached_thread.h"
#include "form_layout.h"
#include "owned_handles.h"
#include "report_pump.h"
#include "splitter_bar.h"
#include "waits_window.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace cardbench {

class WatchWindow;

class TMainForm : public WaitsWindow {
public:
    // Creates the window, centred and not yet shown, with its twelve
    // controls laid out at the DPI of the monitor it opens on, and runs
    // FormCreate. Throws std::runtime_error when Windows cannot make the
    // window or one of its controls; nothing of it is left then.
    TMainForm();
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    HWND Handle() const { return window_.get(); }
    // The DPI the form is laid out at.
    int Dpi() const { return dpi_; }
    // Shows the window with the focus on CardList.
    void Show(int showCommand);
    // Closing the window ends the message loop (the program's main window).
    void QuitOnClose() { quitOnClose_ = true; }
    // The Watch window, made (not yet shown) when none is open, clear of
    // the history and IOEdit. Throws std::runtime_error when Windows cannot
    // make it.
    WatchWindow& OpenWatch();
    // The open Watch window, or none.
    WatchWindow* Watch() const;

    // Left to right. Panel2 holds IOList above IOEdit; Panel1 holds the
    // interrupt wait controls.
    HWND CardList = nullptr;
    HWND Splitter1 = nullptr;
    HWND Panel2 = nullptr;
    HWND IOList = nullptr;
    HWND IOEdit = nullptr;
    HWND Splitter2 = nullptr;
    HWND Panel1 = nullptr;
    HWND IRQCardEdit = nullptr;
    HWND IRQWaitButton = nullptr;
    HWND IRQWaitDataButton = nullptr;
    HWND WaitLabel = nullptr;
    HWND ResultMemo = nullptr;

    // Runs once, when the window is created: docks IOEdit and surveys the cards.
    void FormCreate();
    // Enter sends IOEdit's text as a port command; the key is swallowed
    // (set to the null character) and the text stays for the next edit.
    void IOEditKeyPress(wchar_t& key);
    // Sends the selected history line again.
    void IOListDblClick();
    void IRQWaitButtonClick();
    void IRQWaitDataButtonClick();

    // How the wait buttons start a wait's thread (tests make it fail).
    ThreadStarter StartThread = StartDetachedThread;

    void AppendResultLine(std::string_view line) override;
    void SetWaitLabelCaption(std::string_view caption) override;
    void ReportWaitFailure(std::string_view message) override;

private:
    static LRESULT CALLBACK IOEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR form);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ArrangeControls();
    void SetItemHeights();
    void ApplyFont();
    void DpiChanged(int dpi, const RECT& suggested);
    void DrawWaitLabel(const DRAWITEMSTRUCT& item) const;
    void RunIOCommand(std::string_view text);
    void CloseReports() noexcept;
    void RunWaitReports();
    void FlushResults();

    int dpi_ = kBaseDpi;
    OwnedFont font_;
    FormColumns columns_;
    SplitterBar cardListBar_;
    SplitterBar panel2Bar_;
    std::unique_ptr<ReportPump> reportPump_;
    HWND lastFocus_ = nullptr;
    bool quitOnClose_ = false;
    bool reportsOpen_ = false;
    // Reports' lines wait here while a batch of reports runs, and go into
    // ResultMemo together when it ends (see AppendMemoLines).
    std::vector<std::string> pendingResults_;
    bool runningReports_ = false;
    std::chrono::steady_clock::time_point lastResultsFlush_{};
    // A closed one is freed when the next opens, or with the form; its
    // window goes before the form's.
    std::unique_ptr<WatchWindow> watch_;
    // Last: destroyed first, while everything its window procedure reaches
    // is still there, also when the constructor fails half-way.
    OwnedWindow window_;
};

} // namespace cardbench
