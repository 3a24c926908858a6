// The argument vector read into Options by the program's own rules, and the checks of Options that
// come before any data is read.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "untra/options.hpp"

namespace untra {

namespace {

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The words of the program's options, and whether each takes the word after it as its value.
struct OptionWord {
    const char* word;
    bool value;
};

// In the order the parser reads them, the help words last.
const OptionWord kOptionWords[] = {
    {"-output_table", false},   {"-cl", true},           {"-alg", true},           {"-runID", true},
    {"-epsilon", true},         {"-delta_sigma", true},  {"-gfunc", true},         {"-dfunc", true},
    {"-max_n_trajs", true},     {"-skip_n_trajs", true}, {"-max_n_points", true},  {"-diff", true},
    {"-smallest_regions", false}, {"-static", true},     {"-print_density", false}, {"-semi_static", false},
    {"-no_interpolate", false}, {"-side", true},         {"-density", true},       {"-seed", true},
    {"-threads", true},         {"-init", true},         {"-restarts", true},      {"-max_iter", true},
    {"-cl_index", true},        {"-keep_best", false},   {"-medoids", false},      {"-squares", false},
    {"-time", true},            {"-extent", true},       {"-preset", true},        {"-epsilon_own", true},
    {"-growth_scatter", true},  {"-max_memory", true},   {"-max_output", true},    {"-gis", true},
    {"-crs", true},             {"-svg", true},          {"-memberships", true},   {"-progress", false},
    {"-help", false},           {"-h", false},           {"--help", false},        {"--version", false},
};

const OptionWord* option_word(const std::string& word) {
    for (const OptionWord& w : kOptionWords)
        if (word == w.word) return &w;
    return nullptr;
}

// A word written as an option: a hyphen followed by a letter or a second hyphen, and not a number
// such as -inf.
bool looks_like_option(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    const unsigned char c = static_cast<unsigned char>(word[1]);
    if (!std::isalpha(c) && c != '-') return false;
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return !(end && *end == '\0' && end != word.c_str());
}

// The text as one line: control characters shown as '?'.
std::string printable(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::string lowercase(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string without_hyphens(const std::string& s) {
    const size_t k = s.find_first_not_of('-');
    return k == std::string::npos ? std::string() : s.substr(k);
}

size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The option the word was probably meant to be, compared without case and leading hyphens: the
// nearest by edit distance when it is at most 2 and at most half the option's name, else the
// longest option of two letters or more that starts the word ("-clusters": -cl). Ties go to the
// earlier option of the table. Empty when none is close.
std::string nearest_option(const std::string& word) {
    const std::string w = lowercase(without_hyphens(word));
    if (w.size() > 64) return "";
    const char* best = nullptr;
    size_t best_distance = 0;
    for (const OptionWord& o : kOptionWords) {
        const std::string name = without_hyphens(o.word);
        const size_t d = edit_distance(w, name);
        if (d <= 2 && d <= name.size() / 2 && (!best || d < best_distance)) best = o.word, best_distance = d;
    }
    if (best) return best;
    size_t longest = 0;
    for (const OptionWord& o : kOptionWords) {
        const std::string name = without_hyphens(o.word);
        if (name.size() >= 2 && name.size() > longest && w.compare(0, name.size(), name) == 0)
            best = o.word, longest = name.size();
    }
    return best ? best : "";
}

// An integer value read like atoi (the longest leading decimal prefix, 0 without one), or the line
// that refuses it when the number written is outside [lo, hi]: its decimal prefix, or the number
// the whole text reads as ("3e9"), since atoi would keep only some bits or digits of either.
struct IntegerValue {
    long long value = 0;
    std::optional<std::string> refusal;
};

IntegerValue integer_value(const std::string& name, const std::string& text, long long lo, long long hi) {
    IntegerValue v;
    const char* s = text.c_str();
    char* int_end = nullptr;
    errno = 0;
    const long long n = std::strtoll(s, &int_end, 10);
    const bool overflow = errno == ERANGE;
    char* real_end = nullptr;
    const double d = std::strtod(s, &real_end);
    const bool real_outside = !std::isnan(d) && !(d > static_cast<double>(lo) - 1.0 && d < static_cast<double>(hi) + 1.0);
    if (overflow || n < lo || n > hi || real_outside) {
        const char* from = s;
        while (*from && std::isspace(static_cast<unsigned char>(*from))) ++from;
        const char* to = std::max(int_end, real_end);
        const std::string written = to > from ? std::string(from, to) : std::string(text);
        v.refusal = name + " is out of range: " + printable(written) + " (the range is " + std::to_string(lo) +
                    " to " + std::to_string(hi) + ")\n";
        return v;
    }
    v.value = n;
    return v;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine cl;
    // Entries 0 .. argc; a null entry (the end of a program's own argv) reads as empty text.
    auto entry = [&](int i) -> std::string { return i >= 0 && i <= argc && argv && argv[i] ? argv[i] : ""; };
    cl.program = entry(0);
    if (argc == 2 && (entry(1) == "-help" || entry(1) == "--help" || entry(1) == "-h")) {
        cl.action = CommandLine::Action::Help;
        return cl;
    }
    if (argc == 2 && entry(1) == "--version") {
        cl.action = CommandLine::Action::Version;
        return cl;
    }
    if (argc < 4) {
        cl.action = CommandLine::Action::Syntax;
        return cl;
    }
    cl.action = CommandLine::Action::Run;
    // Each word maps to its last position; a value is read when its word is present and the value
    // test holds: i + 1 <= argc for -cl, -alg and -density, i + 1 < argc for the others.
    std::map<std::string, int> params;
    for (int i = 0; i < argc; ++i) params[entry(i)] = i;
    auto at = [&](const char* word) {
        auto it = params.find(word);
        return it == params.end() ? 0 : it->second;
    };
    int i = 0;
    auto upto = [&](const char* word, int& i) { return (i = at(word)) != 0 && i + 1 <= argc; };
    auto below = [&](const char* word, int& i) { return (i = at(word)) != 0 && i + 1 < argc; };
    auto atof_of = [&](int i) { return std::atof(entry(i).c_str()); };
    // An integer read like atoi, within [lo, hi]; outside it the value stays at its default and the
    // line that refuses it is kept.
    auto integer = [&](const std::string& name, const std::string& text, long long lo, long long hi,
                       long long fallback) {
        IntegerValue v = integer_value(name, text, lo, hi);
        if (!v.refusal) return v.value;
        cl.problems.push_back({Problem::Kind::Range, *v.refusal});
        return fallback;
    };
    auto int_of = [&](const char* name, int i, int fallback) {
        return static_cast<int>(integer(name, entry(i), INT_MIN, INT_MAX, fallback));
    };

    Options& o = cl.options;
    // A preset sets its values first; every option given beside it, before or after, overrides them.
    if (below("-preset", i)) {
        o.preset = entry(i + 1);
        apply_preset(o, o.preset);
    }
    o.input = entry(1);
    o.min_support_text = entry(2);
    o.min_support = std::atof(o.min_support_text.c_str());
    o.tau_text = entry(3);
    o.tau = static_cast<int>(integer("tau", o.tau_text, INT_MIN, INT_MAX, 0));
    o.output_table = at("-output_table") != 0;
    if (upto("-cl", i)) {
        // A number, or "auto" (2:12), or FROM:TO: the numbers of clusters to choose among.
        const std::string v = entry(i + 1);
        const size_t colon = v.find(':');
        if (v == "auto") {
            o.clusters = 2;
            o.clusters_to = 12;
        } else if (colon != std::string::npos) {
            o.clusters = static_cast<int>(integer("-cl", v.substr(0, colon), INT_MIN, INT_MAX, o.clusters));
            o.clusters_to = static_cast<int>(integer("-cl", v.substr(colon + 1), INT_MIN, INT_MAX, 0));
            if (o.clusters_to == 0) o.clusters_to = -1;
        } else {
            o.clusters = int_of("-cl", i + 1, o.clusters);
        }
    }
    if (upto("-alg", i)) o.algorithm = static_cast<Algorithm>(int_of("-alg", i + 1, static_cast<int>(o.algorithm)));
    if (below("-epsilon", i)) o.epsilon = atof_of(i + 1);
    if (below("-delta_sigma", i)) o.delta_sigma = atof_of(i + 1);
    if (below("-gfunc", i))
        o.distance = static_cast<TrajectoryDistance>(int_of("-gfunc", i + 1, static_cast<int>(o.distance)));
    if (below("-dfunc", i))
        o.region_distance = static_cast<RegionDistance>(int_of("-dfunc", i + 1, static_cast<int>(o.region_distance)));
    if (below("-max_n_trajs", i)) o.max_n_trajs = int_of("-max_n_trajs", i + 1, o.max_n_trajs);
    if (below("-skip_n_trajs", i)) o.skip_n_trajs = int_of("-skip_n_trajs", i + 1, o.skip_n_trajs);
    if (below("-max_n_points", i)) o.max_n_points = int_of("-max_n_points", i + 1, o.max_n_points);
    if (below("-diff", i)) o.diff = atof_of(i + 1);
    o.smallest_regions = at("-smallest_regions") != 0;
    if (below("-static", i)) o.static_value = entry(i + 1);
    o.print_density = at("-print_density") != 0;
    o.semi_static = at("-semi_static") != 0;
    o.interpolate = at("-no_interpolate") == 0;
    // A -side without its value is a side of 0, which the checks reject.
    if (at("-side") != 0) o.side = below("-side", i) ? atof_of(i + 1) : 0.0;
    // A seed is a 32-bit value written signed or unsigned: -1 and 4294967295 are the same seed.
    if (below("-seed", i)) o.seed = static_cast<uint32_t>(integer("-seed", entry(i + 1), INT_MIN, UINT32_MAX, 0));
    if (below("-threads", i)) o.threads = int_of("-threads", i + 1, o.threads);
    // The density threshold is read as a number, like the minimum support: its whole part, held at
    // the int range above it; NaN and negative thresholds are refused.
    if ((i = at("-density")) != 0) {
        const double d = atof_of(i + 1);
        if (!(d >= 0))
            cl.problems.push_back({Problem::Kind::Density, "-density must be a number of 0 or more; it is " + number(d) + "\n"});
        else
            o.density = d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(d);
    }
    if (below("-init", i)) {
        const std::string word = entry(i + 1);
        o.init = word == "spread" ? Init::Spread : word == "even" ? Init::Even : Init::Unknown;
    }
    if (below("-restarts", i)) o.restarts = int_of("-restarts", i + 1, o.restarts);
    if (below("-max_iter", i)) o.max_iter = int_of("-max_iter", i + 1, o.max_iter);
    if (below("-cl_index", i)) {
        const std::string word = entry(i + 1);
        o.cluster_index = word == "xb" ? ClusterIndex::XieBeni : word == "fs" ? ClusterIndex::Silhouette : ClusterIndex::Unknown;
    }
    o.keep_best = at("-keep_best") != 0;
    o.medoids = at("-medoids") != 0;
    o.squares = at("-squares") != 0;
    if (below("-time", i)) {
        const std::string word = entry(i + 1);
        o.time = word == "own" ? TimeFrame::Own : word == "common" ? TimeFrame::Common : TimeFrame::Unknown;
    }
    if (below("-epsilon_own", i)) o.epsilon_own = atof_of(i + 1);
    if (below("-growth_scatter", i)) o.growth_scatter = atof_of(i + 1);
    if (below("-extent", i)) {
        const std::string word = entry(i + 1);
        o.extent = word == "robust" ? ExtentRule::Robust : word == "full" ? ExtentRule::Full : ExtentRule::Unknown;
    }
    if (below("-max_memory", i)) o.max_memory = atof_of(i + 1);
    if (below("-max_output", i)) o.max_output = atof_of(i + 1);
    if (below("-gis", i)) cl.gis_file = entry(i + 1);
    if (below("-crs", i)) cl.crs = entry(i + 1);
    if (below("-svg", i)) cl.svg_file = entry(i + 1);
    if (below("-memberships", i)) cl.memberships_file = entry(i + 1);
    cl.progress = at("-progress") != 0;
    // The result stem: the word after the last "-runID" that has one.
    for (int k = 1; k + 1 < argc; ++k)
        if (entry(k) == "-runID") o.run_id = entry(k + 1);

    // An option word among the three positionals: the options were written first. Entry 1 may
    // still be a file of that name, which the driver looks for.
    for (int k = 1; k <= 3; ++k) {
        if (!looks_like_option(entry(k))) continue;
        cl.positionals_unless_file = k == 1;
        cl.positionals_line = printable(entry(k)) + " is an option" + (k == 1 ? " and no file has that name" : "") +
                              ": the input file, min_support and tau come first: " + printable(cl.program) +
                              " input_file min_support tau [OPTIONS]\n";
        break;
    }
    // Words written as options that are none of the program's, past the positionals and the values
    // of the options before them.
    for (int k = 4; k < argc; ++k) {
        const std::string word = entry(k);
        if (const OptionWord* w = option_word(word)) {
            if (w->value) ++k;
            continue;
        }
        if (!looks_like_option(word)) continue;
        const std::string near = nearest_option(word);
        cl.warnings.push_back("warning: unknown option " + printable(word) +
                              (near.empty() ? std::string() : " (did you mean " + near + "?)") + "\n");
    }
    return cl;
}

bool apply_preset(Options& o, const std::string& name) {
    if (name != "robust") return false;
    o.algorithm = Algorithm::RivOvEDED;
    o.distance = TrajectoryDistance::DTW;
    o.region_distance = RegionDistance::CentredGap;
    o.time = TimeFrame::Own;
    o.delta_sigma = 0.5;
    o.diff = 0.0;
    o.init = Init::Spread;
    o.restarts = 5;
    o.preset = name;
    return true;
}

std::vector<Problem> validate(const Options& o) {
    std::vector<Problem> out;
    auto add = [&](Problem::Kind k, const std::string& m) { out.push_back({k, m}); };
    const int alg = static_cast<int>(o.algorithm);
    const bool runs = alg >= 1 && alg <= 5;
    if (o.side && *o.side == 0) add(Problem::Kind::ZeroSide, "##########The grid side must be greater than 0!\n");
    if (!runs)
        add(Problem::Kind::Algorithm, "-alg must be 1 (Tr-FCM), 2 (RivOv-E-DED), 3 (CenTra), 4 (TX_CenTra) or "
                                      "5 (T_Sampling); it is " + std::to_string(alg) + "\n");
    if (runs && o.side && !std::isfinite(*o.side))
        add(Problem::Kind::Side, "-side must be a finite number; it is " + number(*o.side) + "\n");
    if (runs && o.tau < 1)
        add(Problem::Kind::Tau, "The number of time slices tau must be at least 1; it is " + std::to_string(o.tau) + "\n");
    // The minimum support and epsilon are used by the algorithms that lay the density grid.
    const bool dense = alg >= 1 && alg <= 4;
    if (dense && !o.density && !(o.min_support >= 0))
        add(Problem::Kind::MinSupport, "The minimum support must be a number of 0 or more; it is " + number(o.min_support) + "\n");
    if (dense && !(o.epsilon >= 0))
        add(Problem::Kind::Epsilon, "-epsilon must be a number of 0 or more; it is " + number(o.epsilon) + "\n");
    else if (dense && std::isinf(o.epsilon))
        add(Problem::Kind::Epsilon, "-epsilon must be a finite number; it is " + number(o.epsilon) + "\n");
    if (dense && !(o.epsilon_own >= 0))
        add(Problem::Kind::Epsilon, "-epsilon_own must be a number of 0 or more; it is " + number(o.epsilon_own) + "\n");
    else if (dense && std::isinf(o.epsilon_own))
        add(Problem::Kind::Epsilon, "-epsilon_own must be a finite number; it is " + number(o.epsilon_own) + "\n");
    if ((alg == 1 || alg == 2) && !(o.growth_scatter >= 0))
        add(Problem::Kind::Epsilon, "-growth_scatter must be a number of 0 or more; it is " + number(o.growth_scatter) + "\n");
    else if ((alg == 1 || alg == 2) && std::isinf(o.growth_scatter))
        add(Problem::Kind::Epsilon, "-growth_scatter must be a finite number; it is " + number(o.growth_scatter) + "\n");
    if (dense && o.density && *o.density < 0)
        add(Problem::Kind::Density, "-density must be a number of 0 or more; it is " + std::to_string(*o.density) + "\n");
    const int gfunc = static_cast<int>(o.distance);
    if ((alg == 1 || alg == 2) && gfunc != 1 && gfunc != 2 && gfunc != 3 && gfunc != 4 && gfunc != 11)
        add(Problem::Kind::Distance, "-gfunc must be 1, 2, 3, 4 or 11; it is " + std::to_string(gfunc) + "\n");
    const int dfunc = static_cast<int>(o.region_distance);
    if (alg >= 1 && alg <= 4 && dfunc != 1 && dfunc != 2 && dfunc != 3)
        add(Problem::Kind::RegionDistance, "-dfunc must be 1, 2 or 3; it is " + std::to_string(dfunc) + "\n");
    if ((alg == 1 || alg == 2) && o.init != Init::Even && o.init != Init::Spread)
        add(Problem::Kind::Init, "-init must be even or spread\n");
    if ((alg == 1 || alg == 2) && o.restarts < 1)
        add(Problem::Kind::Restarts, "-restarts must be at least 1; it is " + std::to_string(o.restarts) + "\n");
    else if ((alg == 1 || alg == 2) && o.restarts > kMaxRestarts)
        add(Problem::Kind::Restarts, "-restarts must be at most " + std::to_string(kMaxRestarts) + "; it is " +
                                         std::to_string(o.restarts) + "\n");
    if (o.clusters_to != 0 && alg != 1 && alg != 2)
        add(Problem::Kind::Clusters, "-cl auto and -cl FROM:TO choose the number of clusters of -alg 1 and 2 only\n");
    if (o.clusters_to != 0 && (alg == 1 || alg == 2) && (o.clusters < 2 || o.clusters_to < o.clusters))
        add(Problem::Kind::Clusters, "-cl FROM:TO needs whole numbers with 2 <= FROM <= TO; it is " +
                                         std::to_string(o.clusters) + ":" +
                                         (o.clusters_to < 0 ? std::string() : std::to_string(o.clusters_to)) + "\n");
    if ((alg == 1 || alg == 2) && o.cluster_index == ClusterIndex::Unknown)
        add(Problem::Kind::ClusterIndex, "-cl_index must be xb (Xie-Beni) or fs (fuzzy silhouette)\n");
    if ((alg == 1 || alg == 2) && o.max_iter < 1)
        add(Problem::Kind::MaxIter, "-max_iter must be at least 1; it is " + std::to_string(o.max_iter) + "\n");
    if (!o.preset.empty() && o.preset != "robust")
        add(Problem::Kind::Preset, "-preset must be robust; it is " + o.preset + "\n");
    if (runs && o.time != TimeFrame::Common && o.time != TimeFrame::Own)
        add(Problem::Kind::Time, "-time must be common or own\n");
    if (runs && o.extent != ExtentRule::Full && o.extent != ExtentRule::Robust)
        add(Problem::Kind::Extent, "-extent must be full or robust\n");
    if (o.threads < 0)
        add(Problem::Kind::Threads,
            "-threads must be 0 (all hardware threads) or more; it is " + std::to_string(o.threads) + "\n");
    if (runs && o.max_memory && !(*o.max_memory >= 0))
        add(Problem::Kind::Budget, "-max_memory must be a number of bytes, 0 or more; it is " + number(*o.max_memory) + "\n");
    if (runs && o.max_output && !(*o.max_output >= 0))
        add(Problem::Kind::Budget, "-max_output must be a number of bytes, 0 or more; it is " + number(*o.max_output) + "\n");
    return out;
}

}  // namespace untra
