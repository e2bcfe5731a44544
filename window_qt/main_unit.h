#pragma once

// MainUnit: the one window of cardbench. Lists the cards the driver finds,
// takes port commands and keeps their answers, and starts interrupt waits.

#include "form_layout.h"
#include "waits_window.h"

#include <QWidget>

#include <string_view>

class QFrame;
class QLineEdit;
class QPushButton;

namespace cardbench {

class CaptionLabel;
class DockSplitter;
class LineListView;
class TextMemo;
class WaitReportPump;

class TMainForm : public QWidget, public WaitsWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Left to right. Panel2 holds IOList above IOEdit; Panel1 holds the
    // interrupt wait controls.
    LineListView* CardList;
    DockSplitter* Splitter1;
    QFrame* Panel2;
    LineListView* IOList;
    QLineEdit* IOEdit;
    DockSplitter* Splitter2;
    QFrame* Panel1;
    QLineEdit* IRQCardEdit;
    QPushButton* IRQWaitButton;
    QPushButton* IRQWaitDataButton;
    CaptionLabel* WaitLabel;
    TextMemo* ResultMemo;

    // Runs once, when the window is created: docks IOEdit and surveys the cards.
    void FormCreate(QObject* sender);
    // Enter sends IOEdit's text as a port command; the key is swallowed
    // (set to the null character) and the text stays for the next edit.
    void IOEditKeyPress(QObject* sender, QChar& key);
    // Sends the selected history line again.
    void IOListDblClick(QObject* sender);
    void IRQWaitButtonClick(QObject* sender);
    void IRQWaitDataButtonClick(QObject* sender);

    void AppendResultLine(std::string_view line) override;
    void SetWaitLabelCaption(std::string_view caption) override;
    void ReportWaitFailure(std::string_view message) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Executes a port command and adds its answer to the end of IOList.
    void RunIOCommand(const QString& text);
    DockSplitter* SplitterFor(QWidget* resized, int& columnWidth);
    // Puts every control where the shared layout says for the client size.
    void ArrangeControls();

    // The columns' widths as the splitters set them, and IOEdit's docking.
    FormColumns Columns;

    // Runs the interrupt waits' reports on the event loop.
    WaitReportPump* ReportPump;
};

} // namespace cardbench
