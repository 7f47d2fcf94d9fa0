// The Python module `arx`: an archive's experiments, their channels' rows as numpy arrays (views of the
// columns the C++ reader filled, no Python loop and no copy), events, statistics and the data-quality check.
#include "Archiveerror.h"
#include "Archivesource.h"
#include "Experiment.h"
#include "Jsonviews.h"
#include "Qualitycheck.h"
#include "Statistics.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <memory>

namespace py = pybind11;

namespace {

// nlohmann's JSON value as the equal Python value (dicts, lists, numbers, texts).
py::object ToPython(const nlohmann::json& value) {
    // The value travels as JSON text, so a number that is not finite, which nlohmann writes as
    // null, arrives in Python as None.
    return py::module_::import("json").attr("loads")(value.dump());
}

// A channel of an opened experiment; the experiment (and with it the rows once read) lives as long as any
// channel or array of it.
class TPyChannel {
public:
    // The channel pointer must point into this same experiment, since the shared pointer beside it
    // is what keeps it valid.
    TPyChannel(std::shared_ptr<TExperiment> experiment, TChannel* channel)
        : experiment_(std::move(experiment)), channel_(channel) {}

    int Slot() const { return channel_->Slot(); }
    std::string Quantity() const { return channel_->BaseName(); }
    py::object Sensor() const { return ToPython(TJsonViews::Sensor(channel_->Sensor())); }

    py::list Events() const {
        py::list events;
        for (const TChannelEvent& event : channel_->Events())
            events.append(ToPython(TJsonViews::Event(event)));
        return events;
    }

    // One read-only numpy array per quantity, viewing the column in place.
    py::dict Data() const {
        // Reads the rows on first need; the arrays below point straight into these columns, so the
        // columns must stay where they are as long as an array lives.
        const TChannelData& data = Rows();
        py::dict arrays;
        // A further reference to the experiment on the heap, handed to a capsule that is the base
        // of every array made here. When the last of these arrays goes, the capsule deletes the
        // reference, so an array may outlive its channel and experiment objects in Python.
        auto owner = new std::shared_ptr<TExperiment>(experiment_);
        py::capsule keep(owner, [](void* p) { delete static_cast<std::shared_ptr<TExperiment>*>(p); });
        for (const TColumn& column : data.columns) {
            py::array_t<double> array({static_cast<py::ssize_t>(column.values.size())}, {sizeof(double)},
                                      column.values.data(), keep);
            // Clears numpy's writeable flag, since an assignment from Python would otherwise
            // change the column that other arrays and the C++ code share.
            py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
            // Arrays are keyed by column name: of two columns with the same name, the later one
            // would replace the earlier.
            arrays[py::str(column.name)] = array;
        }
        return arrays;
    }

    // Uses the same keys as Data, and like it has the rows read if they are not there yet.
    py::dict Units() const {
        py::dict units;
        for (const TColumn& column : Rows().columns)
            units[py::str(column.name)] = column.unit;
        return units;
    }

    // stats(): the whole table; stats(start=, end=): a time range; stats(segment=k): segment k between
    // consecutive events; stats(segment="all"): every segment, as a list.
    // Rows not read yet are read for the figures alone, and not kept.
    py::object Stats(py::object segment, std::optional<double> start, std::optional<double> end) const {
        // Start and end count only when no segment is given; with a segment they are ignored.
        if (segment.is_none()) {
            // A bound left out becomes infinite: stats(start=5) covers 5 to plus infinity, and no
            // bounds at all cover the whole table.
            const double inf = std::numeric_limits<double>::infinity();
            return ToPython(
                TJsonViews::Range(TStatistics::Range(*channel_, start.value_or(-inf), end.value_or(inf))));
        }
        // The figures of all segments are computed even when a single one is asked for, because
        // the index is checked against their number.
        const std::vector<TRangeStats> segments = TStatistics::Segments(*channel_);
        // Any other text falls through to the type check below and raises TypeError.
        if (py::isinstance<py::str>(segment) && segment.cast<std::string>() == "all") {
            py::list list;
            for (const TRangeStats& s : segments)
                list.append(ToPython(TJsonViews::Range(s)));
            return list;
        }
        if (!py::isinstance<py::int_>(segment))
            throw py::type_error("segment is a segment's index or \"all\"");
        // Negative indices do not count from the end as in a Python list: with 3 segments, 0 to 2
        // are valid, and -1 or 3 raises IndexError.
        const int index = segment.cast<int>();
        if (index < 0 || index >= static_cast<int>(segments.size()))
            throw py::index_error("no segment " + std::to_string(index) + " (the channel has " +
                                  std::to_string(segments.size()) + ")");
        return ToPython(TJsonViews::Range(segments[static_cast<size_t>(index)]));
    }

    // Pandas is imported at the call, so the rest of the module works without it. Any Python error
    // during that import is replaced by an ImportError that names the package.
    py::object DataFrame() const {
        py::module_ pandas;
        try {
            pandas = py::module_::import("pandas");
        } catch (py::error_already_set&) {
            throw py::import_error("to_dataframe needs pandas (Debian: python3-pandas)");
        }
        // The dict's keys become the names of the frame's columns.
        return pandas.attr("DataFrame")(Data());
    }

    std::string Repr() const {
        return "<arx.Channel slot " + std::to_string(Slot()) + ", " + Quantity() + ">";
    }

private:
    // Read with the interpreter lock held: two Python threads asking at once must not read twice.
    const TChannelData& Rows() const { return channel_->Data(); }

    std::shared_ptr<TExperiment> experiment_;
    // Not owned: it belongs to experiment_.
    TChannel* channel_;
};

// A handle to a shared experiment: copies, and the channels made from it, refer to the same
// TExperiment and so to the same rows once read.
class TPyExperiment {
public:
    explicit TPyExperiment(std::shared_ptr<TExperiment> experiment) : experiment_(std::move(experiment)) {}

    // Serves as the Python constructor, for an experiment folder opened without an archive.
    static TPyExperiment Open(const std::string& folder) {
        return TPyExperiment(std::shared_ptr<TExperiment>(TExperiment::OpenFolder(folder)));
    }

    py::object Info() const { return ToPython(TJsonViews::Experiment(experiment_->Info())); }
    // Builds the whole info dict to pick one entry, so code that needs several fields does better
    // to take info once. A name that the dict lacks raises KeyError.
    py::object Field(const char* name) const { return Info()[name]; }

    std::vector<TPyChannel> Channels() const {
        std::vector<TPyChannel> channels;
        // Taken by reference, because the handles keep the address of each element; a copy in the
        // loop would leave them dangling.
        for (TChannel& channel : experiment_->Channels())
            channels.emplace_back(experiment_, &channel);
        return channels;
    }

    // Looks up by slot number, not by position in the channels list; an unknown slot raises
    // KeyError.
    TPyChannel Channel(int slot) const {
        TChannel* channel = experiment_->Channel(slot);
        if (!channel)
            throw py::key_error("no channel in slot " + std::to_string(slot));
        return TPyChannel(experiment_, channel);
    }

    // Runs the check anew at each call and keeps no findings.
    py::list Check() const {
        py::list findings;
        for (const TFinding& finding : TQualityCheck::Experiment(*experiment_))
            findings.append(ToPython(TJsonViews::Finding(finding)));
        return findings;
    }

    std::string Repr() const {
        const TExperimentInfo& info = experiment_->Info();
        return "<arx.Experiment " + std::to_string(info.number) + " of " + info.DateText() + ", " +
               info.storedFolder + ">";
    }

private:
    std::shared_ptr<TExperiment> experiment_;
};

// Holds just the path: nothing is read when the archive is constructed, so a wrong root shows up
// only at the first access to its experiments.
class TPyArchive {
public:
    explicit TPyArchive(std::string root) : root_(std::move(root)) {}

    const std::string& Path() const { return root_; }

    // Each access reads the contents table again and makes new experiment objects. A script that
    // loops over them repeatedly should keep the list, as rows read through one object are not
    // kept in the next one.
    std::vector<TPyExperiment> Experiments() const {
        std::vector<TPyExperiment> list;
        for (const TExperimentInfo& info : TArchiveSource::ReadContents(root_))
            list.emplace_back(std::make_shared<TExperiment>(root_, info));
        return list;
    }

    TPyExperiment Experiment(int entry) const {
        return TPyExperiment(std::shared_ptr<TExperiment>(TExperiment::Open(root_, entry)));
    }

private:
    std::string root_;
};

} // namespace

PYBIND11_MODULE(arx, m) {
    m.doc() = "The measurement archive: experiments, channels as numpy arrays, statistics and the data check";
    // Static, because the translator below captures nothing and must still reach it after this
    // function has returned. With OSError as its base, Python code can catch it as either type.
    static py::exception<TArchiveError> archiveError(m, "ArchiveError", PyExc_OSError);
    // Rethrows the C++ exception to find its type. Anything but a TArchiveError leaves the lambda
    // again, and pybind11 passes it to the next translator.
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const TArchiveError& e) {
            archiveError(e.what());
        }
    });

    // The experiments property follows Experiments and so reads the table at each access, whereas
    // experiment(entry) opens a single one.
    py::class_<TPyArchive>(m, "Archive", "an archive root, the folder of Contents.dbf")
        .def(py::init<std::string>(), py::arg("path"))
        .def_property_readonly("path", &TPyArchive::Path)
        .def_property_readonly("experiments", &TPyArchive::Experiments,
                               "the experiments of the contents table")
        .def("experiment", &TPyArchive::Experiment, py::arg("entry"), "the experiment of entry 1, 2, ...");

    // Most of the properties are single fields of the info dict under the same name; folder is the
    // exception and takes the field "path".
    py::class_<TPyExperiment>(m, "Experiment", "one experiment: its contents row and channels")
        .def(py::init(&TPyExperiment::Open), py::arg("folder"))
        .def_property_readonly("info", &TPyExperiment::Info, "the contents row's fields as a dict")
        .def_property_readonly("number", [](const TPyExperiment& e) { return e.Field("number"); })
        .def_property_readonly("comment", [](const TPyExperiment& e) { return e.Field("comment"); })
        .def_property_readonly("date", [](const TPyExperiment& e) { return e.Field("date"); })
        .def_property_readonly("time_start", [](const TPyExperiment& e) { return e.Field("time_start"); })
        .def_property_readonly("time_stop", [](const TPyExperiment& e) { return e.Field("time_stop"); })
        .def_property_readonly("folder", [](const TPyExperiment& e) { return e.Field("path"); })
        .def_property_readonly("rate", [](const TPyExperiment& e) { return e.Field("rate"); })
        .def_property_readonly("sensors", [](const TPyExperiment& e) { return e.Field("sensors"); })
        .def_property_readonly("channels", &TPyExperiment::Channels)
        .def("channel", &TPyExperiment::Channel, py::arg("slot"))
        .def("check", &TPyExperiment::Check, "the data-quality check's findings")
        .def("__repr__", &TPyExperiment::Repr);

    // Has no constructor for Python: channels come from an experiment, which ensures that each
    // holds its reference. The None defaults of stats select the whole table.
    py::class_<TPyChannel>(m, "Channel", "one recorded channel")
        .def_property_readonly("slot", &TPyChannel::Slot)
        .def_property_readonly("quantity", &TPyChannel::Quantity)
        .def_property_readonly("sensor", &TPyChannel::Sensor)
        .def_property_readonly("events", &TPyChannel::Events)
        .def_property_readonly("data", &TPyChannel::Data,
                               "a dict of read-only numpy arrays, one per quantity")
        .def_property_readonly("units", &TPyChannel::Units)
        .def("stats", &TPyChannel::Stats, py::arg("segment") = py::none(), py::arg("start") = py::none(),
             py::arg("end") = py::none())
        .def("to_dataframe", &TPyChannel::DataFrame, "the data as a pandas DataFrame")
        .def("__repr__", &TPyChannel::Repr);
}
