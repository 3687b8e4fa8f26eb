// A program linked against the installed driver: writes a value offline and
// reads it back through the exports.
#include <Tovrena_QX_Series.h>

#include <cstdio>

int main()
{
    ComInfo info{};
    info.blockSize = 32;
    SetComInfo(&info);
    SetRegisterData(QString::fromLatin1("AQ"), 3, 1, QByteArray::fromHex("cdab"), 1);
    QByteArray values;
    GetRegisterData(QString::fromLatin1("AQ"), 3, 1, values, 1);
    if (values != QByteArray::fromHex("cdab")) {
        std::fprintf(stderr, "consumer: AQ3 read back %s\n", values.toHex().constData());
        return 1;
    }
    std::printf("consumer: ok\n");
    return 0;
}
