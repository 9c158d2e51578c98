#include <windows.h>

#include <QApplication>
#include <QString>

#include "app/CommandLineBox.h"
#include "app/ConsoleText.h"
#include "look/Fonts.h"

namespace h8::app {
namespace {

bool WriteAll(HANDLE out, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
               0 &&
           written == bytes.size();
}

bool WriteConsole(HANDLE console, const std::wstring& text) {
    DWORD written = 0;
    return ::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written,
                           nullptr) != 0;
}

}  // namespace

bool ShowCommandLineText(const std::string& text, int& argc, char** argv) {
    // A pipe or a file the parent handed over (h8monitor.exe --help > x.txt):
    // the bytes as they are, in UTF-8.
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode) == 0 &&
        ::GetFileType(out) != FILE_TYPE_UNKNOWN) {
        return WriteAll(out, text);
    }
    // The console of the command prompt it was started from: characters, so
    // that the folder's name shows whatever the console's code page.
    const std::wstring wide = QString::fromStdString(text).replace("\n", "\r\n").toStdWString();
    if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode) != 0) {
        return WriteConsole(out, wide);
    }
    if (::AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            // The prompt has been printed already: the text starts on a line
            // of its own.
            const bool shown = WriteConsole(console, L"\r\n" + wide);
            ::CloseHandle(console);
            ::FreeConsole();
            if (shown) return true;
        } else {
            ::FreeConsole();
        }
    }
    // Started from Explorer or a shortcut: nobody reads a console.  A box of
    // the program's own, as its other boxes are (a system message box would
    // re-wrap the columns in a proportional face).
    QApplication app(argc, argv);
    look::InstallFontSubstitutions();
    ShowCommandLineBox(QString::fromStdString(text));
    return true;
}

// A window program has no stderr of its own.
void ShowCommandLineError(const std::string& text, int& argc, char** argv) {
    ShowCommandLineText(text, argc, argv);
}

}  // namespace h8::app
