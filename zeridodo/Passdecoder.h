// The rows of a loading pass read and decoded ahead of the chart on the process's workers, block by
// block, and handed over in order: each plotted row's time and values, and, for an enveloping pass, the
// smallest and largest value of every graph over the rows from a plotted row up to the next (the rows
// the pass skips), so that a spike between two plotted rows still shows on the first picture.
#pragma once

#include "Datatable.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class TPassDecoder {
public:
    // Status bits of a decoded row.
    static constexpr uint8_t RowRead = 1;      // the row is intact and its time a number
    static constexpr uint8_t ValueRead = 2;    // shifted left by the graph: that graph's value is a number
    static constexpr int64_t BlockRows = 4096; // plotted rows per block

    struct TBlock {
        int64_t Rows = 0; // rows of the pass decoded
        std::vector<double> Times;
        std::vector<double> Values; // Rows x graphs
        std::vector<uint8_t> Status;
        std::vector<double> Low, High; // Rows x graphs, for an enveloping pass; NaN where none was read
    };

    // Takes a decoded block on the worker that decoded it, before the block is handed over: `first` is
    // the pass's index of its first row. Blocks come in any order and on several workers at once.
    using TBlockSink = std::function<void(int64_t first, const TBlock& block)>;

    struct TSettings {
        int64_t offset = 0;
        int64_t step = 1;
        int64_t rows = 0; // rows of the pass
        int graphs = 1;
        int timeField = -1;
        int baseField = -1; // the graphs' fields follow it
        bool envelope = false;
        TBlockSink decoded; // none: the blocks go to Next alone
    };

    TPassDecoder(const TDataTable& table, const TSettings& settings);
    ~TPassDecoder(); // waits for the blocks being decoded
    TPassDecoder(const TPassDecoder&) = delete;
    TPassDecoder& operator=(const TPassDecoder&) = delete;

    // The next block in order, valid until the next call; nullptr after the last, or after a block that
    // ended early (the file cut short).
    const TBlock* Next();

private:
    struct TSlot {
        TBlock Block;
        bool Ready = false;
    };

    // The extremes of one graph over the skipped rows after a plotted row, while they are all in the
    // recorder's fixed form with the same decimals: kept as signed mantissas, converted once.
    struct TExtremes {
        int64_t Low = 0, High = 0;
        int Decimals = -1; // none yet
    };

    void Post(int64_t block);
    void Decode(TBlock& out, int64_t block) const;
    void DecodeRow(TBlock& out, int64_t k, const char* bytes, bool intact) const;
    void Widen(TBlock& out, int64_t k, const char* bytes, std::vector<TExtremes>& extremes) const;
    // Widens the envelope of plotted row k by `low` and `high`.
    void Widen(TBlock& out, int64_t k, int graph, double low, double high) const;
    void Fold(TBlock& out, int64_t k, std::vector<TExtremes>& extremes) const;

    const TDataTable& FTable;
    const TSettings FSettings;
    const int64_t FBlocks;
    std::vector<TSlot> FSlots;
    int64_t FNext = 0;   // the block Next hands over next
    int64_t FPosted = 0; // blocks handed to the workers
    bool FEnded = false;
    std::mutex FMutex;
    std::condition_variable FReady;
    int FPending = 0; // blocks being decoded
};
