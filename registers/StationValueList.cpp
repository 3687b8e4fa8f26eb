/*
 * Finds a record by hash index, or appends a zeroed one and indexes its position, so every record
 * has exactly one index entry.
 */
#include "registers/StationValueList.h"

namespace qx {

StationValue& StationValueList::findOrAdd(int station, const RegisterArea& area, int address)
{
    const Key key{station, areaIndex(area), address};
    const auto found = index_.find(key);
    if (found != index_.end())
        return records_[found->second];

    StationValue record;
    record.station = station;
    record.areaName = QLatin1String(area.name);
    record.address = address;
    record.value = QByteArray(4, '\0');
    records_.push_back(std::move(record));
    // Follows push_back, so size() - 1 is the new record's position.
    index_.emplace(key, records_.size() - 1);
    return records_.back();
}

} // namespace qx
