// Splits lumivo-farm's own options from lumivo-render's and checks both.
#include "FarmOptions.h"

#include "ArgumentReader.h"
#include "Errors.h"
#include "OptionTable.h"
#include "WorkFolder.h"

namespace lumivo::farm {
namespace {

using host::UsageError;

// Slurm's default MaxArraySize is 1001, so array indices up to 1000.
constexpr long long kMaxShards = 1000;
// Bound to kMaxChildren in LocalFarm.cpp, which holds this many pieces and the join. Raise both
// together: a child that finds no free place in that table is never entered, and a Ctrl-C is then
// not passed on to it.
constexpr long long kMaxLocal = 256;

// Both ends of the range are allowed: "--shards 1000" passes, "--shards 0" throws "--shards must
// be from 1 to 1000, not 0". Refusing 0 matters beyond the range, because a 0 in FarmOptions
// stands for an option that was not given.
long long ParseCount(const std::string& flag, const std::string& text, long long most) {
    const long long value = cli::ParseInteger(flag, text);
    if (value < 1 || value > most)
        throw UsageError(flag + " must be from 1 to " + std::to_string(most) + ", not " + text);
    return value;
}

// Options lumivo-farm gives its pieces and its join itself.
void RefuseRenderOption(const std::string& flag) {
    // RunLocally appends --shard i/N to each piece's command, and CheckInputs appends
    // --encode-frames with the work folder's frame name; a value from the user would compete with
    // these.
    if (flag == "--shard" || flag == "--encode-frames")
        throw UsageError(flag + " is lumivo-farm's to give; it splits and joins the clip itself");
    if (flag == "--contact-sheet")
        throw UsageError("lumivo-farm renders clips; make contact sheets with lumivo-render");
}

// Built at the first call and kept until the program ends, so the row pointers FindOption hands
// out stay valid. ReadFarmOptions looks options up in it and FarmUsageText prints its help, so a
// new row is both read and documented. The limits in the help texts are written by hand and must
// follow kMaxShards.
const host::OptionTable<FarmOptions>& FarmOptionTable() {
    using Row = host::OptionRow<FarmOptions>;
    using Flag = const std::string&;
    using Value = const std::string&;
    static const host::OptionTable<FarmOptions> table = {
        {"Options:",
         {
             Row{"--shards", nullptr, "N", "number of pieces (1 to 1000; with --local, default J)",
                 [](FarmOptions& o, Flag flag, Value text) { o.shards = ParseCount(flag, text, kMaxShards); }},
             Row{"--partition", nullptr, "P", "Slurm partition for the pieces and the join",
                 [](FarmOptions& o, Flag, Value name) {
                     // An empty name would look like no --partition at all to CheckFarmOptions,
                     // and would slip past its refusal beside --local.
                     if (name.empty()) throw UsageError("--partition needs a name");
                     o.partition = name;
                 }},
             Row{"--sbatch-arg", nullptr, "ARG",
                 "one more sbatch option, as one argument, for example\n--sbatch-arg=--time=30 or "
                 "--sbatch-arg=--cpus-per-task=8;\nmay be repeated",
                 [](FarmOptions& o, Flag, Value argument) { o.sbatchArgs.push_back(argument); }},
             Row{"--wait", nullptr, nullptr,
                 "return when the join has ended: exit status 0 only if every\npiece and the join succeeded; "
                 "failures are named with their logs",
                 [](FarmOptions& o, Flag, Value) { o.wait = true; }},
             Row{"--keep-work", nullptr, nullptr,
                 "keep the work folder (frames, logs, scripts) after a render\nthat succeeded; it is removed by "
                 "default",
                 [](FarmOptions& o, Flag, Value) { o.keepWork = true; }},
             Row{"--local", nullptr, "J",
                 "no scheduler: run the pieces here, J at a time, each on its\nshare of this machine's processors, "
                 "then the join",
                 [](FarmOptions& o, Flag flag, Value text) {
                     // The narrowing loses nothing, as ParseCount has already held the value to
                     // kMaxLocal.
                     o.local = static_cast<int>(ParseCount(flag, text, kMaxLocal));
                 }},
             Row{"--help", "-h", nullptr, "this text", [](FarmOptions& o, Flag, Value) { o.help = true; }},
         }},
    };
    return table;
}

} // namespace

// Must run before the farm starts: besides checking, it fills in the number of pieces, which
// RunLocally divides the work by. Run calls it only after --help has been dealt with, so help
// needs no output or piece count.
void CheckFarmOptions(FarmOptions& options, const std::optional<cli::VideoInfo>& video) {
    if (options.shards == 0 && options.local == 0)
        throw UsageError("give --shards N (pieces on the Slurm cluster) or --local J (processes on this machine)");
    // "--local 4" alone makes 4 pieces; "--local 4 --shards 10" keeps 10 and runs them 4 at a
    // time.
    if (options.shards == 0) options.shards = options.local;
    // --wait is let through with --local, where RunLocally waits for its pieces in any case.
    if (options.local && (!options.partition.empty() || !options.sbatchArgs.empty()))
        throw UsageError("--partition and --sbatch-arg are for Slurm; --local runs without it");
    // The output first, so that a wrong one is named as such and not by the options the
    // farm adds for its join.
    if (options.render.output.empty() || cli::ClassifyOutput(options.render.output) == cli::OutputKind::Png)
        throw UsageError("lumivo-farm renders a clip: give -o NAME.mp4, NAME.webm, NAME.mov or a PNG sequence "
                         "NAME_%04d.png");
    // Checked as the join will read them, which sees every option the pieces see; the
    // pieces differ only in writing the sequence the join reads.
    options.render.pieces.encodeFrames = kWorkFrameName;
    // Comes after encodeFrames is set, since that is part of what is checked. The setting lives
    // only in options.render; renderArgs, the text handed on, is unchanged.
    cli::CheckOptions(options.render, video);
}

// Judges one option at a time; rules between options are left to CheckFarmOptions, so their order
// on the command line does not matter to them.
FarmOptions ReadFarmOptions(const std::vector<std::string>& args) {
    FarmOptions options;
    for (host::ArgumentReader reader(args); reader.Next();) {
        // The farm's table is asked first, so a flag that both programs know, such as --help, is
        // the farm's.
        if (const host::OptionRow<FarmOptions>* row = host::FindOption(FarmOptionTable(), reader.Flag())) {
            host::ReadOptionRow(*row, reader, options);
        } else {
            // lumivo-render's, read by lumivo-render's own parser (so that a bad value fails
            // here rather than on every node) and passed on exactly as given.
            RefuseRenderOption(reader.Flag());
            cli::ReadOption(reader, options.render);
            // Asked for only after ReadOption has consumed the option, so that its value is
            // included with the flag.
            const std::vector<std::string> taken = reader.Taken();
            // Hides the parameter of the same name. Order is kept within each list but not between
            // them: Run puts all encoder options after the others when it checks the join's
            // arguments.
            std::vector<std::string>& args =
                cli::IsEncoderOption(reader.Flag()) ? options.encoderArgs : options.renderArgs;
            args.insert(args.end(), taken.begin(), taken.end());
        }
    }
    return options;
}

std::string FarmUsageText() {
    // Holds literal % signs (NAME_%04d.png), so it must be printed as plain text, as Run does with
    // fputs, and never used as a printf format.
    return R"(Usage: lumivo-farm --shards N [--partition P] [--sbatch-arg ARG]... [--wait]
                  [lumivo-render options] -o OUTPUT
       lumivo-farm --local J [--shards N] [lumivo-render options] -o OUTPUT

Renders a clip in pieces and joins them into OUTPUT (NAME.mp4, NAME.webm, NAME.mov
or a PNG sequence NAME_%04d.png), byte for byte what one lumivo-render run would write.

On a Slurm cluster it submits a job array of N pieces, each rendering its share of
the frames into a work folder beside the output (OUTPUT.farm), and a join job that
runs once every piece has succeeded and encodes (or moves) the frames into OUTPUT,
then removes the work folder (unless --keep-work). A rerun keeps the logs of the
runs before it in the work folder's logs/attempt-N.
The output's folder, and lumivo-render, the engine library and any media named, must
be at the same paths on every node (shared storage).

)" + host::OptionTableHelp(FarmOptionTable()) +
           R"(
Every other option goes to lumivo-render unchanged (lumivo-render --help lists them).
With --skip-existing, a rerun of the same command renders only the frames still
missing, so a failed or killed piece resumes where it stopped. With --local,
Ctrl-C or SIGTERM stops every piece between frames and names those left incomplete.

Examples:
  lumivo-farm --shards 16 --wait --preset Snow --duration 60 -o /shared/snow.mp4
  lumivo-farm --shards 16 --wait --skip-existing --preset Snow --duration 60 -o /shared/snow.mp4
  lumivo-farm --local 4 --size 1920x1080 -o frames/fountain_%05d.png
)";
}

} // namespace lumivo::farm
