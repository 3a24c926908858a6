#include "files/result_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "untra/run.hpp"

namespace untra {

namespace fs = std::filesystem;

namespace {

const char kFirstLine[] = "# untra-manifest 1";

// Names as sha256sum writes them: a backslash, a line break and a carriage return escaped.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

bool is_checksum(const std::string& line, size_t at) {
    if (line.size() < at + 66) return false;
    for (size_t i = at; i < at + 64; ++i) {
        const char c = line[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return line[at + 64] == ' ' && (line[at + 65] == ' ' || line[at + 65] == '*');
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `text` to `path` under a temporary name and renames it into place.
// Writes `text` whole to `path`; on failure, errno holds the reason.
bool write_whole(const std::string& path, const std::string& text) {
    const std::string temp = temporary_name(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(fd, text);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = errno;
        std::remove(temp.c_str());
        errno = why;
        return false;
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder `given` as an absolute path: with its links resolved where it exists, so that a ".."
// after a link leads where the system takes it, else lexically.
fs::path absolute_folder(const std::string& given) {
    std::error_code ec;
    const fs::path folder = given.empty() ? fs::path(".") : fs::path(given);
    fs::path p = fs::canonical(folder, ec);
    if (ec) p = fs::absolute(folder, ec).lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

// Opens the lock file at `path` itself, never a file that a link there points to (ELOOP for a link).
int open_lock(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != ELOOP) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// Replaces a link at `path` by an empty file, as a result file replaces one. Runs that find the link
// at the same time replace it one after another under an flock on `folder`, each looking again
// first, so that none replaces the file that another has locked. False, with errno, when the link
// cannot be replaced.
bool replace_link(const std::string& path, const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
        while (::flock(dir, LOCK_EX) != 0 && errno == EINTR) {
        }
    struct stat st;
    bool replaced = true;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) replaced = write_whole(path, std::string());
    const int why = errno;
    if (dir >= 0) ::close(dir);  // releases the folder's flock
    errno = why;
    return replaced;
}

// A name that lies in the manifest's folder itself.
bool plain(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The process number of a temporary name ".untra-tmp-PID-N.REST" and its REST; false for others.
bool parse_temporary(const std::string& entry, long long& pid, std::string& rest) {
    const std::string head = ".untra-tmp-";
    if (entry.compare(0, head.size(), head) != 0) return false;
    size_t i = head.size();
    const size_t pid_at = i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') ++i;
    if (i == pid_at || i - pid_at > 18 || i >= entry.size() || entry[i] != '-') return false;
    pid = std::stoll(entry.substr(pid_at, i - pid_at));
    const size_t counter_at = ++i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') ++i;
    if (i == counter_at || i >= entry.size() || entry[i] != '.') return false;
    rest = entry.substr(i + 1);
    return true;
}

bool process_gone(long long pid) {
    if (pid <= 0 || pid == static_cast<long long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string result_prefix(const std::string& folder, const std::string& stem) {
    return fs::path(stem).is_absolute() ? stem : folder + stem;
}

std::optional<std::string> stem_with_parent(const std::string& stem, const std::string& prefix) {
    bool parent = false;
    for (const fs::path& part : fs::path(stem)) parent = parent || part == "..";
    if (!parent) return std::nullopt;
    return "the result stem " + escape(stem) + " holds \"..\": its files are written in the folder " +
           escape(absolute_folder(folder_of(prefix)).string()) + "\n";
}

namespace {

// The lines of a manifest after its first, or none when the text is no manifest.
std::vector<std::string> manifest_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != kFirstLine) return {};
            first = false;
            continue;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::vector<std::string> manifest_names(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& line : manifest_lines(text)) {
        for (const char* tag : {"# earlier ", "# pending "}) {
            const std::string t = tag;
            if (line.compare(0, t.size(), t) == 0) names.push_back(unescape(line.substr(t.size())));
        }
        if (is_checksum(line, 0))
            names.push_back(line.substr(66));
        else if (!line.empty() && line[0] == '\\' && is_checksum(line, 1))
            names.push_back(unescape(line.substr(67)));
    }
    return names;
}

std::vector<std::string> manifest_temporaries(const std::string& text) {
    std::vector<std::string> names;
    const std::string tag = "# temporary ";
    for (const std::string& line : manifest_lines(text))
        if (line.compare(0, tag.size(), tag) == 0) names.push_back(unescape(line.substr(tag.size())));
    return names;
}

ResultFolder::ResultFolder(const std::string& stem, const std::string& stem_name, const std::string& input,
                           const std::vector<std::string>& arguments, FileSink& sink)
    : stem_(stem),
      stem_name_(stem_name),
      input_(input),
      arguments_(arguments),
      folder_(absolute_folder(folder_of(stem)).string()),
      lock_path_(stem + ".lock"),
      manifest_(stem + ".manifest"),
      sink_(&sink) {}

ResultFolder::~ResultFolder() {
    if (journal_fd_ >= 0) ::close(journal_fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string ResultFolder::relative(const std::string& path) const {
    // A run's files lie in a few folders: each is resolved once.
    const std::string given = folder_of(path);
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(folders_mutex_);
        auto it = folders_.find(given);
        if (it == folders_.end()) it = folders_.emplace(given, absolute_folder(given).string()).first;
        folder = it->second;
    }
    const fs::path p = fs::path(folder) / name_of(path);
    const fs::path r = p.lexically_relative(folder_);
    return r.empty() ? p.string() : r.string();
}

bool ResultFolder::take_lock() {
    lock_fd_ = open_lock(lock_path_);
    if (lock_fd_ < 0 && errno == ELOOP && replace_link(lock_path_, folder_)) lock_fd_ = open_lock(lock_path_);
    if (lock_fd_ < 0) {
        sink_->report_unwritable(lock_path_, system_reason(errno));
        return true;
    }
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) {
        std::ostream& err = sink_->err();
        err << "waiting for another run on the stem " << stem_name_ << " (" << lock_path_ << ")\n";
        err.flush();
    }
    if (sink_->stoppable()) {
        // A run that may be stopped waits in short steps, looking at its stop flag between them.
        for (;;) {
            if (sink_->stop_requested()) {
                ::close(lock_fd_);
                lock_fd_ = -1;
                return false;
            }
            if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
            // A file system without locks: the run goes on unprotected.
            if (errno != EWOULDBLOCK && errno != EINTR) return true;
            const struct timespec step = {0, 20 * 1000 * 1000};
            ::nanosleep(&step, nullptr);
        }
    }
    while (::flock(lock_fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks: the run goes on unprotected.
        break;
    }
    return true;
}

void ResultFolder::read_earlier() {
    std::FILE* f = std::fopen(manifest_.c_str(), "rb");
    if (!f) return;
    std::string text;
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, got);
    std::fclose(f);
    std::set<std::string> seen;
    for (std::string& name : manifest_names(text))
        if (seen.insert(name).second) earlier_.push_back(std::move(name));
    earlier_temporaries_ = manifest_temporaries(text);
}

void ResultFolder::remove_stale_temporaries() const {
    std::set<std::string> prefixes;
    for (const std::string* p : {&stem_, &input_})
        if (!name_of(*p).empty()) prefixes.insert(name_of(*p));
    std::set<std::string> folders;
    for (const std::string* p : {&stem_, &input_}) folders.insert(absolute_folder(folder_of(*p)).string());
    for (const std::string& folder : folders) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) continue;
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(d)) {
            const std::string entry = e->d_name;
            long long pid = 0;
            std::string rest;
            if (!parse_temporary(entry, pid, rest)) continue;
            bool ours = false;
            for (const std::string& prefix : prefixes)
                // (a name at the length limit was shortened: it keeps well over 64 characters of the name)
                if (rest.compare(0, prefix.size(), prefix) == 0 ||
                    (entry.size() == 255 && prefix.size() > 64 && rest.compare(0, 64, prefix, 0, 64) == 0))
                    ours = true;
            if (ours && process_gone(pid)) stale.push_back(folder + "/" + entry);
        }
        ::closedir(d);
        for (const std::string& path : stale) std::remove(path.c_str());
    }
    // The temporaries that a stopped run's journal names, wherever they lie, with the files a
    // library made beside each under the same temporary head (".untra-tmp-PID-N."): a GeoPackage's
    // "-journal", a shapefile's companions. Only names of that form, of a process that is gone.
    std::set<std::string> removed;
    for (const std::string& name : earlier_temporaries_) {
        const fs::path path = fs::path(folder_) / name;
        const std::string entry = path.filename().string();
        long long pid = 0;
        std::string rest;
        if (!parse_temporary(entry, pid, rest) || !process_gone(pid)) continue;
        const std::string head = entry.substr(0, entry.size() - rest.size());
        const std::string where = path.parent_path().string();
        if (!removed.insert(where + "/" + head).second) continue;
        DIR* d = ::opendir(where.c_str());
        if (!d) continue;
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(d)) {
            const std::string other = e->d_name;
            if (other.compare(0, head.size(), head) == 0) stale.push_back(where + "/" + other);
        }
        ::closedir(d);
        for (const std::string& p : stale) std::remove(p.c_str());
    }
}

std::string ResultFolder::header(const std::string& status) const {
    std::string h = std::string(kFirstLine) + "\n# version " + version() + "\n# arguments";
    for (const std::string& a : arguments_) h += " " + escape(a);
    return h + "\n# status " + status + "\n";
}

void ResultFolder::first_file() {
    // Stopped while it waited: the run writes nothing (its first writer sees the stop next).
    if (!take_lock()) return;
    read_earlier();
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
}

void ResultFolder::start_journal() {
    journal_started_ = true;
    remove_stale_temporaries();
    std::string journal = header("running");
    for (const std::string& name : earlier_) journal += "# earlier " + escape(name) + "\n";
    for (const std::string& name : temporaries_) journal += "# temporary " + escape(name) + "\n";
    if (!write_whole(manifest_, journal)) sink_->report_unwritable(manifest_, system_reason(errno));
    else journal_fd_ = ::open(manifest_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
}

void ResultFolder::creating(const std::string& temporary) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!journal_started_ && !sink_->holding()) start_journal();
    if (!journal_started_) {
        temporaries_.push_back(relative(temporary));
        return;
    }
    if (journal_fd_ >= 0) write_all(journal_fd_, "# temporary " + escape(relative(temporary)) + "\n");
}

void ResultFolder::placing(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!journal_started_) start_journal();
    if (journal_fd_ < 0) return;
    write_all(journal_fd_, "# pending " + escape(relative(name)) + "\n");
}

bool ResultFolder::journal_started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return journal_started_;
}

bool ResultFolder::finish(bool complete, bool interrupted) {
    if (interrupted) complete = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) return complete;
        if (!journal_started_) {
            if (sink_->holding()) {
                // The run stopped before it had its results: it leaves the folder as it was.
                sink_->discard();
                if (lock_fd_ >= 0) ::close(lock_fd_);
                lock_fd_ = -1;
                return false;
            }
            start_journal();
        }
        if (journal_fd_ >= 0) ::close(journal_fd_);
        journal_fd_ = -1;
    }
    const std::vector<WrittenFile> written = sink_->written();
    std::set<std::string> keep;
    for (const WrittenFile& w : written) keep.insert(relative(w.name));
    // An interrupted run removes nothing (the earlier files of names it set out to write but did not
    // finish are still the earlier run's, and named as such below).
    if (!interrupted)
        for (const std::string& a : sink_->attempted()) keep.insert(relative(a));
    // never the input, nor the stem's own lock and manifest, whatever an earlier manifest says
    for (const std::string* p : {&input_, &lock_path_, &manifest_}) keep.insert(relative(*p));
    std::set<std::string> removed;
    // An interrupted run leaves the earlier run's files it did not write again as they are, and names
    // those still there, so that the manifest tells what the folder holds and the next run of the
    // stem finds them.
    std::string kept;
    for (const std::string& name : earlier_) {
        if (!plain(name) || keep.count(name) || !removed.insert(name).second) continue;
        const std::string path = folder_ + "/" + name;
        if (interrupted) {
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0) kept += "# earlier " + escape(name) + "\n";
            continue;
        }
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            std::ostream& err = sink_->err();
            err << "cannot remove the file " << folder_of(stem_) << name << " of an earlier run\n";
            err.flush();
            complete = false;
        }
    }

    std::string text = header(complete ? "0" : interrupted ? "interrupted" : "1") + kept;
    for (const WrittenFile& w : written) {
        const std::string name = relative(w.name);
        const std::string shown = escape(name);
        text += "# size " + std::to_string(w.size) + " " + shown + "\n";
        text += (shown != name ? "\\" : "") + w.sha256 + "  " + shown + "\n";
    }
    if (!write_whole(manifest_, text)) {
        sink_->report_unwritable(manifest_, system_reason(errno));
        complete = false;
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    return complete;
}

}  // namespace untra
