// Drives cardbench's Win32 form from outside its process, as a user would,
// for the window's end-to-end test. Reads one command a line from standard
// input and answers each with one or more report lines on standard output:
//
//   form MS                  form found | form missing     (waits up to MS)
//   font                     font FACE height H raster|scalable
//                            (how "MS Sans Serif" 8 pt resolves here)
//   text NAME                text NAME TEXT
//   await-text NAME MS TEXT  text NAME TEXT, once it contains TEXT or MS passed
//   lines NAME               lines NAME N, then line NAME I TEXT per line
//   await-lines NAME N MS    the same, once there are N lines or MS passed
//   type NAME TEXT           typed NAME      (replaces the edit's text)
//   enter NAME               entered NAME    (the Enter key)
//   click NAME               clicked NAME
//   double-click NAME I      double-clicked NAME I
//   box MS                   box caption/text/icon/owner/form lines | box none
//   box-ok MS                box closed | box still open
//   close MS                 form closed | form still open
//   client                   client W H      (the form's client area)
//   fit NAME                 fit NAME ... ok|overlap|cut  (see control_fit.h)
//   context-menu NAME I MS   menu open | menu none   (the keyboard's menu on line I)
//   menu-choose I MS         menu closed | menu still open | menu none
//   watch MS                 watch found CAPTION | watch missing (the form's Watch window)
//   watch-rows               watch-rows N, then watch-row I CELL | CELL | ...
//
// NAME is the control's name in the program (CardList, IOEdit, ...); TEXT is
// written with \r, \n and \\ for CR, LF and a backslash. Anything that goes
// wrong is a report line starting with "error".

#include "context_menu.h"
#include "control_fit.h"
#include "error_box.h"
#include "foreign_window.h"
#include "form_controls.h"
#include "printable_text.h"
#include "watch_rows.h"

#include <windows.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using std::chrono::milliseconds;

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// The rest of the line after the words already read, less one blank.
std::string Rest(std::istringstream& words)
{
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest.front() == ' ')
        rest.erase(0, 1);
    return rest;
}

class Inspector {
public:
    void Run(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command.empty())
            return;
        if (command == "form")
            return Form(Number(words));
        if (command == "font")
            return Font();
        if (command == "box")
            return Box(Number(words));
        if (command == "box-ok")
            return BoxOk(Number(words));
        if (command == "close")
            return Close(Number(words));
        if (command == "sleep")
            return Sleep(static_cast<DWORD>(Number(words)));
        if (command == "menu-choose") {
            const int index = Number(words);
            return MenuChoose(index, Number(words));
        }
        if (command == "watch")
            return Watch(Number(words));
        if (command == "watch-rows")
            return WatchRowsReport();

        std::string name;
        words >> name;
        if (!form_ || !IsWindow(form_))
            return Say("error no form for: " + line);
        if (command == "client")
            return Say(ClientReport(form_));
        HWND control = FindControl(form_, name);
        if (!control)
            return Say("error no control " + name);
        if (command == "text")
            return Say("text " + name + " " + PrintableText(WindowText(control)));
        if (command == "await-text") {
            const int ms = Number(words);
            const std::string wanted = Rest(words);
            AwaitCondition(milliseconds(ms), [&] {
                return PrintableText(WindowText(control)).find(wanted) != std::string::npos;
            });
            return Say("text " + name + " " + PrintableText(WindowText(control)));
        }
        if (command == "lines")
            return Lines(name, control);
        if (command == "await-lines") {
            const int count = Number(words);
            const int ms = Number(words);
            AwaitCondition(milliseconds(ms), [&] { return ListCount(control) >= count; });
            return Lines(name, control);
        }
        if (command == "type")
            return Type(name, control, Rest(words));
        if (command == "enter") {
            // Posted, as the keyboard's own: the program's message loop
            // translates it into the character '\r'.
            const LPARAM down = 1 | (0x1C << 16);
            PostMessageW(control, WM_KEYDOWN, VK_RETURN, down);
            PostMessageW(control, WM_KEYUP, VK_RETURN, down | (1u << 30) | (1u << 31));
            return Say("entered " + name);
        }
        if (command == "click") {
            PostMessageW(control, BM_CLICK, 0, 0);
            return Say("clicked " + name);
        }
        if (command == "double-click")
            return DoubleClick(name, control, Number(words));
        if (command == "fit")
            return Say(FitReport(name, control));
        if (command == "context-menu") {
            const int index = Number(words);
            return ContextMenu(control, index, Number(words));
        }
        Say("error unknown command: " + line);
    }

private:
    static int Number(std::istringstream& words)
    {
        int number = 0;
        words >> number;
        return number;
    }

    static void Say(const std::string& line) { std::cout << line << std::endl; }

    void Form(int ms)
    {
        AwaitCondition(milliseconds(ms), [&] {
            form_ = FindForm();
            return form_ && IsWindowVisible(form_);
        });
        Say(form_ && IsWindowVisible(form_) ? "form found" : "form missing");
    }

    static void Font()
    {
        // 8 points at 96 dpi: 11 pixels.
        HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
        const bool scalable = metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE);
        Say("font " + PrintableText(face) + " height " + std::to_string(metrics.tmHeight)
            + (scalable ? " scalable" : " raster"));
    }

    static void Lines(const std::string& name, HWND list)
    {
        const int count = ListCount(list);
        Say("lines " + name + " " + std::to_string(count));
        for (int i = 0; i < count; ++i)
            Say("line " + name + " " + std::to_string(i) + " " + PrintableText(ListLine(list, i)));
    }

    static void Type(const std::string& name, HWND edit, const std::string& text)
    {
        // Typing replaces the selection: select everything first.
        DWORD_PTR ignored;
        SendMessageTimeoutW(edit, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, 5000, &ignored);
        for (wchar_t c : Wide(text))
            SendMessageTimeoutW(edit, WM_CHAR, c, 1, SMTO_ABORTIFHUNG, 5000, &ignored);
        Say("typed " + name);
    }

    static void DoubleClick(const std::string& name, HWND list, int index)
    {
        // What the list box does on a double click: select the line, then
        // tell its parent. Posted, as the command may open the error box.
        DWORD_PTR ignored;
        SendMessageTimeoutW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG, 5000,
                            &ignored);
        PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(list));
        Say("double-clicked " + name + " " + std::to_string(index));
    }

    void Box(int ms)
    {
        HWND box = nullptr;
        if (form_)
            AwaitCondition(milliseconds(ms), [&] { return (box = FindErrorBox(form_)) != nullptr; });
        if (!box)
            return Say("box none");
        // The icon is read from the screen: give the box time to be drawn.
        std::string icon;
        AwaitCondition(milliseconds(3000), [&] {
            icon = ErrorBoxIcon(box);
            return icon != "unknown";
        });
        HWND owner = GetWindow(box, GW_OWNER);
        Say("box caption " + PrintableText(WindowText(box)));
        Say("box text " + PrintableText(ErrorBoxMessage(box)));
        Say("box icon " + icon);
        Say(std::string("box owner ") + (owner == form_ ? "MainForm" : owner ? "another window" : "none"));
        Say(std::string("box form ") + (IsWindowEnabled(form_) ? "enabled" : "disabled"));
    }

    void BoxOk(int ms)
    {
        HWND box = form_ ? FindErrorBox(form_) : nullptr;
        if (!box)
            return Say("box none");
        PressErrorBoxOk(box);
        const bool closed = AwaitCondition(milliseconds(ms), [&] { return !IsWindow(box); });
        Say(closed ? "box closed" : "box still open");
    }

    void Close(int ms)
    {
        if (!form_ || !IsWindow(form_))
            return Say("error no form to close");
        PostMessageW(form_, WM_CLOSE, 0, 0);
        const bool closed = AwaitCondition(milliseconds(ms), [&] { return !IsWindow(form_); });
        Say(closed ? "form closed" : "form still open");
    }

    void ContextMenu(HWND list, int index, int ms)
    {
        DWORD_PTR ignored;
        SendMessageTimeoutW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG, 5000,
                            &ignored);
        RequestContextMenu(list);
        AwaitCondition(milliseconds(ms), [&] { return (menu_ = OpenMenuOf(list)) != nullptr; });
        Say(menu_ ? "menu open" : "menu none");
    }

    void MenuChoose(int index, int ms)
    {
        if (!menu_ || !IsWindow(menu_))
            return Say("menu none");
        ChooseMenuItem(menu_, index);
        const bool closed = AwaitCondition(milliseconds(ms), [&] { return !IsWindowVisible(menu_); });
        Say(closed ? "menu closed" : "menu still open");
    }

    void Watch(int ms)
    {
        HWND watch = nullptr;
        if (form_)
            AwaitCondition(milliseconds(ms), [&] {
                watch = FindWatchWindow(form_);
                return watch && IsWindowVisible(watch);
            });
        watch_ = watch;
        Say(watch && IsWindowVisible(watch) ? "watch found " + PrintableText(WindowText(watch)) : "watch missing");
    }

    void WatchRowsReport()
    {
        if (!watch_ || !IsWindow(watch_))
            return Say("error no watch window");
        constexpr int kColumns = 5; // read, value, bits, just changed, changes
        const auto rows = ListViewRows(WatchRows(watch_), kColumns);
        Say("watch-rows " + std::to_string(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::string line = "watch-row " + std::to_string(i);
            for (std::size_t column = 0; column < rows[i].size(); ++column)
                line += (column ? " | " : " ") + PrintableText(rows[i][column]);
            Say(line);
        }
    }

    HWND form_ = nullptr;
    HWND menu_ = nullptr;
    HWND watch_ = nullptr;
};

} // namespace

int main()
{
    // Sizes and places as they are on the screen, whatever its DPI: a
    // program that declares no awareness would get them scaled to 96 dpi.
    SetProcessDPIAware();
    Inspector inspector;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        inspector.Run(line);
    }
    return 0;
}
