/*
 * Turns an exception or message into a captioned report and hands it to a replaceable presenter,
 * by default a modal message box. Both ShowErrorReport overloads meet in the string one, which
 * builds the content and calls the presenter held in a function-local static.
 */
#include "error_report.h"

#include "application_title.h"

#include <QApplication>
#include <QPointer>

namespace cardbench {

namespace {

void ShowMessageBox(const ErrorReport& report)
{
    // The QPointer becomes null if the window is destroyed while exec runs its event loop, so the
    // check afterwards never sees a dangling pointer.
    const QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(report.icon, report.caption, report.text, QMessageBox::Ok, active);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Not every platform hands activation back when a modal box closes;
    // the operator carries on in the window the error interrupted.
    if (active)
        active->activateWindow();
}

ErrorPresenter& Presenter()
{
    static ErrorPresenter presenter = ShowMessageBox;
    return presenter;
}

} // namespace

QString ApplicationTitle(const QString& programFile)
{
    // Goes through QString because lowering UTF-8 byte by byte would miss letters outside ASCII.
    const auto lowerByQt = [](std::string_view text) {
        return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
    };
    return QString::fromStdString(cardbench::ApplicationTitle(programFile.toStdString(), lowerByQt));
}

QString ApplicationTitle()
{
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

void ShowErrorReport(const std::exception& error)
{
    ShowErrorReport(std::string(error.what()));
}

void ShowErrorReport(const std::string& message)
{
    const ErrorReportContent content = ErrorReportFor(message, ApplicationTitle().toStdString());
    ErrorReport report;
    report.caption = QString::fromStdString(content.caption);
    report.text = QString::fromStdString(content.text);
    report.icon = QMessageBox::Critical;
    Presenter()(report);
}

ErrorPresenter SetErrorPresenter(ErrorPresenter presenter)
{
    ErrorPresenter previous = std::move(Presenter());
    // Refills the moved-from static at once, so the next report has something to call.
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(ShowMessageBox);
    return previous;
}

} // namespace cardbench
