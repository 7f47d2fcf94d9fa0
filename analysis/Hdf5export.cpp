/*
 * Writes an experiment to one HDF5 file: the contents row as attributes of the root, then a group
 * per channel with a dataset per quantity and an events table. Channel picks between streaming a
 * whole table from disk and cutting a time range out of rows in memory; both end in Quantities,
 * WriteRows and QuantityAttributes. Each HDF5 object is held by a THandle, so an exception closes
 * what is open. The work goes to a temporary file that is committed only after the HDF5 file has
 * been closed.
 */
#include "Hdf5export.h"

#include "Archiveerror.h"
#include "Archivesource.h"
#include "Replacedfile.h"

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>

namespace {

// Rows of a quantity written with one call.
constexpr int64_t SlabRows = 1 << 20;
// As bounds, minus and plus infinity together mean the whole table.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// One HDF5 object, closed when it goes out of scope; a failed call raises TArchiveError naming the file.
class THandle {
public:
    // The close function has to fit the kind of id, such as H5Sclose for a dataspace. When the id
    // is negative the constructor throws, so the destructor does not run and no invalid id is
    // closed.
    THandle(hid_t id, herr_t (*close)(hid_t), const std::string& file, const char* what)
        : id_(id), close_(close) {
        if (id < 0)
            throw TArchiveError(file, std::string("cannot be written: HDF5 failed to create ") + what);
    }
    ~THandle() { close_(id_); }
    // A copy would close the same id twice. With no move either, lists of handles hold them
    // through unique_ptr.
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    // Lets a handle be passed straight to the HDF5 calls; it stays the owner.
    operator hid_t() const { return id_; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

void Check(herr_t result, const std::string& file, const char* what) {
    if (result < 0)
        throw TArchiveError(file, std::string("cannot be written: HDF5 failed to write ") + what);
}

void TextAttribute(hid_t object, const char* name, const std::string& value, const std::string& file) {
    // Variable-length UTF-8, which readers such as h5py give back as text.
    THandle type(H5Tcopy(H5T_C_S1), H5Tclose, file, "a string type");
    Check(H5Tset_size(type, H5T_VARIABLE), file, name);
    Check(H5Tset_cset(type, H5T_CSET_UTF8), file, name);
    THandle space(H5Screate(H5S_SCALAR), H5Sclose, file, "a dataspace");
    THandle attribute(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose, file, name);
    // A variable-length string is written through a pointer to the char pointer, hence &text
    // below. The text ends at its first zero byte.
    const char* text = value.c_str();
    Check(H5Awrite(attribute, type, &text), file, name);
}

template <typename T> void NumberAttribute(hid_t object, const char* name, T value, const std::string& file) {
    // Other types would fall through to the double branch below and have their bytes misread, so
    // they are refused at compile time.
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, int64_t> || std::is_same_v<T, double>);
    const hid_t type = std::is_same_v<T, int>       ? H5T_NATIVE_INT
                       : std::is_same_v<T, int64_t> ? H5T_NATIVE_INT64
                                                    : H5T_NATIVE_DOUBLE;
    THandle space(H5Screate(H5S_SCALAR), H5Sclose, file, "a dataspace");
    THandle attribute(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose, file, name);
    Check(H5Awrite(attribute, type, &value), file, name);
}

// Attributes carry the table's own field names. Only slots that hold a channel are written, so
// with a sensor in slot 3 alone there is an "IDDatch3" but no "IDDatch1". Values are those of the
// structs: the averaging factor is at least 1 and the date is text.
void ContentsAttributes(hid_t root, const TExperimentInfo& info, const std::string& file) {
    NumberAttribute(root, "NumberExp", info.number, file);
    TextAttribute(root, "CommentExp", info.comment, file);
    TextAttribute(root, "DateStart", info.DateText(), file);
    TextAttribute(root, "TimeStart", info.timeStart, file);
    TextAttribute(root, "TimeStop", info.timeStop, file);
    NumberAttribute(root, "KolDatch", info.channelCount, file);
    for (const TSensorSlot& s : info.sensors) {
        const std::string n = std::to_string(s.slot);
        TextAttribute(root, ("IDDatch" + n).c_str(), s.id, file);
        TextAttribute(root, ("TipDatch" + n).c_str(), s.model, file);
        NumberAttribute(root, ("KolGraf" + n).c_str(), s.graphs, file);
        NumberAttribute(root, ("MaxTime" + n).c_str(), s.maxTime, file);
        NumberAttribute(root, ("MaxBase" + n).c_str(), s.maxBase, file);
        NumberAttribute(root, ("MaxSpeed" + n).c_str(), s.maxSpeed, file);
        NumberAttribute(root, ("MaxPower" + n).c_str(), s.maxPower, file);
        NumberAttribute(root, ("AverFactor" + n).c_str(), s.averaging, file);
        TextAttribute(root, ("NBaseVal" + n).c_str(), s.unit, file);
        NumberAttribute(root, ("MaxDopustBase" + n).c_str(), s.limit, file);
    }
    TextAttribute(root, "ImDirData", info.storedFolder, file);
    TextAttribute(root, "SkorostZap", info.rateText, file);
}

// One dataset per quantity of `count` rows; the rows are written by WriteRows.
std::vector<std::unique_ptr<THandle>> Quantities(hid_t group, const std::vector<TColumn>& columns,
                                                 int64_t count, const std::string& file) {
    const hsize_t size = static_cast<hsize_t>(count);
    // No maximum size is given, so the datasets cannot grow: count must be the final number of
    // rows. One dataspace serves for creating all of them.
    THandle space(H5Screate_simple(1, &size, nullptr), H5Sclose, file, "a dataspace");
    std::vector<std::unique_ptr<THandle>> datasets;
    for (const TColumn& column : columns)
        datasets.push_back(std::make_unique<THandle>(H5Dcreate2(group, column.name.c_str(), H5T_IEEE_F64LE,
                                                                space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                                                     H5Dclose, file, column.name.c_str()));
    return datasets;
}

// Rows [begin, end) of a quantity's dataset from values[0], values[1], ...: in slabs of a million rows
// straight from the values, each written to the file in one go.
void WriteRows(hid_t dataset, const double* values, int64_t begin, int64_t end, const std::string& name,
               const std::string& file) {
    THandle space(H5Dget_space(dataset), H5Sclose, file, "a dataspace");
    // Each slab is at most SlabRows long: 2,500,000 rows go out as 1,048,576, another 1,048,576
    // and 402,848.
    for (int64_t done = begin; done < end; done += SlabRows) {
        const hsize_t start = static_cast<hsize_t>(done);
        const hsize_t rows = static_cast<hsize_t>(std::min(SlabRows, end - done));
        // The start is a row of the dataset, while values begins at the part's own first row: with
        // begin 1000, values[0] goes to row 1000. H5S_SELECT_SET replaces the previous slab's
        // selection, so the one file dataspace can be reused.
        Check(H5Sselect_hyperslab(space, H5S_SELECT_SET, &start, nullptr, &rows, nullptr), file,
              name.c_str());
        // The memory side must hold as many elements as the selection in the file, so it is made
        // anew for the shorter last slab.
        THandle memory(H5Screate_simple(1, &rows, nullptr), H5Sclose, file, "a dataspace");
        Check(H5Dwrite(dataset, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, values + (done - begin)), file,
              name.c_str());
    }
}

void QuantityAttributes(hid_t dataset, const TColumn& column, const std::string& file) {
    TextAttribute(dataset, "units", column.unit, file);
    TextAttribute(dataset, "field", column.field, file);
    NumberAttribute(dataset, "decimals", column.decimals, file);
}

// The in-memory layout that Events describes to HDF5 field by field; a field added here needs its
// own H5Tinsert there.
struct TEventRecord {
    int32_t number;
    char kind[8];
    double time;
    int64_t row;
};

void Events(hid_t group, const std::vector<TChannelEvent>& events, const std::string& file) {
    THandle kind(H5Tcopy(H5T_C_S1), H5Tclose, file, "a string type");
    // A fixed-length string, stored inside the record, unlike the variable-length attributes.
    Check(H5Tset_size(kind, sizeof(TEventRecord::kind)), file, "events");
    THandle type(H5Tcreate(H5T_COMPOUND, sizeof(TEventRecord)), H5Tclose, file, "the event type");
    Check(H5Tinsert(type, "number", HOFFSET(TEventRecord, number), H5T_NATIVE_INT32), file, "events");
    Check(H5Tinsert(type, "kind", HOFFSET(TEventRecord, kind), kind), file, "events");
    Check(H5Tinsert(type, "time", HOFFSET(TEventRecord, time), H5T_NATIVE_DOUBLE), file, "events");
    Check(H5Tinsert(type, "row", HOFFSET(TEventRecord, row), H5T_NATIVE_INT64), file, "events");
    std::vector<TEventRecord> records;
    for (const TChannelEvent& e : events) {
        TEventRecord record = {};
        record.number = e.number;
        // The longest name, "Resume", has six letters, so the eight bytes always keep a closing
        // zero; strncpy fills the rest with zeros. A kind without a name gives an empty string.
        std::strncpy(record.kind, TArchiveSource::KindName(e.kind).c_str(), sizeof record.kind);
        record.time = e.time;
        record.row = e.row;
        records.push_back(record);
    }
    const hsize_t size = records.size();
    THandle space(H5Screate_simple(1, &size, nullptr), H5Sclose, file, "a dataspace");
    THandle dataset(H5Dcreate2(group, "events", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose,
                    file, "events");
    // An empty list still leaves a dataset of zero rows, so a reader finds "events" in each
    // channel group; there is just nothing to write.
    if (!records.empty())
        Check(H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, records.data()), file, "events");
}

void Channel(hid_t root, const TChannel& channel, double from, double to, const std::string& file) {
    const std::string name = "channel" + std::to_string(channel.Slot());
    THandle group(H5Gcreate2(root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, file,
                  name.c_str());
    NumberAttribute(group, "slot", channel.Slot(), file);
    TextAttribute(group, "quantity", channel.BaseName(), file);
    TextAttribute(group, "sensor", channel.Sensor().id, file);
    std::vector<std::unique_ptr<THandle>> datasets;
    int64_t first = 0;
    std::vector<TColumn> columns;
    // Streaming needs no search in the time column, so it serves only the unbounded range. Rows
    // already kept are used from memory instead of being read again, and a bounded range goes
    // through Data, which leaves the rows kept in the channel.
    if (from == -Infinity && to == Infinity && !channel.HasData()) {
        // Every row, and none kept: each part written by the thread that read it once it has, one part at a
        // time (HDF5 is called from one thread at a time), while the other threads read on.
        std::mutex lock;
        columns = channel
                      .Scan([&](const TTableSource::TPartRows& part) {
                          std::lock_guard<std::mutex> guard(lock);
                          // Whichever part comes first creates the datasets, at the full table
                          // size; the lock held above ensures that this happens once. From then on
                          // each part has its place by row number, so parts may arrive in any
                          // order.
                          if (datasets.empty())
                              datasets = Quantities(group, *part.columns, part.tableRows, file);
                          for (size_t c = 0; c < datasets.size(); ++c)
                              WriteRows(*datasets[c], part.values[c], part.first, part.last,
                                        (*part.columns)[c].name, file);
                      })
                      .columns;
    } else {
        const TChannelData& data = channel.Data();
        const TValues& time = data.Time();
        // Needs ascending times; both ends of the range are included. The datasets hold last -
        // first rows, so the values are read from offset first but written from row 0.
        first = std::lower_bound(time.begin(), time.end(), from) - time.begin();
        const int64_t last = std::upper_bound(time.begin() + first, time.end(), to) - time.begin();
        datasets = Quantities(group, data.columns, last - first, file);
        for (size_t c = 0; c < datasets.size(); ++c)
            WriteRows(*datasets[c], data.columns[c].values.data() + first, 0, last - first,
                      data.columns[c].name, file);
        columns = data.columns;
    }
    // Row i of a dataset is row first_row + i of the table. The events are neither cut to the
    // range nor renumbered: with first_row 1000, an event at row 1200 belongs to dataset row 200.
    NumberAttribute(group, "first_row", first, file);
    // Comes after both branches because, when streaming, the column descriptions are complete only
    // once Scan has returned.
    for (size_t c = 0; c < datasets.size(); ++c)
        QuantityAttributes(*datasets[c], columns[c], file);
    Events(group, channel.Events(), file);
}

} // namespace

void THdf5Export::Write(const TExperiment& experiment, const std::vector<TChannel*>& channels, double from,
                        double to, const std::string& path) {
    // Errors are reported by the results; HDF5's own printing would only repeat them on standard error.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // Errors name the path the caller gave, although the bytes go to the temporary file.
    TReplacedFile target(path);
    {
        // The inner block ends the file handle's life, and so closes the file, before the commit
        // moves it into place.
        THandle file(H5Fcreate(target.TemporaryPath().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
                     H5Fclose, path, "the file");
        ContentsAttributes(file, experiment.Info(), path);
        for (const TChannel* channel : channels)
            Channel(file, *channel, from, to, path);
        // The handle's destructor ignores the result of H5Fclose, so a failed write to disk has to
        // show up here, while it can still stop the commit.
        Check(H5Fflush(file, H5F_SCOPE_GLOBAL), path, "the file");
    }
    target.Commit();
}
