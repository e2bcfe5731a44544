/*
 * Turns exceptions and messages into an error report and hands it to a replaceable presenter, by
 * default a modal message box. Both ShowErrorReport overloads end in the same Presenter() call, so
 * SetErrorPresenter redirects them together.
 */
#include "error_report.h"

#include "error_text.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

namespace cardbench {

namespace {

void ShowMessageBox(const ErrorReport& report)
{
    // The window may be destroyed while exec() runs its event loop; QPointer then becomes null and
    // the activation below is skipped.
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

// Cuts at the first dot, not the last, and lowers everything after the first character:
// "CARDBENCH.v2.exe" becomes "Cardbench".
QString ApplicationTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    const qsizetype stop = name.indexOf(QLatin1Char('.'));
    if (stop >= 0)
        name.truncate(stop);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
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
    ErrorReport report;
    report.caption = ApplicationTitle();
    report.text = QString::fromStdString(ErrorReportText(message));
    report.icon = QMessageBox::Critical;
    Presenter()(report);
}

// Call only while an exception is being handled: the bare throw rethrows it to sort it by type,
// and with none active it ends the program through std::terminate.
std::string CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : "";
    } catch (...) {
        return "An error of unknown kind occurred";
    }
}

// Returns the presenter that was in force, so a caller can put it back later; an empty one
// restores the message box.
ErrorPresenter SetErrorPresenter(ErrorPresenter presenter)
{
    ErrorPresenter previous = std::move(Presenter());
    Presenter() = presenter ? std::move(presenter) : ErrorPresenter(ShowMessageBox);
    return previous;
}

} // namespace cardbench
