#pragma once
// What the Python module's C++ files share: the failure they raise and the
// conversions between Python's and the program's texts and paths.

#include "app/QtText.h"
#include "support/Failure.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace pelkora::python {

namespace py = pybind11;

// Raised by the module's C++ code; the translator in Module.cpp turns it into
// the pelkora.Error subclass named by `kind` (see pelkora/__init__.py).
struct PythonFailure {
    const char* kind; // "ArchiveError", "EntryError", "NotFoundError", ...
    Failure failure;
    std::vector<Failure> details = {}; // each refusal of a RefusedError
};

// A text as the module's code has it at hand: Qt's, or the reader's UTF-8.
struct AnyText {
    AnyText(const QString& text)
        : utf8(ToUtf8(text))
    {
    }
    AnyText(std::string text)
        : utf8(std::move(text))
    {
    }
    std::string utf8;
};

// A failure spelled from such texts; it is the program's Failure.
struct ModuleFailure {
    ModuleFailure(int numberIn, AnyText sourceIn, AnyText descriptionIn, AnyText subjectIn)
        : failure{numberIn, std::move(sourceIn.utf8), std::move(descriptionIn.utf8), std::move(subjectIn.utf8)}
    {
    }
    ModuleFailure(Failure failureIn)
        : failure(std::move(failureIn))
    {
    }
    operator Failure() const { return failure; }
    Failure failure;
};

[[noreturn]] inline void Raise(const char* kind, const ModuleFailure& failure)
{
    throw PythonFailure{kind, failure};
}

inline py::str ToPython(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return py::str(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

inline py::str ToPython(const std::string& utf8)
{
    return py::str(utf8.data(), utf8.size());
}

inline QString FromPython(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Paths cross as bytes (os.fsencode / os.fsdecode on the Python side), so
// that any file name the system has reaches the program unchanged.
inline QString PathFromPython(const py::bytes& path)
{
    const std::string bytes = path;
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

inline py::bytes PathToPython(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return py::bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A failure as the tuple the Python side makes an error of:
// (kind, number, source, subject, description).
inline py::tuple FailureTuple(const char* kind, const Failure& failure)
{
    return py::make_tuple(kind, failure.number, ToPython(failure.source), ToPython(failure.subject),
        ToPython(failure.description));
}

} // namespace pelkora::python
