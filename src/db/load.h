// The trajectory file loader beyond load_track_file (untra/track.hpp): the records of a file with
// their byte offsets, the records of a byte range, and a scan of a file a piece at a time, for the
// runs that never hold the whole file's text.
#ifndef UNTRA_DB_LOAD_H
#define UNTRA_DB_LOAD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "untra/track.hpp"

namespace untra {

// load_track_file that also gives the byte offset of every record it kept (where its identifier
// starts) and the size of the text read.
TrackFile load_track_file_at(const std::string& path, std::vector<uint64_t>& offsets, uint64_t& size);
// The records of bytes [begin, end) of a trajectory file, which start and end at records; messages
// name `path`.
TrackFile load_track_bytes(const std::string& path, uint64_t begin, uint64_t end);

// What a trajectory file holds, found a piece at a time without holding the file: the byte offset of
// every record before its first fault, the bytes read, and that fault's message (as
// load_track_file gives it; empty when the whole file was read).
struct TrackIndex {
    bool opened = false;
    std::string error;
    std::vector<uint64_t> offsets;
    uint64_t size = 0;
};
// Reads the file in pieces of about `piece` bytes that end at records, and hands `take` the records
// of every piece in order (with the position of the first), up to the first fault.
TrackIndex scan_track_file(const std::string& path, size_t piece,
                           const std::function<void(const Tracks& tracks, size_t first)>& take);

}  // namespace untra

#endif
