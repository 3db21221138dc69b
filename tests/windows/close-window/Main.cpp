// Posts Windows' close message to a top-level window found by its exact title, as Windows does
// when the user closes the window or the system asks it to end.
//   qv2-close-window.exe TITLE
// Exits with 0 once posted, 1 when no window has that title, 2 on a wrong call.
#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: qv2-close-window TITLE\n", stderr);
        return 2;
    }

    const int length = MultiByteToWideChar (CP_UTF8, 0, argv[1], -1, nullptr, 0);
    std::wstring title ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, argv[1], -1, title.data(), length);

    const auto window = FindWindowW (nullptr, title.c_str());

    if (window == nullptr)
    {
        std::fprintf (stderr, "qv2-close-window: no window titled \"%s\"\n", argv[1]);
        return 1;
    }

    return PostMessageW (window, WM_CLOSE, 0, 0) ? 0 : 1;
}
