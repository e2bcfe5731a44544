#pragma once

#include <string_view>

namespace cardbench {

// Where the waits show what they have to show: the main window, or whatever
// stands in for it in a program with no window. Texts are UTF-8. The waits
// call it on the main thread only, and never while a lock of theirs is held.
class WaitsWindow {
public:
    // One line at the end of the results pane; the text has no line break.
    virtual void AppendResultLine(std::string_view line) = 0;

    // The whole caption of the wait label, lines ended by CR LF.
    virtual void SetWaitLabelCaption(std::string_view caption) = 0;

    // A wait that could not be reported: its library call or its report
    // failed by an exception, whose message this is. Its entry has already
    // left the list and its thread has been let go. Runs from the main loop,
    // never inside another handler; it may open a modal box, and reports of
    // other waits keep arriving behind it.
    virtual void ReportWaitFailure(std::string_view message) = 0;

protected:
    ~WaitsWindow() = default;
};

} // namespace cardbench
