#pragma once
// create and update as the tool's verbs, for the Python module.

#include "python/ModuleSupport.h"

#include <string>
#include <vector>

namespace pelkora::python {

// Packs `inputs` (files and folders, as create takes them) into `target` at
// `level`. Answers (entries written, [(path, warning)]).
py::tuple CreateArchive(const py::bytes& target, const std::vector<py::bytes>& inputs, int level, bool follow);

// Writes `archive` with `inputs` replacing or joining its entries and the
// entries `removes` selects dropped, to `output` (the archive itself when
// empty). Answers (replaced, added, removed, [(path, warning)]).
py::tuple UpdateArchive(const py::bytes& archive, const std::vector<py::bytes>& inputs, const py::bytes& output,
    const std::vector<std::string>& removes, int level, bool follow);

} // namespace pelkora::python
