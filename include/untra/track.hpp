// Trajectories as plain values: what a run reads, from a file in the input format or built in memory.
//
//   untra::Tracks tracks = untra::read_tracks("storms.txt");        // throws untra::Error
//   tracks.push_back({"boat-7", {{0, 100.0, 200.0}, {60, 130.0, 240.0}}});
//
// A run numbers the trajectories 0, 1, 2, ... by their position in the list; the identifier text is
// carried along for the caller and is not used by the clustering.
#ifndef UNTRA_TRACK_HPP
#define UNTRA_TRACK_HPP

#include <string>
#include <vector>

namespace untra {

// One sampled trajectory: its identifier and its samples in the order they were recorded.
struct Track {
    struct Sample {
        double t = 0.0;  // time, in any unit
        double x = 0.0;  // plane coordinates, in any unit
        double y = 0.0;
    };
    std::string id;
    std::vector<Sample> samples;
};

using Tracks = std::vector<Track>;

// What a file in the input format holds, read by the program's loader: the records before the first
// fault, and that fault's one-line message (empty when the whole file was read).
struct TrackFile {
    Tracks tracks;
    std::string error;  // e.g. "in.txt: record 39 (counted from 0) ends inside its samples: ..."
    bool opened = false;  // false when the file could not be opened
};

// Reads a trajectory file as the program does, up to its first fault. Never throws on bad content.
TrackFile load_track_file(const std::string& path);

// Reads a text in the input format as the loader reads a file; `name` starts its messages.
TrackFile load_tracks_from_text(const std::string& text, const std::string& name);

// Reads a whole trajectory file; throws untra::Error (Status::BadInput) naming the first fault, or
// (Status::FileNotFound) when the file cannot be opened or is a folder, with the path and the reason
// ("cannot open the file .: Is a directory").
Tracks read_tracks(const std::string& path);

}  // namespace untra

#endif
