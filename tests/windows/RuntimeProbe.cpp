// A DLL linked with the driver DLL's own runtime options, whose calls throw
// and catch exceptions inside the DLL as the driver's exports may: its own
// (std::runtime_error, a failed std::vector allocation) and one thrown by
// Qt5Core.dll. Each call returns 1 when its exception was caught inside.
#include <QtGlobal>

#include <cstddef>
#include <stdexcept>
#include <vector>

extern "C" {

__declspec(dllexport) int ProbeOwnThrow()
{
    try {
        throw std::runtime_error("thrown inside the DLL");
    } catch (...) {
        return 1;
    }
}

__declspec(dllexport) int ProbeAllocationFailure()
{
    try {
        volatile std::size_t huge = std::vector<char>().max_size();
        std::vector<char> bytes;
        bytes.reserve(huge); // half the 32-bit address space in one piece
        return 0;
    } catch (...) {
        return 1;
    }
}

__declspec(dllexport) int ProbeQtThrow()
{
    try {
        qBadAlloc();
    } catch (...) {
        return 1;
    }
    return 0;
}

} // extern "C"
