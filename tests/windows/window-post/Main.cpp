// Asks a top-level window of another program, found by its exact title, to do what a user's hand
// would have it do, by posted messages only: under Wine a message sent (not posted) from another
// process to a JUCE window can freeze its program's message queue.
//   qv2-window-post redraw TITLE        the whole window invalid, so that it paints itself anew
//                                       (JUCE paints on the display's vertical blank, which Wine
//                                       never reports, so it does not repaint by itself there)
//   qv2-window-post press TITLE BUTTON  BM_CLICK posted to the window's button of that text (a
//                                       message box's "OK")
//   qv2-window-post texts TITLE         prints the texts of the window's children, one a line
// Exits with 0 once done, 1 when no window (or button) is found, 2 on a wrong call.
#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::wstring Wide (const char* text)
{
    const int length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize ((size_t) (length > 0 ? length - 1 : 0));
    return wide;
}

std::string Narrow (const std::wstring& text)
{
    const int length = WideCharToMultiByte (CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize ((size_t) (length > 0 ? length - 1 : 0));
    return narrow;
}

std::wstring TextOf (HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW (window, text, 512);
    return text;
}

std::vector<HWND> ChildrenOf (HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows (
        window,
        [] (HWND child, LPARAM list) -> BOOL
        {
            reinterpret_cast<std::vector<HWND>*> (list)->push_back (child);
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&children));
    return children;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";

    if (! ((verb == "redraw" && argc == 3) || (verb == "press" && argc == 4) || (verb == "texts" && argc == 3)))
    {
        std::fputs ("usage: qv2-window-post redraw TITLE | press TITLE BUTTON | texts TITLE\n", stderr);
        return 2;
    }

    const auto window = FindWindowW (nullptr, Wide (argv[2]).c_str());

    if (window == nullptr)
    {
        std::fprintf (stderr, "qv2-window-post: no window titled \"%s\"\n", argv[2]);
        return 1;
    }

    if (verb == "redraw")
        return RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN) ? 0 : 1;

    if (verb == "texts")
    {
        for (auto* child : ChildrenOf (window))
            std::printf ("%s\n", Narrow (TextOf (child)).c_str());

        return 0;
    }

    // A message box's buttons are its children, their text the button's label ("OK", "&OK").
    const auto button = Wide (argv[3]);

    for (auto* child : ChildrenOf (window))
    {
        auto text = TextOf (child);
        text.erase (std::remove (text.begin(), text.end(), L'&'), text.end());

        if (text == button)
            return PostMessageW (child, BM_CLICK, 0, 0) ? 0 : 1;
    }

    std::fprintf (stderr, "qv2-window-post: \"%s\" has no button \"%s\"\n", argv[2], argv[3]);
    return 1;
}
