/*
 * Packs or updates an archive for the Python module while the interpreter's lock is released. Each
 * verb converts its Python arguments first, then, without the lock, collects inputs, gathers
 * refusals and warnings in a Messages, and writes. Stop takes the lock back between entries to
 * look for Ctrl+C. After the lock returns, the verb re-raises a pending interrupt, raises
 * PackError for a failed write, or answers counts and warnings.
 */
#include "python/ModulePack.h"

#include "app/PackArchive.h"
#include "app/PackInputs.h"
#include "app/UpdateArchive.h"
#include "archive/ArchiveNames.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"

#include <QStringList>

#include <new>
#include <utility>

namespace pelkora::python {
namespace {

// What the collecting and planning steps hand on: refusals and warnings
// alike, told apart by whether the step answered false.
struct Messages {
    // Each pair is (what, reason), in the order the steps reported them.
    std::vector<std::pair<QString, QString>> items;
    PackMessage sink()
    {
        // The sink captures `this`, so this Messages must outlive every call of the sink; both
        // verbs keep it in scope across all their steps.
        return [this](const QString& what, const QString& reason) { items.emplace_back(what, reason); };
    }
    py::list toPython() const
    {
        py::list out;
        for (const auto& [what, reason] : items)
            out.append(py::make_tuple(ToPython(what), ToPython(reason)));
        return out;
    }
};

// Inputs refused before anything is written: one error carrying each refusal.
[[noreturn]] void refuse(const QString& target, const Messages& messages)
{
    // With one or more refusals, this general description is replaced by the first refusal's
    // description; with none, it stays "nothing written, inputs refused".
    PythonFailure refusal{"RefusedError",
        ModuleFailure{
            failure::UnsafeName, QStringLiteral("Write"), QStringLiteral("nothing written, inputs refused"), target}};
    for (const auto& [what, reason] : messages.items)
        refusal.details.push_back(ModuleFailure{
            failure::UnsafeName, QStringLiteral("Write"), what + QStringLiteral(": ") + reason, what});
    if (!refusal.details.empty())
        refusal.failure.description = refusal.details.front().description;
    throw refusal;
}

QStringList pathsFromPython(const std::vector<py::bytes>& paths)
{
    QStringList out;
    for (const py::bytes& path : paths)
        out << PathFromPython(path);
    return out;
}

// Asked between entries with the lock held: a Ctrl+C the interpreter has
// seen stops the work, and raises once it has given up.
struct Stop {
    // Set only when a signal was seen, so the caller can tell an interrupt from the writer
    // stopping for another reason.
    bool interrupted = false;
    bool operator()()
    {
        // PyErr_CheckSignals needs the lock, which is released around the whole write, so each
        // call takes it back for the check.
        py::gil_scoped_acquire acquire;
        // Nonzero means a signal handler raised (KeyboardInterrupt for Ctrl+C) and left the Python
        // error set; it stays pending until py::error_already_set is thrown below.
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            return true;
        }
        return false;
    }
};

} // namespace

py::tuple CreateArchive(const py::bytes& target, const std::vector<py::bytes>& inputs, int level, bool follow)
{
    // Converted before the release, because reading a py::bytes needs the lock.
    const QString out = PathFromPython(target);
    const QStringList arguments = pathsFromPython(inputs);
    Messages messages;
    std::vector<PackInput> collected;
    Stop stop;
    bool stopped = false;
    Failure failed;
    {
        // Anything thrown in this block unwinds through the release, which takes the lock back
        // before the error reaches Python.
        py::gil_scoped_release release;
        // Short-circuit: when collecting fails, the output check is skipped and refuse reports the
        // collecting messages alone.
        if (!CollectPackInputs(arguments, follow, messages.sink(), collected)
            || ReportOutputAmongInputs(out, collected, messages.sink()))
            refuse(out, messages);
        try {
            // Checked before anything is written; an archive too large is a refusal, not a
            // PackError.
            CheckArchiveSize(ArchiveSize(static_cast<qint64>(collected.size()), AreaBytesOf(collected)));
        } catch (const BigRuntimeError& refusal) {
            throw PythonFailure{
                "RefusedError", ModuleFailure{refusal.number(), refusal.source(), refusal.description(), out}};
        }
        try {
            // `stop` is passed by reference, so its `interrupted` flag is still visible after the
            // write returns false.
            stopped = !WriteNewArchive(out, collected, level, {}, std::ref(stop));
        } catch (const BigRuntimeError& error) {
            failed = ModuleFailure{error.number(), error.source(), "nothing written, " + error.description(), out};
        }
    }
    // Both must hold: a false answer without a signal falls through and answers the count as
    // usual.
    if (stop.interrupted && stopped)
        throw py::error_already_set();
    if (!failed.ok())
        Raise("PackError", failed);
    return py::make_tuple(collected.size(), messages.toPython());
}

py::tuple UpdateArchive(const py::bytes& archive, const std::vector<py::bytes>& inputs, const py::bytes& output,
    const std::vector<std::string>& removes, int level, bool follow)
{
    const QString path = PathFromPython(archive);
    const QString given = PathFromPython(output);
    // An empty output means the archive is rewritten in place.
    const QString target = given.isEmpty() ? path : given;
    QStringList removed;
    for (const std::string& name : removes)
        removed << FromPython(name);
    const QStringList arguments = pathsFromPython(inputs);
    Messages messages;
    UpdatePlan plan;
    Stop stop;
    bool stopped = false;
    Failure failed;
    {
        py::gil_scoped_release release;
        cBig big;
        try {
            // A false Load and a thrown error both become ArchiveError with the archive path as
            // subject; bad_alloc gets its own out-of-memory failure.
            if (!big.Load(ToUtf8(path)))
                Raise("ArchiveError", {big.Error().Number(), QStringLiteral("Load"), big.Error().Description(), path});
        } catch (const BigRuntimeError& error) {
            Raise("ArchiveError", {error.number(), error.source(), error.description(), path});
        } catch (const std::bad_alloc&) {
            Raise("ArchiveError",
                {failure::OutOfMemory, QStringLiteral("Load"), QStringLiteral("out of memory reading the directory."),
                    path});
        }
        const std::shared_ptr<const BigDirectory> directory = big.Directory();
        std::vector<PackInput> collected;
        if (!CollectPackInputs(arguments, follow, messages.sink(), collected))
            refuse(path, messages);
        // A separate target is checked too; the call sits before `||` so its messages are added
        // even when the archive path was already refused.
        bool refused = ReportOutputAmongInputs(path, collected, messages.sink());
        if (target != path)
            refused = ReportOutputAmongInputs(target, collected, messages.sink()) || refused;
        try {
            // PlanUpdate runs even after a refusal, so its messages join the refusal list; refuse
            // throws PythonFailure, which this catch does not take.
            if (!PlanUpdate(*directory, path, collected, removed, messages.sink(), plan) || refused)
                refuse(path, messages);
        } catch (const BigRuntimeError& error) {
            throw PythonFailure{
                "RefusedError", ModuleFailure{error.number(), error.source(), error.description(), path}};
        }
        try {
            // The plan is written from the loaded directory into `target`, which may be the
            // archive itself.
            stopped = !WriteUpdatedArchive(target, *directory, plan, level, {}, std::ref(stop));
        } catch (const BigRuntimeError& error) {
            failed = ModuleFailure{error.number(), error.source(), "nothing written, " + error.description(), target};
        }
    }
    if (stop.interrupted && stopped)
        throw py::error_already_set();
    if (!failed.ok())
        Raise("PackError", failed);
    return py::make_tuple(plan.replaced, plan.added, plan.removed, messages.toPython());
}

} // namespace pelkora::python
