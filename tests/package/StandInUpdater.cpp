// The program the installer test packages in place of the updater: a Windows program that does
// nothing but, when QV2_STARTED_FILE names a file, write there the path it was started from, so that
// the test sees the Start-menu entry start the installed copy.
#include <windows.h>

int WINAPI wWinMain (HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t target[MAX_PATH];
    if (GetEnvironmentVariableW (L"QV2_STARTED_FILE", target, MAX_PATH) == 0)
        return 0;

    wchar_t self[MAX_PATH];
    const auto length = GetModuleFileNameW (nullptr, self, MAX_PATH);
    const auto file = CreateFileW (target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;

    DWORD written = 0;
    const auto ok = WriteFile (file, self, length * sizeof (wchar_t), &written, nullptr);
    CloseHandle (file);
    return ok ? 0 : 1;
}
