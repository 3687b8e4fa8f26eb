// Runs the minimal host loop against the tests' in-process PLC, which stands
// in for the serial line and the PLC at its far end.
//   minimal_host DRIVER
#include "MinimalHost.h"

#include "FakePlc.h"

#include <cstdio>

namespace {

class SimulatedLine : public SerialLine {
public:
    explicit SimulatedLine(qxtest::FakePlc& plc) : plc_(plc) {}
    QByteArray exchange(const QByteArray& request, int /*replyLength*/) override { return plc_.answer(request); }

private:
    qxtest::FakePlc& plc_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal_host DRIVER\n");
        return 2;
    }
    qxtest::FakePlc plc(1);
    for (int i = 0; i < 4; ++i)
        plc.setWord("V", i, static_cast<quint16>(0x1000 + i));
    for (int i = 0; i < 8; ++i)
        plc.setBit("M", i, i % 3 == 0);

    SimulatedLine line(plc);
    const int status = runMinimalHost(QString::fromLocal8Bit(argv[1]), line);
    if (status != 0)
        return status;
    if (plc.word("V", 2) != 0x1234) {
        std::fprintf(stderr, "minimal-host: the PLC's V2 is %04X, not the 1234 written\n", plc.word("V", 2));
        return 1;
    }
    std::printf("minimal-host: ok\n");
    return 0;
}
