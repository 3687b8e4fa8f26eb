/*
 * Keeps a symbolic link to the simulator's device and steps a few memory elements so that a host
 * sees them change. stepRamp holds no state: every value follows from the step number passed in.
 */
#include "tools/qx-sim/DailyExtras.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::sim {

namespace {

constexpr std::uint64_t kRampTop = 1000;
constexpr std::uint64_t kBitSteps = 10;

} // namespace

tools::Status linkDevice(const std::string& link, const std::string& device)
{
    struct stat existing {};
    // lstat looks at the link itself, so a link whose device is gone is found and replaced too.
    if (::lstat(link.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            return tools::failure("--link " + link + ": a file of that name is there and is no link: give another name");
        ::unlink(link.c_str());
    }
    if (::symlink(device.c_str(), link.c_str()) != 0)
        return tools::failure("--link " + link + ": cannot make the link: " + std::strerror(errno));
    return {};
}

void unlinkDevice(const std::string& link, const std::string& device)
{
    char target[4096] = {};
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    // A link that has since been pointed at another device is left in place.
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == device)
        ::unlink(link.c_str());
}

void stepRamp(Simulator& simulator, const std::vector<int>& stations, std::uint64_t step)
{
    for (int station : stations) {
        // At step 1015 word 0 holds 1015, word 1 holds 15 and the bit is on, as 101 is odd.
        simulator.setWord(station, "V", 0, static_cast<std::uint16_t>(step & 0xFFFF));
        simulator.setWord(station, "V", 1, static_cast<std::uint16_t>(step % kRampTop));
        simulator.setBit(station, "M", 0, (step / kBitSteps) % 2 == 1);
    }
}

} // namespace qx::sim
