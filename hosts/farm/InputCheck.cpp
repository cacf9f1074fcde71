// lumivo-render's own checks, run once here instead of failing on every node.
#include "InputCheck.h"

#include "Errors.h"
#include "Subprocess.h"
#include "WorkFolder.h"

namespace lumivo::farm {

std::string CheckInputs(const std::string& renderProgram, const std::vector<std::string>& renderArgs) {
    std::vector<std::string> argv = {renderProgram};
    argv.insert(argv.end(), renderArgs.begin(), renderArgs.end());
    // As the join sees them: every option the pieces see, and the output itself.
    argv.insert(argv.end(), {"--encode-frames", kWorkFrameName, "--print-fingerprint"});
    const auto process = cli::Subprocess::Start(argv, cli::Subprocess::Pipe::FromStdout);
    std::string out;
    char buffer[256];
    for (size_t got; (got = process->Read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, got);
    const int status = process->Finish();
    if (status != 0) throw InputsRefused(status < 0 ? 1 : status);
    const std::string fingerprint = out.substr(0, out.find('\n'));
    if (fingerprint.rfind("lumivo-settings-", 0) != 0)
        throw cli::RenderError(renderProgram + " gave no settings fingerprint (is it an older lumivo-render?)");
    return fingerprint;
}

} // namespace lumivo::farm
