// What the analysis reads of an experiment: the contents row, the events and the rows of a channel as
// columns of doubles.
#pragma once

#include "Columnmemory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The allocator of a column's values: a column grown to its row count is left as it is, not zeroed first,
// so that the threads that fill it are the first to touch its pages (and no pass over it is wasted); its
// memory is TColumnMemory's.
template <typename T> struct TUninitializedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = TUninitializedAllocator<U>; };
    TUninitializedAllocator() = default;
    template <typename U> TUninitializedAllocator(const TUninitializedAllocator<U>&) noexcept {}
    T* allocate(size_t count) { return static_cast<T*>(TColumnMemory::Allocate(count * sizeof(T))); }
    void deallocate(T* block, size_t) { TColumnMemory::Release(block); }
    template <typename U, typename... TArgs> void construct(U* at, TArgs&&... args) {
        if constexpr (sizeof...(TArgs) == 0)
            ::new (static_cast<void*>(at)) U;
        else
            ::new (static_cast<void*>(at)) U(std::forward<TArgs>(args)...);
    }
};

using TValues = std::vector<double, TUninitializedAllocator<double>>;

// One sensor slot of the contents row.
struct TSensorSlot {
    int slot = 0;      // 1..4
    std::string id;    // IDDatch: six hexadecimal digits
    std::string model; // TipDatch
    int graphs = 0;    // KolGraf: 3 base value, speed and power; 1 base value only; 0 no channel
    int maxTime = 0;   // MaxTime
    int maxBase = 0;   // MaxBase: the sensor's range of the base value
    int maxSpeed = 0;  // MaxSpeed
    int maxPower = 0;  // MaxPower
    int averaging = 1; // AverFactor (1 when the row holds less)
    std::string unit;  // NBaseVal, UTF-8
    double limit = 0;  // MaxDopustBase: the permissible base value
    // The quantity kind, the first digit of the identifier: 0 torque, 1 force, 2 mass, 3 pressure,
    // 4 displacement, 5 angle, 6 speed, 7 other.
    int QuantityKind() const;
    bool SpeedAndPower() const { return graphs > 1; }
};

// One row of the contents table, texts in UTF-8.
struct TExperimentInfo {
    int entry = 0; // 1-based position of the row in the contents table
    int number = 0;
    std::string comment;
    int year = 0, month = 0, day = 0;
    std::string timeStart;
    std::string timeStop;
    int channelCount = 0;
    std::string storedFolder;         // ImDirData, with backslashes
    std::string folder;               // the experiment folder on disk
    std::string rateText;             // SkorostZap as stored
    int rate = 0;                     // samples per second (0 when the text is not a number)
    std::vector<TSensorSlot> sensors; // the slots that hold a channel (graphs > 0)
    // The date as "YYYY-MM-DD".
    std::string DateText() const;
};

// One line of a channel's event list.
struct TChannelEvent {
    int number = 0;
    int kind = -1;    // TEventKind, -1 for a line that names none
    double time = 0;  // seconds
    int64_t row = 0;  // data-table row, corrected for the rows a pause did not store
    std::string text; // the line as it stands
};

// One quantity of a channel: its column of values, one per row.
struct TColumn {
    std::string name;  // "time", "torque", "speed", "power", "temperature", ...
    std::string field; // the data table's field: "Time", "BaseValue", ...
    std::string unit;
    int decimals = 0; // decimals of the stored texts (of the first row that has the field)
    TValues values;   // NaN where a row's text is not a number
};

// A row that does not fit the schema: damaged, or a field that is not a number.
struct TRowFault {
    int64_t row = 0;
    std::string problem;
};

struct TChannelData {
    std::vector<TColumn> columns;              // time first, then the base value, [speed, power,] temperature
    std::map<int64_t, std::string> eventTexts; // the Event field of the rows that carry one
    std::vector<TRowFault> faults;
    int64_t rowCount = 0;

    // The column of that name, nullptr if the channel has none.
    const TColumn* Find(const std::string& name) const;
    const TValues& Time() const { return columns.front().values; }
};
