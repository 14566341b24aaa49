// The extension `pelkora._pelkora`: the archive reader, extraction and
// packing of the C++ layers, for the package in pelkora/ that gives them
// their Python form (entries, datetimes, file objects, error classes).

#include "python/ModuleArchive.h"
#include "python/ModulePack.h"
#include "python/ModuleSupport.h"

#include "support/Crc.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace pelkora::python;

namespace {

// Makes the pelkora.Error subclass the failure names through the package's
// _make_error and sets it as the pending exception.
void raiseFailure(const PythonFailure& failure)
{
    // Each detail is paired with the failure's kind, just like the main failure below, so every
    // tuple handed to _make_error has the same shape.
    py::list details;
    for (const pelkora::Failure& detail : failure.details)
        details.append(FailureTuple(failure.kind, detail));
    const py::object error =
        py::module_::import("pelkora").attr("_make_error")(FailureTuple(failure.kind, failure.failure), details);
    // The exception type is taken from the object _make_error returned, so the Python package
    // chooses the exact subclass and this side needs no table of classes.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

} // namespace

PYBIND11_MODULE(_pelkora, m)
{
    m.doc() = "The C++ core of the pelkora package; use the package, not this.";
    // The CRC table is built once, at import, before any archive, reader or packing function below
    // can run.
    pelkora::BuildCrcTable();

    // Only PythonFailure becomes a Python error here. Any other exception rethrown in the try
    // leaves this translator, so pybind11's own translators deal with it.
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending)
                std::rethrow_exception(pending);
        } catch (const PythonFailure& failure) {
            raiseFailure(failure);
        }
    });

    // No constructor is bound, so readers come only from _Archive.open. A read size of -1 reads to
    // the end of the entry.
    py::class_<ModuleEntryReader>(m, "_EntryReader")
        .def("read", &ModuleEntryReader::read, py::arg("size") = -1)
        .def("readinto", &ModuleEntryReader::readinto, py::arg("buffer"))
        .def("seek", &ModuleEntryReader::seek, py::arg("position"))
        .def_property_readonly("size", &ModuleEntryReader::size)
        .def_property_readonly("position", &ModuleEntryReader::position);

    py::class_<ModuleArchive>(m, "_Archive")
        .def(py::init<const py::bytes&>(), py::arg("path"))
        .def_property_readonly("path", &ModuleArchive::path)
        .def_property_readonly("file_count", &ModuleArchive::fileCount)
        .def("entries", &ModuleArchive::entries)
        .def("find", &ModuleArchive::find, py::arg("name"))
        .def("select", &ModuleArchive::select, py::arg("names"), py::arg("excludes"))
        .def("read", &ModuleArchive::read, py::arg("id"), py::arg("keep_broken"))
        .def("open", &ModuleArchive::open, py::arg("id"), py::arg("keep_broken"))
        .def("extract", &ModuleArchive::extract, py::arg("destination"), py::arg("ids"), py::arg("overwrite"),
            py::arg("keep_broken"), py::arg("force"))
        .def("info", &ModuleArchive::info)
        .def("test", &ModuleArchive::test)
        .def("close", &ModuleArchive::close);

    m.def("create", &CreateArchive, py::arg("target"), py::arg("inputs"), py::arg("level"), py::arg("follow"));
    m.def("update", &UpdateArchive, py::arg("archive"), py::arg("inputs"), py::arg("output"), py::arg("removes"),
        py::arg("level"), py::arg("follow"));
}
