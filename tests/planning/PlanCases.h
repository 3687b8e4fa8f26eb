// Host lists and read blocks written compactly for the planning tests: a
// variable as {area, start, count, station, auxText}, and a list of blocks
// as text, "V0+12@7" for area V, start 0, count 12, station 7.
#ifndef QX_TESTS_PLANNING_PLAN_CASES_H
#define QX_TESTS_PLANNING_PLAN_CASES_H

#include "Tovrena_QX_Series.h"

#include <QList>
#include <QString>

#include <string>
#include <vector>

struct Var {
    const char* area;
    int start;
    int count;
    int station = 0;
    const char* aux = "";
};

inline AddrInfo addrInfo(const Var& var)
{
    AddrInfo info;
    info.areaName = QString::fromLatin1(var.area);
    info.startAddress = var.start;
    info.count = var.count;
    info.station = static_cast<quint8>(var.station);
    info.auxText = QString::fromLatin1(var.aux);
    info.hostText1 = QString::fromLatin1("host");
    info.hostNumber = 99;
    return info;
}

inline QList<AddrInfo> addrList(const std::vector<Var>& vars)
{
    QList<AddrInfo> list;
    for (const Var& var : vars)
        list.append(addrInfo(var));
    return list;
}

inline std::string blockText(const VarInfo& block)
{
    return block.areaName.toStdString() + std::to_string(block.startAddress) + "+" + std::to_string(block.count)
        + "@" + std::to_string(block.station);
}

inline std::string blocksText(const QList<VarInfo>& blocks)
{
    std::string text;
    for (const VarInfo& block : blocks)
        text += (text.empty() ? "" : " ") + blockText(block);
    return text;
}

#endif
