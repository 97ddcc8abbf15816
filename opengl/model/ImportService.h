#pragma once

#include "opengl/model/LoadLimits.h"
#include "opengl/model/ScenePack.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nuv::talmo::opengl::model {

// Reads model files in the import helper, a process of its own (see HelperProcess), so
// that a file that makes an importer crash, loop or allocate without end costs an error
// instead of the program. The helper is started on the first import and kept for later
// ones; one that crashed or ran out of time or memory is started again on the next import. It imports and post-processes the file and hands
// the scene over as a ScenePack.
//
// Imports from several threads are served one after another, by the one helper.
//
// Internal to Model; not part of the library's interface.
class ImportService {
public:
    // Triangles the importer left out of a mesh because an index was out of range.
    struct Dropped {
        std::string mesh;
        std::uint64_t triangles = 0;
    };

    struct Result {
        ScenePack::Scene scene;  // empty when the file cannot be read
        std::string reason;      // why not
        std::vector<Dropped> dropped;
    };

    // The post-processed scene of `path`. Unless `allFormats`, only the importers of the
    // formats on by default may read the file. Past a limit the helper is killed.
    static Result import(const std::filesystem::path& path, const LoadLimits& limits, bool allFormats);
};

}  // namespace nuv::talmo::opengl::model
