/*
 * Decodes a pass block by block on the worker pool, with a ring of slots holding the blocks in
 * flight. The constructor fills the ring; each worker decodes into its own slot and marks it ready
 * under the mutex. Next waits for the slots in block order and gives the slot it handed out before
 * to the next block. Block b sits in slot b modulo the ring's size, so the order in which workers
 * finish does not matter.
 */
#include "Passdecoder.h"

#include "Numberformat.h"
#include "Workpool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TPassDecoder::TPassDecoder(const TDataTable& table, const TSettings& settings)
    : FTable(table), FSettings(settings), FBlocks((settings.rows + BlockRows - 1) / BlockRows) {
    // Two blocks per worker in flight keep every worker busy while the chart takes the one before.
    FSlots.resize(size_t(std::max(2 * TWorkPool::Instance().Threads(), 2)));
    // With four threads there are eight slots, and blocks 0 to 7 go out at once. Post ignores
    // numbers past the last block, so a short pass leaves slots unused.
    for (size_t k = 0; k < FSlots.size(); ++k)
        Post(int64_t(k));
}

TPassDecoder::~TPassDecoder() {
    // Queued jobs hold this object and references into FSlots, so it has to outlive them even when
    // the pass is left half-way.
    std::unique_lock<std::mutex> lock(FMutex);
    FReady.wait(lock, [this] { return FPending == 0; });
}

void TPassDecoder::Post(int64_t block) {
    if (block >= FBlocks)
        return;
    TSlot& slot = FSlots[size_t(block % int64_t(FSlots.size()))];
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Cleared before the job is queued; otherwise Next could take the slot's earlier block for
        // the new one.
        slot.Ready = false;
        ++FPending;
        FPosted = block + 1;
    }
    TWorkPool::Instance().Post([this, &slot, block] {
        Decode(slot.Block, block);
        // The sink runs before Ready is set, so it has finished with a block by the time Next
        // returns it.
        if (FSettings.decoded)
            FSettings.decoded(block * BlockRows, slot.Block);
        std::lock_guard<std::mutex> lock(FMutex);
        slot.Ready = true;
        --FPending;
        // Notified with the mutex held: the destructor cannot see FPending at zero, and destroy
        // the condition variable, before this call is over.
        FReady.notify_all();
    });
}

const TPassDecoder::TBlock* TPassDecoder::Next() {
    if (FEnded || FNext >= FBlocks)
        return nullptr;
    // The slot of the block handed over before is free again: it takes the next block to decode.
    if (FNext > 0)
        Post(FPosted);
    TSlot& slot = FSlots[size_t(FNext % int64_t(FSlots.size()))];
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FReady.wait(lock, [&slot] { return slot.Ready; });
    }
    // A pass of 10000 rows has blocks of 4096, 4096 and 1808. A block with fewer rows than that is
    // still handed over, but the call after it returns nullptr.
    const int64_t expected = std::min(BlockRows, FSettings.rows - FNext * BlockRows);
    FEnded = slot.Block.Rows < expected;
    ++FNext;
    return &slot.Block;
}

void TPassDecoder::Decode(TBlock& out, int64_t block) const {
    const int graphs = FSettings.graphs;
    const int64_t rows = std::min(BlockRows, FSettings.rows - block * BlockRows);
    out.Rows = 0;
    out.Times.resize(size_t(rows));
    out.Values.resize(size_t(rows * graphs));
    out.Status.resize(size_t(rows));
    out.Low.assign(FSettings.envelope ? size_t(rows * graphs) : 0, NaN);
    out.High.assign(out.Low.size(), NaN);
    const int64_t step = std::max<int64_t>(FSettings.step, 1);
    // With offset 0 and step 8, block 1 starts at table row 32768. Row 32779 then gives k = 1 with
    // remainder 3, so it widens the envelope of the block's plotted row 1.
    const int64_t first = FSettings.offset + block * BlockRows * step;
    // An enveloping pass reads every row of its stretch (the last block's to the table's end), another
    // only the rows it plots.
    const int64_t end = first + rows * step;
    TDataTable::TCursor cursor(FTable, first, FSettings.envelope ? 1 : step, end);
    std::vector<TExtremes> extremes(size_t(FSettings.envelope ? graphs : 0));
    int64_t row = 0;
    bool intact = false;
    while (const char* bytes = cursor.Next(row, intact)) {
        const int64_t k = (row - first) / step;
        if ((row - first) % step == 0) {
            // A new plotted row ends the stretch of the one before, whose pending mantissas must
            // be folded in before the extremes gather the next stretch.
            if (k > 0)
                Fold(out, k - 1, extremes);
            DecodeRow(out, k, bytes, intact);
            out.Rows = k + 1;
        } else if (intact)
            Widen(out, k, bytes, extremes);
    }
    if (out.Rows > 0)
        Fold(out, out.Rows - 1, extremes);
}

void TPassDecoder::DecodeRow(TBlock& out, int64_t k, const char* bytes, bool intact) const {
    uint8_t status = 0;
    // A failed row keeps status 0 and skips the value loop. Its time and values may be left from
    // the slot's earlier block, so readers must test Status first.
    if (intact && FTable.FieldValue(bytes, FSettings.timeField, out.Times[size_t(k)]))
        status = RowRead;
    for (int g = 0; status && g < FSettings.graphs; ++g) {
        double& value = out.Values[size_t(k * FSettings.graphs + g)];
        if (!FTable.FieldValue(bytes, FSettings.baseField + g, value))
            continue;
        status |= uint8_t(ValueRead << g);
        // The envelope starts at the plotted row's own value; if that is unreadable it stays NaN
        // until a skipped row supplies one.
        if (FSettings.envelope)
            out.Low[size_t(k * FSettings.graphs + g)] = out.High[size_t(k * FSettings.graphs + g)] = value;
    }
    out.Status[size_t(k)] = status;
}

// A skipped row widens the envelope of the plotted row before it. Fields in the fixed form are compared
// as mantissas, as long as their decimals stay the same, and converted once the stretch ends (Fold).
void TPassDecoder::Widen(TBlock& out, int64_t k, const char* bytes, std::vector<TExtremes>& extremes) const {
    const auto& fields = FTable.Schema().fields;
    for (int g = 0; g < FSettings.graphs; ++g) {
        const int field = FSettings.baseField + g;
        if (field < 0 || field >= int(fields.size()))
            continue;
        const std::string_view text(bytes + fields[size_t(field)].offset,
                                    size_t(fields[size_t(field)].width));
        uint64_t mantissa = 0;
        int decimals = 0;
        bool negative = false;
        if (TNumberFormat::ParseFixedDigits(text, mantissa, decimals, negative)) {
            const int64_t value = negative ? -int64_t(mantissa) : int64_t(mantissa);
            TExtremes& e = extremes[size_t(g)];
            // Mantissas compare only at one scale: 1234 and 1207 with two decimals do, 125 with
            // one decimal does not. A change of decimals converts the extremes gathered so far and
            // starts again from this value.
            if (e.Decimals == decimals) {
                e.Low = std::min(e.Low, value);
                e.High = std::max(e.High, value);
                continue;
            }
            if (e.Decimals >= 0)
                Widen(out, k, g, TNumberFormat::FixedValue(uint64_t(std::abs(e.Low)), e.Decimals, e.Low < 0),
                      TNumberFormat::FixedValue(uint64_t(std::abs(e.High)), e.Decimals, e.High < 0));
            e = {value, value, decimals};
            continue;
        }
        double value = 0;
        if (TNumberFormat::ParseField(text, value) && !std::isnan(value))
            Widen(out, k, g, value, value);
    }
}

void TPassDecoder::Widen(TBlock& out, int64_t k, int graph, double low, double high) const {
    double& lowest = out.Low[size_t(k * FSettings.graphs + graph)];
    double& highest = out.High[size_t(k * FSettings.graphs + graph)];
    // NaN means no value yet, so the first one replaces it instead of being compared with it.
    lowest = std::isnan(lowest) ? low : std::min(lowest, low);
    highest = std::isnan(highest) ? high : std::max(highest, high);
}

void TPassDecoder::Fold(TBlock& out, int64_t k, std::vector<TExtremes>& extremes) const {
    for (size_t g = 0; g < extremes.size(); ++g) {
        TExtremes& e = extremes[g];
        if (e.Decimals < 0)
            continue;
        Widen(out, k, int(g), TNumberFormat::FixedValue(uint64_t(std::abs(e.Low)), e.Decimals, e.Low < 0),
              TNumberFormat::FixedValue(uint64_t(std::abs(e.High)), e.Decimals, e.High < 0));
        // Marks the extremes as empty, so the next stretch starts afresh.
        e.Decimals = -1;
    }
}
