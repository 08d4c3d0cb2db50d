/*
 * Copies a scan's markers in their order into a record for the view; an empty list gives a record
 * with only its kind.
 */
#include "MarkerRecords.h"

nl::MarkRecord markRecordOf(const nl::MarkerFramework& markers)
{
    nl::MarkRecord record;
    record.kind = markers.kind;
    record.entries.reserve(markers.points.size());
    for (const nl::MarkerFrameworkPoint& point : markers.points) {
        nl::MarkEntry entry;
        entry.id = point.id;
        entry.position = point.position;
        entry.normal = point.normal;
        record.entries.push_back(entry);
    }
    return record;
}
