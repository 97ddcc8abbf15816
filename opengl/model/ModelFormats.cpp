/*
 * Decides from a path's extension whether only the default formats may read it, and builds the
 * refusal message otherwise; keepDefaultImporters trims an assimp Importer to those formats. Both
 * share the same extension list, so a file that refusal() accepts is one a trimmed importer can
 * still claim by extension.
 */
#include "opengl/model/ModelFormats.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>

namespace nuv::talmo::opengl::model {

namespace {

// The extensions of the formats on by default, as assimp spells them (lower case, no dot).
// An importer is kept when it claims one of them.
constexpr std::array<const char*, 8> defaultExtensions = {"gltf", "glb", "obj", "ply", "stl", "fbx", "3ds", "dae"};

constexpr const char* howToEnable = "Model::setAllFormats(true) enables every assimp format";

// Exact, case-sensitive match against the lower-case list; callers lower-case first, and assimp's
// extension lists are compared as given.
bool isDefaultExtension(const std::string& extension) {
    return std::any_of(defaultExtensions.begin(), defaultExtensions.end(),
                       [&](const char* on) { return extension == on; });
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Yields ".gltf .glb .obj …": the first entry gets "." and each later one " .".
std::string defaultList() {
    std::string list;
    for (const char* extension : defaultExtensions) list += std::string(list.empty() ? "." : " .") + extension;
    return list;
}

}  // namespace

std::string ModelFormats::refusal(const std::filesystem::path& path) {
    const std::string extension = lowerCase(path.extension().string());
    // The extension keeps its dot, so "Model.GLB" gives ".glb", then "glb". A size of 1 or less
    // means no extension or a lone dot.
    if (extension.size() > 1 && isDefaultExtension(extension.substr(1))) return {};
    if (extension.size() > 1) {
        // Only to name the format: this importer reads nothing here.
        const Assimp::Importer importers;
        if (const Assimp::BaseImporter* claimant = importers.GetImporter(extension.c_str())) {
            return "\"" + extension + "\" files (" + claimant->GetInfo()->mName + ") are off by default; " +
                   howToEnable;
        }
    }
    const std::string files = extension.size() > 1 ? "\"" + extension + "\" files" : "files without an extension";
    return "no format that is on reads " + files + " (on by default: " + defaultList() + "); " + howToEnable;
}

void ModelFormats::keepDefaultImporters(Assimp::Importer& importer) {
    // Counting down means removing the loader at i leaves every index still to visit unchanged.
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* candidate = importer.GetImporter(i);
        std::set<std::string> extensions;
        candidate->GetExtensionList(extensions);
        if (std::any_of(extensions.begin(), extensions.end(), isDefaultExtension)) continue;
        // Unregistering hands the importer back to us.
        if (importer.UnregisterLoader(candidate) == AI_SUCCESS) delete candidate;
    }
}

}  // namespace nuv::talmo::opengl::model
