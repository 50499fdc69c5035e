#include <windows.h>

// The program's entry. For now it starts and ends; the windows come with the user interface.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
