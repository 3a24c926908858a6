/*
 * Writes result files under temporary names and renames them into place, keeping the record of
 * what was tried, placed and failed. A writer calls opening, then creating, fills its temporary,
 * and offers it to held; if the sink is not holding, the writer calls placing, renames and calls
 * placed itself, and otherwise release does so later. OutFile hashes its text as it goes, while
 * AtomicPath hashes what a library left on disk. The sink's lists are guarded by one mutex, which
 * is not held during watcher calls or renames.
 */
#include "files/sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "untra/run.hpp"

namespace untra {

// ---- the record of a run's files --------------------------------------------------------------

void FileSink::report_unwritable(const std::string& name, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++failures_;
    // Each call counts as a failure, but a line is printed only for a name's first report and only
    // for the first ten names. The name is inserted before the size is tested, so the tenth still
    // gets its line.
    if (reported_.insert(name).second && reported_.size() <= kListed) {
        *err_ << "cannot write the file " << name << (reason.empty() ? "" : ": ") << reason << "\n";
        err_->flush();
    }
}

void FileSink::report_unlisted() {
    std::lock_guard<std::mutex> lock(mutex_);
    // With 12 distinct names reported, ten had their own line and this one says 2 more.
    if (reported_.size() <= kListed) return;
    *err_ << "cannot write " << reported_.size() - kListed << " more files\n";
    err_->flush();
}

std::string system_reason(int error) {
    return error == 0 ? std::string() : std::error_code(error, std::generic_category()).message();
}

int FileSink::failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

void FileSink::check_stop() const {
    if (stop_requested()) throw Error(Status::Cancelled, "The run was cancelled\n");
}

void FileSink::opening(const std::string& name) {
    {
        // The lock ends with this block, before the watcher is called: first_file may wait long
        // for another run, and other threads must still be able to use the sink.
        std::lock_guard<std::mutex> lock(mutex_);
        attempted_.insert(name);
    }
    // Writers that arrive together wait here until first_file has returned, so none makes a file
    // before it is done. If it throws, the next writer calls it again.
    if (watcher_) std::call_once(first_, [this] { watcher_->first_file(); });
}

void FileSink::creating(const std::string& temporary) {
    if (watcher_) watcher_->creating(temporary);
}

void FileSink::placing(const std::string& name) {
    if (watcher_) watcher_->placing(name);
}

void FileSink::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

bool FileSink::holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
}

bool FileSink::held(const std::string& from, const WrittenFile& file, size_t group) {
    // The test and the push share one lock; otherwise release() could run between them and leave
    // the file in a list that nobody empties. On true the temporary belongs to the sink, and the
    // writer must not rename or remove it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holding_) return false;
    held_.push_back(Held{from, file, group});
    return true;
}

size_t FileSink::next_group() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++groups_;
}

void FileSink::release() {
    std::vector<Held> files;
    {
        // The list is taken and holding ended in one step, so a file completed from now on is
        // placed by its writer. The loop below runs unlocked because placed() and
        // report_unwritable() take the same mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        files.swap(held_);
        holding_ = false;
    }
    std::set<size_t> failed;  // groups of which a file could not be put in place
    for (const Held& h : files) {
        // Once one file of a group fails, its later ones are removed. The file that readers open
        // comes last in its group, so it is not put in place after a companion failed.
        if (failed.count(h.group)) {
            std::remove(h.from.c_str());
            continue;
        }
        placing(h.file.name);
        if (std::rename(h.from.c_str(), h.file.name.c_str()) != 0) {
            // Saved at once, since remove may overwrite errno.
            const int why = errno;
            std::remove(h.from.c_str());
            report_unwritable(h.file.name, system_reason(why));
            failed.insert(h.group);
            continue;
        }
        placed(h.file.name, h.file.size, h.file.sha256);
    }
}

void FileSink::discard() {
    std::vector<Held> files;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // holding_ stays true, unlike in release().
        files.swap(held_);
    }
    for (const Held& h : files) std::remove(h.from.c_str());
}

void FileSink::placed(const std::string& name, uint64_t size, const std::string& sha256) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name placed twice keeps its first position and gets the new size and checksum, so written_
    // has one entry per name.
    const auto at = written_at_.emplace(name, written_.size());
    if (at.second)
        written_.push_back(WrittenFile{name, size, sha256});
    else
        written_[at.first->second] = WrittenFile{name, size, sha256};
}

std::vector<WrittenFile> FileSink::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

std::set<std::string> FileSink::attempted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempted_;
}

// ---- temporary names ---------------------------------------------------------------------------

namespace {

// The usual limit of a file name on Unix file systems, in bytes and without the folder.
constexpr size_t kNameMax = 255;

// Shared by all sinks and threads of the process, so no two temporaries draw the same number.
std::atomic<unsigned long long> g_temporaries{0};

// The folder keeps its slash, so folder + name gives the path back: "out/a.tif" splits into "out/"
// and "a.tif", "a.tif" into "" and "a.tif".
void split(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a file name (from its last dot, not a leading one), "" when it has none.
std::string extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

}  // namespace

// The temporary stays in the target's folder because rename cannot cross file systems.
std::string temporary_name(const std::string& target) {
    std::string folder, name;
    split(target, folder, name);
    const std::string head = ".untra-tmp-" + std::to_string(static_cast<long long>(::getpid())) + "-" +
                             std::to_string(++g_temporaries) + ".";
    // For process 1234 and counter 7 the head takes 18 bytes and leaves 237: a 250-byte name
    // ending in ".tif" is cut to its first 233 bytes plus ".tif".
    const size_t room = kNameMax - head.size();
    if (name.size() > room) {
        // Keep the extension, which tells libraries the format.
        std::string ext = extension(name);
        if (ext.size() > room / 2) ext.clear();
        name = name.substr(0, room - ext.size()) + ext;
    }
    return folder + head + name;
}

// ---- files written by a library ----------------------------------------------------------------

AtomicPath::AtomicPath(const std::string& target, FileSink& sink) : target_(target), sink_(&sink) {
    // Comes before the temporary is named or announced, so that the watcher's first_file has run
    // by then.
    sink.opening(target);
    temp_ = temporary_name(target);
    sink.creating(temp_);
}

AtomicPath::~AtomicPath() {
    if (!done_) abandon();
}

std::vector<std::string> AtomicPath::siblings() const {
    std::vector<std::string> out;
    std::string folder, name;
    split(temp_, folder, name);
    // For the target map.shp and the temporary .untra-tmp-1234-7.map.shp the stem is
    // ".untra-tmp-1234-7.map."; an entry that continues it with dbf yields ".dbf", the dot
    // included.
    const std::string stem = name.substr(0, name.size() - extension(target_).size()) + ".";
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry != name && entry.compare(0, stem.size(), stem) == 0) out.push_back(entry.substr(stem.size() - 1));
    }
    ::closedir(d);
    return out;
}

bool AtomicPath::commit() {
    if (done_) return false;
    // Set before any work, so that the destructor does not abandon files that are already placed
    // or held, and a second commit returns false.
    done_ = true;
    const std::string target_ext = extension(target_);
    const std::string target_stem = target_.substr(0, target_.size() - target_ext.size());
    const std::string temp_stem = temp_.substr(0, temp_.size() - target_ext.size());
    struct stat st;
    if (::stat(temp_.c_str(), &st) != 0) {
        // The library left no main file, so companions it did make are of no use and go too.
        for (const std::string& ext : siblings()) std::remove((temp_stem + ext).c_str());
        keep_earlier_companions();
        sink_->report_unwritable(target_);
        return false;
    }
    // The companions first, the file that readers open last.
    std::vector<std::string> exts = siblings();
    exts.push_back(target_ext);
    bool ok = true;
    // One group for the file and its companions, so that release() treats them as a unit.
    const size_t group = sink_->next_group();
    for (const std::string& ext : exts) {
        const std::string from = temp_stem + ext;
        const std::string to = target_stem + ext;
        if (!ok) {
            std::remove(from.c_str());
            continue;
        }
        uint64_t size = 0;
        // The checksum is read back from the temporary before the rename; a file that cannot be
        // read counts as one that cannot be placed.
        const std::optional<std::string> digest = sha256_of_file(from, size);
        if (digest && sink_->held(from, WrittenFile{to, size, *digest}, group)) continue;
        sink_->placing(to);
        if (!digest || std::rename(from.c_str(), to.c_str()) != 0) {
            std::remove(from.c_str());
            keep_earlier_companions();
            sink_->report_unwritable(to);
            ok = false;
            continue;
        }
        sink_->placed(to, size, *digest);
    }
    return ok;
}

void AtomicPath::keep_earlier_companions() const {
    // The files of the target's name with another extension (a shapefile's .shx, .dbf, ...) belong
    // to the earlier target, which stays: they are kept with it, not removed as files of an earlier
    // run that this one did not write.
    std::string folder, name;
    split(target_, folder, name);
    const std::string stem = name.substr(0, name.size() - extension(target_).size()) + ".";
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    std::vector<std::string> companions;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        // The target itself is left out, as the constructor has already recorded it. For
        // out/map.shp this collects names such as out/map.dbf.
        if (entry != name && entry.compare(0, stem.size(), stem) == 0) companions.push_back(folder + entry);
    }
    ::closedir(d);
    // opening() enters each name among the attempted ones, though nothing is written to it here.
    for (const std::string& c : companions) sink_->opening(c);
}

void AtomicPath::abandon() {
    done_ = true;
    keep_earlier_companions();
    const std::string temp_stem = temp_.substr(0, temp_.size() - extension(target_).size());
    for (const std::string& ext : siblings()) std::remove((temp_stem + ext).c_str());
    std::remove(temp_.c_str());
}

// ---- files written in one go ---------------------------------------------------------------------

OutFile::OutFile(const std::string& name, bool append, FileSink& sink)
    : name_(name), sink_(&sink), exceptions_(std::uncaught_exceptions()) {
    // Checked before the first file makes the stem's journal, and again after: the run may have
    // been stopped while it waited for the stem's lock.
    sink.check_stop();
    // May block while the watcher's first_file waits, which is why the stop flag is asked again
    // right after.
    sink.opening(name);
    sink.check_stop();
    if (append) {
        // temp_ stays empty, which is how the later steps recognise append mode: no checksum, no
        // rename, no removal.
        f_ = std::fopen(name.c_str(), "ab");
    } else {
        // A name left by a process of the same number (one that ran before this one) is skipped.
        for (int attempt = 0; attempt < 64 && !f_; ++attempt) {
            temp_ = temporary_name(name);
            sink.creating(temp_);
            // O_EXCL makes the call fail if the name exists, even as a link, so nothing there is
            // opened or truncated. Only that failure leads to another try, with the next counter
            // value; others end the loop.
            const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            f_ = ::fdopen(fd, "wb");
            if (!f_) {
                ::close(fd);
                std::remove(temp_.c_str());
                break;
            }
        }
        // The last name tried is not this object's file, so it is forgotten.
        if (!f_) temp_.clear();
    }
    if (!f_) sink_->report_unwritable(name_, system_reason(errno));
}

OutFile::~OutFile() {
    // Compared with the count at construction rather than with zero, so that an OutFile made and
    // finished inside a destructor during unwinding is still put in place.
    if (std::uncaught_exceptions() > exceptions_)
        drop();
    else
        close();
}

void OutFile::write(const std::string& text) {
    if (sink_->stop_requested()) {
        // The file is dropped at its close, whoever closes it.
        failed_ = true;
        sink_->check_stop();
    }
    if (!f_ || failed_ || text.empty()) return;
    // Cleared so that a short write that sets no error is reported without a reason instead of
    // with a stale one.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
        failed_ = true;
        sink_->report_unwritable(name_, system_reason(errno));
        return;
    }
    // In append mode the file may hold earlier content, so a checksum of this text alone would not
    // describe it.
    if (!temp_.empty()) {
        hash_.update(text);
        size_ += text.size();
    }
}

void OutFile::drop() {
    // A null f_ means never opened or already finished, which makes drop() and close() harmless to
    // repeat in either order.
    if (!f_) return;
    std::fclose(f_);
    f_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
}

void OutFile::close() {
    if (!f_) return;
    errno = 0;
    // fclose flushes the buffered text, so a full disk may show only here. The result is checked
    // before the rename, and a file whose write already failed is not reported twice.
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!closed && !failed_) {
        failed_ = true;
        sink_->report_unwritable(name_, system_reason(errno));
    }
    if (temp_.empty()) return;
    if (failed_) {
        std::remove(temp_.c_str());
        return;
    }
    const WrittenFile whole{name_, size_, hash_.hex_digest()};
    // A group of its own, so that its failure in release() affects no other file.
    if (sink_->held(temp_, whole, sink_->next_group())) return;
    sink_->placing(name_);
    if (std::rename(temp_.c_str(), name_.c_str()) != 0) {
        const int why = errno;
        std::remove(temp_.c_str());
        sink_->report_unwritable(name_, system_reason(why));
        return;
    }
    sink_->placed(name_, size_, whole.sha256);
}

void write_file(FileSink& sink, const std::string& name, const std::string& text, bool append) {
    // The destructor closes the file and puts it in place on return. Failures reach the caller
    // only through the sink; a stop request comes as an exception.
    OutFile f(name, append, sink);
    f.write(text);
}

}  // namespace untra
