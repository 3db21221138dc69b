// Watches the updater's window from outside it, for the real-kernel test of the program a user
// runs: whether its message thread answers, which windows (dialogs) come and go, what it shows.
//
//   qv2-window-watch TITLE-PREFIX
//   qv2-window-watch --close WINDOW-ID
//
// Waits for a mapped top-level window whose title begins so; see WindowWatch for what it prints
// and the commands it takes on standard input. Ends when standard input does. With --close it
// asks that window to close (as WindowWatch's close command does) and ends.

#include "tests/vm/window-watch/WindowWatch.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--close")
        return WindowWatch::AskToClose (std::strtoul (argv[2], nullptr, 0)) ? 0 : 1;

    if (argc != 2)
    {
        std::fputs ("usage: qv2-window-watch TITLE-PREFIX | --close WINDOW-ID\n", stderr);
        return 2;
    }

    WindowWatch watch (argv[1]);

    if (! watch.Run())
    {
        std::fputs ("qv2-window-watch: cannot open the display\n", stderr);
        return 1;
    }

    return 0;
}
