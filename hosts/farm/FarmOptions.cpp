// Splits lumivo-farm's own options from lumivo-render's and checks both.
#include "FarmOptions.h"

#include <optional>

#include "Errors.h"
#include "WorkFolder.h"

namespace lumivo::farm {
namespace {

using render::UsageError;

// Slurm's default MaxArraySize is 1001, so array indices up to 1000.
constexpr long long kMaxShards = 1000;
constexpr long long kMaxLocal = 256;

long long ParseCount(const std::string& flag, const std::string& text, long long most) {
    const long long value = render::ParseInteger(flag, text);
    if (value < 1 || value > most)
        throw UsageError(flag + " must be from 1 to " + std::to_string(most) + ", not " + text);
    return value;
}

void Validate(FarmOptions& options) {
    if (options.help) return;
    if (options.shards == 0 && options.local == 0)
        throw UsageError("give --shards N (pieces on the Slurm cluster) or --local J (processes on this machine)");
    if (options.shards == 0) options.shards = options.local;
    if (options.local && (!options.partition.empty() || !options.sbatchArgs.empty()))
        throw UsageError("--partition and --sbatch-arg are for Slurm; --local runs without it");
    for (const std::string& arg : options.renderArgs) {
        const std::string flag = arg.substr(0, arg.find('='));
        if (flag == "--shard" || flag == "--encode-frames")
            throw UsageError(flag + " is lumivo-farm's to give; it splits and joins the clip itself");
        if (flag == "--contact-sheet")
            throw UsageError("lumivo-farm renders clips; make contact sheets with lumivo-render");
    }
    if (options.help) return;
    // Read as the join will read them, which sees every option the pieces see; the
    // pieces differ only in writing the sequence the join reads.
    std::vector<std::string> joinArgs = options.renderArgs;
    joinArgs.insert(joinArgs.end(), {"--encode-frames", kWorkFrameName});
    options.render = render::ParseOptions(joinArgs);
    const render::OutputKind kind = options.render.outputKind;
    if (kind == render::OutputKind::None || kind == render::OutputKind::Png)
        throw UsageError("lumivo-farm renders a clip: give -o NAME.mp4, NAME.webm or a PNG sequence NAME_%04d.png");
}

} // namespace

FarmOptions ParseFarmOptions(const std::vector<std::string>& args) {
    FarmOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inlineValue;
        const size_t equals = flag.find('=');
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
            return args[++i];
        };
        auto noValue = [&]() {
            if (inlineValue) throw UsageError(flag + " takes no value");
        };
        if (flag == "--shards") {
            options.shards = ParseCount(flag, value(), kMaxShards);
        } else if (flag == "--local") {
            options.local = static_cast<int>(ParseCount(flag, value(), kMaxLocal));
        } else if (flag == "--partition") {
            options.partition = value();
            if (options.partition.empty()) throw UsageError("--partition needs a name");
        } else if (flag == "--sbatch-arg") {
            options.sbatchArgs.push_back(value());
        } else if (flag == "--wait") {
            noValue();
            options.wait = true;
        } else if (args[i] == "-h" || args[i] == "--help") {
            options.help = true;
        } else {
            // lumivo-render's, with its value if it has one: passed on exactly as given.
            options.renderArgs.push_back(args[i]);
        }
    }
    Validate(options);
    return options;
}

std::string FarmUsageText() {
    return R"(Usage: lumivo-farm --shards N [--partition P] [--sbatch-arg ARG]... [--wait]
                  [lumivo-render options] -o OUTPUT
       lumivo-farm --local J [--shards N] [lumivo-render options] -o OUTPUT

Renders a clip in pieces and joins them into OUTPUT (NAME.mp4, NAME.webm or a PNG
sequence NAME_%04d.png), byte for byte what one lumivo-render run would write.

On a Slurm cluster it submits a job array of N pieces, each rendering its share of
the frames into a work folder beside the output (OUTPUT.farm), and a join job that
runs once every piece has succeeded and encodes (or moves) the frames into OUTPUT.
The output's folder, and lumivo-render, the engine library and any media named, must
be at the same paths on every node (shared storage).

Options:
      --shards N            number of pieces (1 to 1000; with --local, default J)
      --partition P         Slurm partition for the pieces and the join
      --sbatch-arg ARG      one more sbatch option, as one argument, for example
                            --sbatch-arg=--time=30 or --sbatch-arg=--cpus-per-task=8;
                            may be repeated
      --wait                return when the join has ended: exit status 0 only if every
                            piece and the join succeeded; failures are named with their logs
      --local J             no scheduler: run the pieces here, J at a time, each on its
                            share of this machine's processors, then the join
  -h, --help                this text

Every other option goes to lumivo-render unchanged (lumivo-render --help lists them).
With --skip-existing, a rerun of the same command renders only the frames still
missing, so a failed or killed piece resumes where it stopped.

Examples:
  lumivo-farm --shards 16 --wait --preset Snow --duration 60 -o /shared/snow.mp4
  lumivo-farm --shards 16 --wait --skip-existing --preset Snow --duration 60 -o /shared/snow.mp4
  lumivo-farm --local 4 --size 1920x1080 -o frames/fountain_%05d.png
)";
}

} // namespace lumivo::farm
