// Loads the driver library by file name, as the HMI host does, resolves every
// export by its unmangled name and calls a few of them. Exit status 0 only
// when every check passed; each failure is printed on a line of its own.
#include "QxHostExports.h"
#include "Tovrena_QX_Series.h"
#include "TestHex.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

// Failed checks are counted here instead of stopping the program, so one run can report several of
// them. main first resolves every name and goes on only if none is missing, because the calls that
// follow go through the resolved pointers. It then passes records and a write with its read back
// through those pointers, and turns the count into the exit status.
int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

template <typename Fn>
Fn resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    check(symbol != nullptr, std::string("export missing: ") + name);
    return reinterpret_cast<Fn>(symbol);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: exports_probe LIBRARY\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
// The name is turned into a string for the lookup; the pointer is dropped, as only its presence
// counts here.
#define QX_RESOLVE(name) resolve<void*>(library, #name);
    QX_HOST_EXPORTS(QX_RESOLVE)
#undef QX_RESOLVE

    auto setComInfo = resolve<decltype(&SetComInfo)>(library, "SetComInfo");
    // decltype does not evaluate its operand, so the header supplies the function type without the
    // probe linking against the library.
    auto addListReadVar = resolve<decltype(&AddListReadVar)>(library, "AddListReadVar");
    auto setRegisterData = resolve<decltype(&SetRegisterData)>(library, "SetRegisterData");
    auto getRegisterData = resolve<decltype(&GetRegisterData)>(library, "GetRegisterData");
    if (failures)
        return 1;

    ComInfo info{};
    // A start value other than 0 is needed, or the check for clearing would pass without the call
    // doing anything.
    info.hostState1 = 9;
    info.blockSize = 32;
    info.defaultStation = 1;
    setComInfo(&info);
    check(info.hostState1 == 0, "SetComInfo clears hostState1");

    VarInfo var;
    var.areaName = QString::fromLatin1("V");
    // && runs its left side first, so the first call must return 1 and the second 2.
    check(addListReadVar(&var) == 1 && addListReadVar(&var) == 2, "AddListReadVar counts the list");
    check(addListReadVar(nullptr) == 2, "AddListReadVar(null) changes nothing");

    check(setRegisterData(QString::fromLatin1("V"), 10, 1, QByteArray::fromHex("3412"), 1) == 1, "offline write");
    QByteArray values;
    check(getRegisterData(QString::fromLatin1("V"), 10, 1, values, 1) == 1, "read back");
    check(hex(values) == "34 12", "V10 reads 34 12, got " + hex(values));
    check(getRegisterData(QString::fromLatin1("V"), -1, 1, values, 1) == 0, "negative address refused");

    dlclose(library);
    if (failures == 0)
        std::printf("exports_probe: all checks passed\n");
    return failures ? 1 : 0;
}
