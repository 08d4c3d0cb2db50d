#pragma once

#include <mutex>

namespace util {

// A record of values the whole process shares, read whole and replaced
// whole under one lock: Record derives from ProcessWide<Record>, code reads
// Record::current() when it starts a piece of work, and tests shorten
// waits with Record::set (restoring the defaults with set(Record())).
template <class Record>
struct ProcessWide
{
    static Record current()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return storage();
    }

    static void set(const Record& record)
    {
        std::lock_guard<std::mutex> lock(mutex());
        storage() = record;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static Record& storage()
    {
        static Record r;
        return r;
    }
};

} // namespace util
