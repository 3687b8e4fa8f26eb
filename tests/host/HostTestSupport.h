// What the host console's tests share: the built driver loaded as qx-host
// loads it, and a line that carries each request to an in-process fake PLC.
#ifndef QX_TESTS_HOST_HOST_TEST_SUPPORT_H
#define QX_TESTS_HOST_HOST_TEST_SUPPORT_H

#include "FakePlc.h"
#include "exchange/DriverApi.h"
#include "exchange/HostLoop.h"
#include "ledger/Ledger.h"
#include "line/LineSettings.h"
#include "line/Transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace qxtest {

// The driver library built with this tree.
inline std::unique_ptr<qx::host::DriverLibrary> loadBuiltDriver()
{
    QString error;
    auto driver = qx::host::DriverLibrary::load(qx::host::defaultDriverPath(), &error);
    EXPECT_TRUE(driver) << error.toStdString();
    return driver;
}

// A case's text as a GoogleTest name: letters and digits, the rest '_'.
inline std::string caseName(const char* text)
{
    std::string name(text);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// A fresh folder under the system's temporary one, removed with what it
// holds when the test is done. Names are UTF-8, on Windows too.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        static std::atomic<unsigned> made{0};
        const std::string name = "qx-host-test-" + std::to_string(std::random_device()()) + "-"
                                 + std::to_string(made++);
        folder_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(folder_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The UTF-8 path of `name` in the folder.
    std::string path(const std::string& name) const
    {
        return (folder_ / std::filesystem::u8path(name)).u8string();
    }
    QString filePath(const std::string& name) const { return QString::fromUtf8(path(name).c_str()); }

private:
    std::filesystem::path folder_;
};

// A polling loop with its ledger observing it, as qx-host wires them.
struct LedgeredLoop {
    LedgeredLoop(const qx::host::DriverApi& api, qx::host::Transport& line, const qx::host::LineTiming& timing,
                 const qx::host::PollSettings& settings)
        : loop(api, line, timing, settings)
    {
        loop.addObserver(&ledger);
    }

    qx::host::Ledger ledger;
    qx::host::HostLoop loop;
};

// The fake PLC's answer is there as soon as the request is sent.
class FakeLine : public qx::host::Transport {
public:
    explicit FakeLine(FakePlc& plc) : plc_(plc) {}

    void dropInput() override { pending_.clear(); }
    bool send(const QByteArray& bytes) override
    {
        pending_ = plc_.answer(bytes);
        return true;
    }
    QByteArray receive(int, int, qx::host::Clock::time_point) override
    {
        QByteArray out;
        out.swap(pending_);
        return out;
    }
    QString errorText() const override { return QString(); }

private:
    FakePlc& plc_;
    QByteArray pending_;
};

} // namespace qxtest

#endif
