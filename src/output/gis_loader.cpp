// The program's side of the GIS module: the formats by extension, and the module loaded on demand.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "output/gis.h"

namespace untra {

bool gis_format_of(const std::string& file, GisFormat& format) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    // A dot before the last slash belongs to a directory, and one that starts the name marks a
    // hidden file, so neither gives an extension: in "runs.v2/out" the dot is at 4 and the name
    // starts at 8, which returns false.
    if (dot == std::string::npos || dot < name || dot == name) return false;
    std::string ext = file.substr(dot);
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".gpkg") format = GisFormat::GeoPackage;
    else if (ext == ".geojson") format = GisFormat::GeoJSON;
    else if (ext == ".shp") format = GisFormat::Shapefile;
    else if (ext == ".csv") format = GisFormat::CSV;
    else return false;
    return true;
}

std::shared_ptr<GisModule> load_gis_module(std::string& why) {
#if UNTRA_WITH_GDAL
    std::vector<std::string> candidates;
    // A non-empty variable is the sole candidate, with no fallback to the installed places; an
    // empty one counts as unset.
    if (const char* named = std::getenv("UNTRA_GIS_MODULE"); named && *named) {
        candidates.push_back(named);
    } else {
        char self[4096];
        // readlink adds no terminating null, so the string is built from the length n.
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            std::string dir(self, static_cast<size_t>(n));
            dir = dir.substr(0, dir.find_last_of('/') + 1);
            candidates.push_back(dir + "untra_gis.so");
            candidates.push_back(dir + UNTRA_GIS_MODULE_FROM_BINDIR);
        }
    }
    why.clear();
    for (const std::string& path : candidates) {
        // The module stays mapped once loaded: GDAL keeps process-wide registrations of its own.
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!h) {
            const char* e = ::dlerror();
            // Only a file that exists but fails to load gives its reason, so a missing candidate
            // does not hide a later, more useful one.
            if (why.empty() && e && ::access(path.c_str(), F_OK) == 0) why = e;
            continue;
        }
        using Entry = const GisApi* (*)();
        Entry entry = reinterpret_cast<Entry>(::dlsym(h, "untra_gis_api"));
        const GisApi* api = entry ? entry() : nullptr;
        // The number is compared before any function pointer of the table is used, since another
        // build may lay the table out differently.
        if (!api || api->abi != kGisAbi) {
            why = path + " is not this untra's GIS module";
            ::dlclose(h);
            continue;
        }
        auto m = std::make_shared<GisModule>();
        m->handle_ = std::shared_ptr<void>(h, [](void* p) { ::dlclose(p); });
        m->api_ = api;
        // `why` may still hold an earlier candidate's reason here, so success shows in the
        // returned pointer alone.
        return m;
    }
    if (why.empty()) {
        why = "untra_gis.so is not found";
        if (!candidates.empty()) why += " (looked for " + candidates.front() + (candidates.size() > 1 ? " and " + candidates[1] : "") + ")";
    }
    return nullptr;
#else
    why = "this untra was built without GDAL";
    return nullptr;
#endif
}

}  // namespace untra
