#pragma once

#include "error_report_content.h"

#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace cardbench {

// The program's one report of an error that leaves an event handler.
struct ErrorReport {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Critical;
};

using ErrorPresenter = std::function<void(const ErrorReport&)>;

// The application title for a program file (see window/application_title.h),
// lowered by Qt's Unicode rules ("/usr/bin/CardBench.bin" gives "Cardbench").
QString ApplicationTitle(const QString& programFile);
// The title of the running program.
QString ApplicationTitle();

// Shows the report of an error: captioned with the application title, the
// message with the usual full stop, a stop icon and one OK button, modal for
// the whole application. The message loop goes on afterwards.
void ShowErrorReport(const std::exception& error);
void ShowErrorReport(const std::string& message);

// Replaces how reports are shown (tests record them instead); an empty
// presenter restores the message box. Returns the presenter it replaced.
ErrorPresenter SetErrorPresenter(ErrorPresenter presenter);

// Runs an event handler so that no exception can unwind into the toolkit:
// whatever it throws, of any type, is reported, and the event is over.
template <class Handler>
void RunReportingErrors(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorReport(error);
    } catch (...) {
        ShowErrorReport(CurrentExceptionMessage());
    }
}

} // namespace cardbench
